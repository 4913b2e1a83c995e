// The game under a Wayland compositor, through Xwayland, as most Linux
// desktops run it now: Debian's weston, nested in the shared X server (its
// X11 back end gives it a keyboard; the headless one has none, and Xwayland
// then gives no window the focus), with Xwayland on a display of its own.
// Start-up, the window's names, keys, Alt+Enter and back, the scale from
// Xft.dpi, and the close button. Skipped where weston or Xwayland is not
// installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/window/window_support.h"

extern char** environ;

namespace {

constexpr int COMPOSITOR_WIDTH = 1600;
constexpr int COMPOSITOR_HEIGHT = 1000;

bool installed(const char* path) { return access(path, X_OK) == 0; }

int run(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UnderWayland : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    if (!installed("/usr/bin/weston") || !installed("/usr/bin/Xwayland")) GTEST_SKIP() << "weston or Xwayland missing";
    shared_display = std::getenv("DISPLAY");
    const std::string base = testing::TempDir() + "nightledger_wayland_" + std::to_string(getpid());
    runtime_dir = base + "_run";
    log_path = base + ".log";
    mkdir(runtime_dir.c_str(), 0700);
    compositor = fork();
    if (compositor == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      const std::string width = "--width=" + std::to_string(COMPOSITOR_WIDTH);
      const std::string height = "--height=" + std::to_string(COMPOSITOR_HEIGHT);
      const std::string log = "--log=" + log_path;
      execlp("weston", "weston", "--backend=x11-backend.so", "--xwayland", "--socket=nightledger-test", "--idle-time=0",
             width.c_str(), height.c_str(), log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(compositor, 0);
    // weston names Xwayland's display in its log once it listens there.
    const std::regex listening("xserver listening on display (:[0-9]+)");
    ASSERT_TRUE(eventually([&] {
      std::smatch found;
      const std::string log = read_file(log_path);
      if (!std::regex_search(log, found, listening)) return false;
      xwayland_display = found[1];
      return true;
    })) << read_file(log_path);
    use_display(xwayland_display);
  }

  void TearDown() override {
    stop_game(game);
    set_read_scale(1);
    if (!shared_display.empty()) use_display(shared_display);
    if (compositor > 0) {
      kill(compositor, SIGTERM);
      if (!eventually([&] { return waitpid(compositor, nullptr, WNOHANG) == compositor; }, 5000)) {
        kill(compositor, SIGKILL);
        while (waitpid(compositor, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
    std::remove(log_path.c_str());
    rmdir(runtime_dir.c_str());
  }

  bool window_is(int width, int height) {
    int now_width = 0, now_height = 0;
    window_size(game.window, &now_width, &now_height);
    return now_width == width && now_height == height;
  }

  std::string size_now() {
    int width = 0, height = 0;
    window_size(game.window, &width, &height);
    return std::to_string(width) + " x " + std::to_string(height);
  }

  std::string shared_display, xwayland_display, runtime_dir, log_path;
  pid_t compositor = -1;
  RunningGame game;
};

TEST_F(UnderWayland, StartsTakesKeysStepsFullScreenAndBackAndCloses) {
  ASSERT_TRUE(start_game_window(game));
  EXPECT_EQ(window_class(game.window), GAME_WINDOW_CLASS);
  EXPECT_TRUE(eventually([&] { return window_name(game.window) == GAME_WINDOW_TITLE; })) << window_name(game.window);
  EXPECT_TRUE(window_is(640, 400)) << size_now();
  ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS))
      << screen_as_text(screen_of(game.window));

  // weston's X window manager gives the new window the focus; keys reach
  // the game through Xwayland.
  ASSERT_TRUE(press_until(game.window, "1", "Episode Sixteen:")) << screen_as_text(screen_of(game.window));

  press_keys("alt+Return");
  EXPECT_TRUE(eventually([&] { return window_is(COMPOSITOR_WIDTH, COMPOSITOR_HEIGHT); }))
      << "full screen, got " << size_now();
  press_keys("alt+Return alt+Return alt+Return alt+Return");
  EXPECT_TRUE(eventually([&] { return window_is(640, 400); })) << "back in the window, got " << size_now();
  EXPECT_TRUE(wait_for_text(game.window, "Episode Sixteen:", PATIENCE_MS)) << screen_as_text(screen_of(game.window));

  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, 5000), 0);
}

// GNOME and KDE under Wayland hand their scale to X programs in Xft.dpi.
TEST_F(UnderWayland, TakesItsScaleFromXftDpi) {
  const std::string resources = testing::TempDir() + "nightledger_wayland_resources_" + std::to_string(getpid());
  std::ofstream(resources) << "Xft.dpi: 192\n";
  ASSERT_EQ(run({"xrdb", "-display", xwayland_display, "-merge", resources}), 0);
  std::remove(resources.c_str());
  set_read_scale(2);
  ASSERT_TRUE(start_game_window(game));
  EXPECT_TRUE(window_is(1280, 800)) << size_now();
  ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS))
      << screen_as_text(screen_of(game.window));
  WindowImage text_pixels;
  EXPECT_TRUE(unscale(capture_window(game.window), 2, &text_pixels)) << "not 2 x 2 blocks";
  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, 5000), 0);
}

}  // namespace
