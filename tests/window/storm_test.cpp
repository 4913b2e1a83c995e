// Key storms in the real window: thousands of random keys straight through
// XTEST while the help screen waits for its key, and a few hundred at the
// command line itself. The game must come out of the storm at the command
// line, answer LOOK, be a 640 x 400 window again, not have grown, and still
// close with exit code 0; keys at the command line must end up as exactly
// the letters typed.
//
// The first key of a storm ends the help screen, and keys the window takes in
// after the command line's entry drain are typed into the line one per pass,
// by design. So that the whole storm is typed ahead, as keys pressed during a
// long screen are, the story thread alone is held (ptrace) while the window
// thread takes the storm in, and let go once the window has acted on the
// storm's last key.
//
// How long LOOK takes once the story goes on is printed, not asserted: a
// wall-clock limit flakes on a loaded machine. The entry drain's naps, which
// would make it slow, are counted by the polling unit tests, and the waits'
// patience here guards a hang.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "story/story_data.h"
#include "tests/window/window_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int STORM_KEYS = 5000;
constexpr int ALT_ENTER_PRESSES = 5;  // one whole cycle of the display modes
constexpr int COMMAND_LINE_LETTERS = 100;
constexpr long RSS_GROWTH_LIMIT_KB = 5 * 1024;
constexpr uint32_t STORM_SEED = 20261214;

// The lock lamps' modifier bits and the keys that toggle them.
struct LockKey {
  unsigned mask;
  const char* key;
};
constexpr LockKey LOCK_KEYS[] = {{LockMask, "Caps_Lock"}, {Mod2Mask, "Num_Lock"}, {Mod3Mask, "Scroll_Lock"}};

unsigned locked_modifiers() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  return state.locked_mods;
}

bool has_key(const std::string& name) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const KeySym sym = XStringToKeysym(name.c_str());
  const bool found = sym != NoSymbol && XKeysymToKeycode(display, sym) != 0;
  XCloseDisplay(display);
  return found;
}

// The game's thread with this name, or 0.
pid_t thread_named(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return 0;
  pid_t found = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name == name) found = pid_t(std::stol(entry->d_name));
  }
  closedir(folder);
  return found;
}

// The system call a stopped thread is in, or -1 when it stopped in its own
// code.
long syscall_of(pid_t pid, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/syscall");
  std::string first;
  file >> first;
  return first.empty() || first == "running" ? -1 : std::stol(first);
}

// Stops one thread of the game while the others run on, and only while it
// sleeps in a system call: stopped in its own code it might hold a lock the
// window thread wants (a sanitizer's, the allocator's).
bool hold_thread(pid_t pid, pid_t thread) {
  if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 || waitpid(thread, &status, __WALL) != thread) break;
    const long call = syscall_of(pid, thread);
    if (call == SYS_nanosleep || call == SYS_clock_nanosleep || call == SYS_futex || call == SYS_sched_yield)
      return true;
    if (ptrace(PTRACE_CONT, thread, nullptr, nullptr) != 0) break;
  }
  ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
  return false;
}

void let_thread_go(pid_t thread) { ptrace(PTRACE_DETACH, thread, nullptr, nullptr); }

class KeyStorm : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    locks_before = locked_modifiers();
    for (const char* name : {"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R"})
      if (has_key(name)) modifier_keys.push_back(name);
    ASSERT_TRUE(start_game_window(game));
    focus_window(game.window);
    ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS)) << shown();
    ASSERT_TRUE(press_until(game.window, "1", "Episode Sixteen:")) << shown();
    ASSERT_TRUE(eventually([&] { return at_empty_command_line(rows()); })) << shown();
    ASSERT_TRUE(countdown_moves()) << "the command line does not run:\n" << shown();
  }

  void TearDown() override {
    stop_game(game);
    // Later tests expect the lamps as they were.
    const unsigned locks_now = locked_modifiers();
    for (const LockKey& lock : LOCK_KEYS)
      if ((locks_now & lock.mask) != (locks_before & lock.mask)) send_chords({{{}, lock.key}});
  }

  std::vector<std::string> rows() { return screen_of(game.window); }
  std::string shown() { return screen_as_text(rows()); }

  static bool at_empty_command_line(const std::vector<std::string>& screen) {
    return countdown_on(screen) && has_row(screen, ">");
  }

  // Types a command with XTEST and sends it.
  void enter(const std::string& command) {
    std::vector<KeyChord> chords;
    for (char c : command) chords.push_back({{}, c == ' ' ? "space" : std::string(1, c)});
    ASSERT_TRUE(send_chords(chords));
    std::string echo = "> ";
    for (char c : command) echo += char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(wait_for_text(game.window, echo, PATIENCE_MS)) << shown();
    ASSERT_TRUE(send_chords({{{}, "Return"}}));
  }

  // Rows below the prompt that hold typed text (a long line goes on below it).
  static int typed_rows(const std::vector<std::string>& screen) {
    int count = 0;
    bool below_prompt = false;
    for (const std::string& row : screen) {
      if (below_prompt && !trimmed(row).empty()) ++count;
      if (trimmed(row) == ">") below_prompt = true;
    }
    return count;
  }

  // Whether the command line's countdown moves: it stands still while a
  // Pause holds the story.
  bool countdown_moves() {
    const std::string first = trimmed(rows()[1]);
    return eventually([&] { return trimmed(rows()[1]) != first; }, 1500);
  }

  std::vector<std::string> random_modifiers(std::mt19937& random, bool allow_alt, bool allow_ctrl_alt) {
    std::vector<std::string> chosen;
    for (const std::string& name : modifier_keys) {
      const bool alt = name.rfind("Alt", 0) == 0;
      if (alt && !allow_alt) continue;
      if (random() % 5 == 0) chosen.push_back(name);
    }
    const bool has_ctrl = std::any_of(chosen.begin(), chosen.end(), [](auto& n) { return n.rfind("Control", 0) == 0; });
    const bool has_alt = std::any_of(chosen.begin(), chosen.end(), [](auto& n) { return n.rfind("Alt", 0) == 0; });
    if (has_ctrl && has_alt && !allow_ctrl_alt) std::erase_if(chosen, [](auto& n) { return n.rfind("Alt", 0) == 0; });
    return chosen;
  }

  // Random keys: letters, digits, punctuation, arrows and the keys around
  // them, F-keys, the three locks, Pause pairs (Pause, then a Shift tap that
  // resumes the story and types nothing), with Shift, Ctrl and Alt mixed in.
  // Left out: Enter alone, Ctrl+Pause (Break), Alt+F4 and Ctrl+Alt with
  // F-keys or Backspace, which would end the game or the server's session;
  // and Alt+Enter, whose whole cycle ends the storm, so that the window's
  // first step out of 640 x 400 shows that every key before it was taken.
  std::vector<KeyChord> make_storm(std::mt19937& random) {
    static const char* const LETTERS = "abcdefghijklmnopqrstuvwxyz";
    static const char* const OTHERS[] = {"minus",      "equal", "bracketleft", "bracketright", "semicolon",
                                         "apostrophe", "grave", "backslash",   "comma",        "period",
                                         "slash",      "space", "Tab",         "Escape",       "BackSpace"};
    static const char* const MOVES[] = {"Left", "Right", "Up",   "Down",   "Home",
                                        "End",  "Prior", "Next", "Insert", "Delete"};
    static const char* const LOCKS[] = {"Caps_Lock", "Num_Lock", "Scroll_Lock"};
    std::vector<KeyChord> storm;
    for (int i = 0; i < STORM_KEYS - ALT_ENTER_PRESSES; ++i) {
      const int kind = int(random() % 100);
      if (kind < 40) {
        storm.push_back({random_modifiers(random, true, true), std::string(1, LETTERS[random() % 26])});
      } else if (kind < 52) {
        storm.push_back({random_modifiers(random, true, true), std::string(1, char('0' + random() % 10))});
      } else if (kind < 64) {
        const std::string key = OTHERS[random() % std::size(OTHERS)];
        storm.push_back({random_modifiers(random, true, key != "BackSpace"), key});
      } else if (kind < 78) {
        storm.push_back({random_modifiers(random, true, true), MOVES[random() % std::size(MOVES)]});
      } else if (kind < 90) {
        const int number = int(random() % 12) + 1;
        storm.push_back({random_modifiers(random, number != 4, false), "F" + std::to_string(number)});
      } else if (kind < 96) {
        storm.push_back({{}, LOCKS[random() % std::size(LOCKS)]});
      } else {
        storm.push_back({{}, "Pause"});
        storm.push_back({{}, "Shift_L"});
      }
    }
    return storm;
  }

  bool windowed() {
    int width = 0, height = 0;
    window_size(game.window, &width, &height);
    return width == 640 && height == 400;
  }

  void storm_then_look(uint32_t seed);

  RunningGame game;
  unsigned locks_before = 0;
  std::vector<std::string> modifier_keys;
};

// From the empty command line: HELP, a storm while it waits, then back at a
// running command line (a Pause the storm left ended first) and LOOK
// answered. Prints the time from letting the story go to the answer: the
// help screen ends, the command line's entry drain takes the typed-ahead
// storm, and LOOK is typed and answered.
void KeyStorm::storm_then_look(uint32_t seed) {
  focus_window(game.window);
  enter("help");
  ASSERT_TRUE(wait_for_text(game.window, std::string(HELP_TITLE), PATIENCE_MS)) << shown();

  const pid_t story = thread_named(game.pid, "story");
  ASSERT_NE(story, 0) << "no thread named story";
  ASSERT_TRUE(hold_thread(game.pid, story)) << "cannot hold the story thread";
  std::mt19937 random(seed);
  const bool sent = send_chords(make_storm(random));
  // The storm ends with a whole Alt+Enter cycle. Its first step takes the
  // window to full screen once the window thread has taken every key before
  // it; a Pause of the storm acting late (it comes through the window watch)
  // may swallow a step, which is then pressed again.
  const std::vector<KeyChord> step = {{{"Alt_L"}, "Return"}};
  bool full_screen = false;
  for (int attempt = 0; sent && attempt < 3 && !full_screen; ++attempt) {
    send_chords(step);
    full_screen = eventually([&] { return !windowed(); });
  }
  int presses = 0;
  if (full_screen) {
    for (int press = 1; press < ALT_ENTER_PRESSES; ++press) send_chords(step);
    bool back = eventually([&] { return windowed(); });
    for (; !back && presses < 2 * ALT_ENTER_PRESSES; ++presses) {
      send_chords(step);
      back = eventually([&] { return windowed(); }, 2500);
    }
  }
  // A Shift tap, which types nothing, ends a Pause of the storm still in
  // force (before or after the story goes on).
  send_chords({{{}, "Shift_L"}});
  let_thread_go(story);
  const auto let_go = Clock::now();
  ASSERT_TRUE(sent) << "a storm key has no keycode on this server";
  ASSERT_TRUE(full_screen) << "the window never went full screen:\n" << shown();
  ASSERT_TRUE(windowed()) << "the window did not come back to 640 x 400";

  ASSERT_TRUE(eventually([&] { return at_empty_command_line(rows()); })) << shown();
  ASSERT_TRUE(countdown_moves()) << "the story does not go on:\n" << shown();
  // The entry drain took the whole storm: nothing of it reaches the line.
  const std::vector<std::string> screen = rows();
  ASSERT_TRUE(at_empty_command_line(screen) && typed_rows(screen) == 0) << "not back at an empty command line:\n"
                                                                        << screen_as_text(screen);

  enter("look");
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> now = rows();
    return has_row(now, std::string(PRESS_ANY_KEY)) && !countdown_on(now);
  })) << shown();
  const long long answered_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - let_go).count();
  std::printf("LOOK answered %lld ms after the story went on (%d extra Alt+Enter)\n", answered_ms, presses);
  EXPECT_TRUE(windowed());
}

// Two storms, each ending at the command line with LOOK answered and the
// game grown by less than 5 MB (the first one sets the high-water mark of
// Xlib's event queues; a sanitizer's bookkeeping grows by tens of MB, so the
// plain build's figure is the game's), and a close still ending the game with
// exit code 0.
TEST_F(KeyStorm, AStormWhileHelpWaitsEndsAtTheCommandLineAndLeavesTheGameWhole) {
  long rss_before = resident_kb(game.pid);
  for (uint32_t seed : {STORM_SEED, STORM_SEED + 1}) {
    storm_then_look(seed);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(press_until(game.window, "space", "> ")) << shown();
    ASSERT_TRUE(eventually([&] { return at_empty_command_line(rows()); })) << shown();
    const long rss_after = resident_kb(game.pid);
    std::printf("RSS %ld kB before the storm, %ld kB after it\n", rss_before, rss_after);
    if (!SANITIZED_BUILD) {
      EXPECT_LT(rss_after - rss_before, RSS_GROWTH_LIMIT_KB);
    }
    rss_before = rss_after;
  }

  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, PATIENCE_MS), 0);
}

TEST_F(KeyStorm, KeysAtTheCommandLineLeaveExactlyTheLettersTyped) {
  // Letters (some with Shift), a few spaces between them, and keys the
  // command line ignores: digits, punctuation, arrows, F-keys.
  static const char* const IGNORED[] = {"1",    "7",   "0",  "comma", "slash",  "bracketleft", "Left",
                                        "Down", "End", "F2", "F9",    "Insert", "Tab"};
  std::mt19937 random(STORM_SEED);
  std::vector<KeyChord> keys;
  std::string expected;
  for (int i = 0; i < COMMAND_LINE_LETTERS; ++i) {
    const char letter = char('a' + random() % 26);
    const bool shifted = random() % 4 == 0;
    keys.push_back(
        {shifted ? std::vector<std::string>{"Shift_L"} : std::vector<std::string>{}, std::string(1, letter)});
    expected += char(std::toupper(letter));
    if (i % 17 == 8) {
      keys.push_back({{}, "space"});
      expected += ' ';
    }
    keys.push_back({{}, IGNORED[random() % std::size(IGNORED)]});
  }
  ASSERT_TRUE(send_chords(keys));

  // The line is longer than the rest of the prompt's row, so it is echoed
  // from the start of the next row on.
  auto echoed_line = [&](const std::vector<std::string>& screen) {
    for (size_t row = 0; row + 2 < screen.size(); ++row)
      if (trimmed(screen[row]) == ">") return screen[row + 1] + trimmed(screen[row + 2]);
    return std::string();
  };
  // One key event per pass, thirty passes a second: about 15 s here.
  ASSERT_TRUE(eventually([&] { return echoed_line(rows()) == expected; }, 4 * PATIENCE_MS))
      << "expected " << expected << "\n"
      << shown();
}

}  // namespace
