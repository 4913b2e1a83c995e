// The game on a pseudo-terminal of the test's own, for what tmux cannot do
// to a terminal: go away without a SIGHUP reaching the game, and stop
// reading the game's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PATIENCE_MS = 30000;
// What the way out may take once the terminal is gone or a signal came; a
// sanitizer build is slower, so this is wider than the second it should take.
constexpr int WAY_OUT_MS = 5000;
// Room the kernel makes in a full buffer comes back within this.
constexpr int ROOM_COMES_BACK_MS = 200;
const std::string INTRODUCTION_WORD = "awaken";

// The game under a session leader that ignores SIGHUP (as `nohup`, or a shell
// trapping HUP): a hang-up signals only the leader, so the game sees none.
// The leader passes on how the game ended: its exit code, or 128 + signal.
struct PtyGame {
  int master = -1;
  pid_t leader = -1;
  std::string output;  // what the game wrote so far
};

// in_background: the game in a process group of its own that the terminal
// does not read for, with SIGTTIN and SIGTTOU ignored (as some launchers
// leave them), so its reads of the terminal fail with EIO.
bool start_game(PtyGame& game, bool in_background = false) {
  int slave = -1;
  winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&game.master, &slave, nullptr, nullptr, &size) != 0) return false;
  game.leader = fork();
  if (game.leader == 0) {
    close(game.master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    signal(SIGHUP, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
      if (in_background) {
        setpgid(0, 0);
        signal(SIGTTIN, SIG_IGN);
        signal(SIGTTOU, SIG_IGN);
      }
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      if (slave > STDERR_FILENO) close(slave);
      unsetenv("DISPLAY");
      unsetenv("LC_ALL");
      setenv("LANG", "C.UTF-8", 1);
      setenv("TERM", "xterm-256color", 1);
      execl(NIGHTLEDGER_BINARY, NIGHTLEDGER_BINARY, "--terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  close(slave);
  return game.leader > 0;
}

// Reads the game's output until it holds `text`.
bool read_until(PtyGame& game, const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (game.output.find(text) == std::string::npos) {
    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return false;
    pollfd readable = {game.master, POLLIN, 0};
    if (poll(&readable, 1, left) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(game.master, buffer, sizeof buffer);
    if (count <= 0) return false;
    game.output.append(buffer, size_t(count));
  }
  return true;
}

// The leader's exit code once it has ended, -1 while it runs after timeout_ms.
int wait_for_end(PtyGame& game, int timeout_ms, int* took_ms) {
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(game.leader, &status, WNOHANG) == game.leader) {
      *took_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
      game.leader = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (Clock::now() > deadline) return -1;
    usleep(1000);
  }
}

// The game: the leader's one child.
pid_t game_pid(const PtyGame& game) {
  const std::string leader = std::to_string(game.leader);
  std::ifstream children("/proc/" + leader + "/task/" + leader + "/children");
  long child = -1;
  if (children >> child) return pid_t(child);
  return -1;
}

class TerminalPty : public testing::Test {
 protected:
  void TearDown() override {
    if (game.leader > 0) {
      // The whole session: the game and its leader.
      kill(-game.leader, SIGKILL);
      waitpid(game.leader, nullptr, 0);
    }
    if (game.master >= 0) close(game.master);
  }
  PtyGame game;
};

TEST_F(TerminalPty, ATerminalThatGoesAwayWithoutAHangUpSignalEndsTheGame) {
  ASSERT_TRUE(start_game(game));
  ASSERT_TRUE(read_until(game, INTRODUCTION_WORD, PATIENCE_MS)) << game.output;
  close(game.master);  // the terminal emulator goes away
  game.master = -1;
  int took_ms = 0;
  EXPECT_EQ(wait_for_end(game, WAY_OUT_MS, &took_ms), 129) << "still running " << WAY_OUT_MS << " ms after";
  RecordProperty("way_out_ms", took_ms);
}

// A game whose reads of its terminal fail (EIO) has lost it as surely as
// one whose terminal went away: it ends instead of trying again for ever.
TEST_F(TerminalPty, ReadsThatFailEndTheGame) {
  ASSERT_TRUE(start_game(game, true));
  ASSERT_TRUE(read_until(game, INTRODUCTION_WORD, PATIENCE_MS)) << game.output;
  ASSERT_EQ(write(game.master, "x", 1), 1);  // input the game is told of but cannot read
  int took_ms = 0;
  EXPECT_EQ(wait_for_end(game, WAY_OUT_MS, &took_ms), 129) << "still running " << WAY_OUT_MS << " ms after";
}

// A terminal that has stopped reading: its buffer is full, so every write
// to it would wait. SIGTERM must end the game all the same, and the modes
// are given back (they do not go through the full buffer).
TEST_F(TerminalPty, SigtermEndsTheGameWhileTheTerminalReadsNothing) {
  ASSERT_TRUE(start_game(game));
  ASSERT_TRUE(read_until(game, INTRODUCTION_WORD, PATIENCE_MS)) << game.output;
  termios before = {};
  ASSERT_EQ(tcgetattr(game.master, &before), 0);
  EXPECT_EQ(before.c_lflag & ICANON, 0u) << "the game has the terminal in raw mode";

  // The buffer towards the terminal filled up from the terminal's own side.
  const int filler = open(ptsname(game.master), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  // The kernel moves what was written on towards the reader a little later,
  // making room again: filled until no room comes back for a while.
  size_t filled = 0;
  for (;;) {
    for (ssize_t count; (count = write(filler, block.data(), block.size())) > 0;) filled += size_t(count);
    ASSERT_EQ(errno, EAGAIN);
    pollfd room = {filler, POLLOUT, 0};
    if (poll(&room, 1, ROOM_COMES_BACK_MS) == 0) break;
  }
  close(filler);
  ASSERT_GT(filled, 0u);

  const pid_t program = game_pid(game);
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  int took_ms = 0;
  EXPECT_EQ(wait_for_end(game, WAY_OUT_MS, &took_ms), 128 + SIGTERM)
      << "not ended as SIGTERM ends a process within " << WAY_OUT_MS << " ms";
  termios after = {};
  ASSERT_EQ(tcgetattr(game.master, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal's modes were not given back";
  RecordProperty("way_out_ms", took_ms);
}

}  // namespace
