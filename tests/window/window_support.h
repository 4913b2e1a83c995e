// Driving the real program in a real window: start it under the X server
// named by DISPLAY, find its window, type with xdotool, read the window back.
//
// The window tests share one X server and its keyboard focus, so they run one
// at a time (ctest resource lock "x_display").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// True when DISPLAY names a reachable X server (otherwise tests GTEST_SKIP).
bool display_available();

struct RunningGame {
  pid_t pid = -1;
  unsigned long window = 0;  // X window id, 0 until found
  std::string error_log;     // where the game's standard error goes
  bool own_error_log = false;
};

// The program start_game runs: the build's own (the NIGHTLEDGER_BINARY
// compile definition) unless a test points it at another copy of the game.
extern std::string game_binary;

// Starts game_binary with `arguments` and the given environment changes
// ("NAME=value", or "NAME" alone to remove it); output goes to the files
// stdout_path / stderr_path when they are not empty. Without stderr_path the game's standard error is
// kept in a temporary file and copied to the test's own when the game ends.
//
// When the game has ended (wait_for_exit, stop_game), a sanitizer report or a
// freeglut error in its standard error fails the current test.
RunningGame start_game(const std::vector<std::string>& environment = {}, const std::string& stdout_path = "",
                       const std::string& stderr_path = "", const std::vector<std::string>& arguments = {});

// The game window's WM_CLASS, instance and class, as window_class reads it.
inline const std::string GAME_WINDOW_CLASS = "nightledger/Nightledger";
// The title the episode gives its window.
inline const std::string GAME_WINDOW_TITLE = "Nightledger: Tidewraith";

// Waits for the game's top-level window (its class, its pid) to be mapped;
// 0 on time-out. Also stores the id in game.window.
unsigned long wait_for_window(RunningGame& game, int timeout_ms = 10000);

// start_game() and wait_for_window() together; false, with the reason
// recorded as a test failure, when the game or its window does not come.
bool start_game_window(RunningGame& game, const std::vector<std::string>& environment = {},
                       const std::vector<std::string>& arguments = {});

// Waits for any mapped window whose title (WM_NAME or _NET_WM_NAME) is
// exactly `title`, such as a message box; 0 on time-out.
unsigned long wait_for_titled_window(const std::string& title, int timeout_ms = 5000);

// A window's WM_CLASS as "instance/class" ("" when unset), and its title
// (_NET_WM_NAME, else WM_NAME).
std::string window_class(unsigned long window);
std::string window_name(unsigned long window);
// A window's CARDINAL property, one 32-bit item each; empty when unset.
std::vector<unsigned long> window_cardinals(unsigned long window, const std::string& name);

// Whether a window with this id still exists and is mapped.
bool window_mapped(unsigned long window);

// Focuses the window so that xdotool's XTEST keys reach it.
void focus_window(unsigned long window);

// xdotool key / type (for example "Return", "ctrl+Pause", "alt+Return").
void press_keys(const std::string& keys);
void type_text(const std::string& text);

// A key tapped with modifiers held, all named by X keysym ("a", "F5",
// "Shift_L", "Pause").
struct KeyChord {
  std::vector<std::string> modifiers;
  std::string key;
};
// Sends the chords through XTEST on the test's own connection as fast as the
// server takes them: modifiers down, key down and up, modifiers up. False
// when a keysym has no key on the server.
bool send_chords(const std::vector<KeyChord>& chords);

// Resident set size of a process in kilobytes, 0 when unknown.
long resident_kb(pid_t pid);

// Client-area size of a window.
void window_size(unsigned long window, int* width, int* height);

// Pixels of the window's client area, 0x00RRGGBB, row after row.
struct WindowImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
WindowImage capture_window(unsigned long window);

// The 80 x 25 cells of a 640 x 400 capture decoded back into characters by
// matching each 8 x 16 cell against the VGA glyphs (unknown cells read '?').
// Characters are code page 437 bytes; a cell of one colour reads ' ' (a
// full block too).
// drawn over a cell does not hide its character.
std::vector<std::string> read_screen(const WindowImage& image);

// The rows of read_screen joined by line ends, trailing spaces removed: for
// readable failure messages.
std::string screen_as_text(const std::vector<std::string>& rows);

// Polls read_screen until `text` appears on some row; false on time-out.
bool wait_for_text(unsigned long window, const std::string& text, int timeout_ms = 5000);

// How long the window tests wait for the game to reach a screen.
constexpr int PATIENCE_MS = 15000;

// Built with a sanitizer (the game is built alike): the game runs several
// times slower, and its resident size holds the sanitizer's own bookkeeping
// (shadow memory, AddressSanitizer's quarantine of freed blocks).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
constexpr bool SANITIZED_BUILD = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool SANITIZED_BUILD = false;
#endif

// The window's screen read back now.
std::vector<std::string> screen_of(unsigned long window);

// A row without its trailing spaces.
std::string trimmed(std::string text);

// Whether `text` stands alone on some row (trailing spaces aside).
bool has_row(const std::vector<std::string>& rows, const std::string& text);

// Whether row 2 shows the command line's countdown.
bool countdown_on(const std::vector<std::string>& rows);

// Polls `condition` every 20 ms until it holds; false on time-out.
bool eventually(const std::function<bool()>& condition, int timeout_ms = PATIENCE_MS);

// Presses `keys` on a "press any key" screen until `text` shows: a press
// that comes before the screen's flush of typed-ahead keys does not count.
bool press_until(unsigned long window, const std::string& keys, const std::string& text);

// The sizes a window takes, from its configure events, on a connection of
// the test's own: watch, then take each new size until none is left.
struct ConfigureWatch;
ConfigureWatch* watch_configure(unsigned long window);
bool next_configure(ConfigureWatch* watch, int* width, int* height);
void end_configure_watch(ConfigureWatch* watch);

// Maps a plain window of the test's own (another program's window to take
// the focus to) and waits until it is viewable; 0 on failure.
unsigned long open_other_window();
void close_other_window(unsigned long window);

// Sends WM_DELETE_WINDOW as a window manager would on a close click.
void request_close(unsigned long window);

// Waits up to timeout_ms for the process to end; returns its exit code
// (128 + signal number when a signal ended it), or -1 on time-out (the
// process is then killed).
int wait_for_exit(RunningGame& game, int timeout_ms);

// Kills the game if it is still running.
void stop_game(RunningGame& game);

// A test that reaped the game itself: its standard error is checked and
// passed on as wait_for_exit does, and its temporary file removed.
void check_error_log(RunningGame& game);

// An X server of the test's own (Xvfb), apart from the shared one, for tests
// that take the server away under the game.
struct PrivateServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};
// Starts one (screen "WxHxDEPTH"; dpi 0 leaves Xvfb's own) and waits until
// it accepts connections; pid -1 on failure.
PrivateServer start_private_server(const std::string& screen = "1280x1024x24", int dpi = 0);

// From now on the test's own connection, and the games it starts, use the
// X display `name` (a private server's, or the shared one back).
void use_display(const std::string& name);
// Ends it with the signal and waits until it is gone.
void stop_private_server(PrivateServer& server, int signal_number);
// Waits until the process `pid` has mapped a window on that server.
bool wait_for_window_on(const PrivateServer& server, pid_t pid, int timeout_ms = PATIENCE_MS);

// The capture of a window drawn at `scale`, each scale x scale block taken
// back to one pixel (its top-left one); false when some block is not all of
// one colour.
bool unscale(const WindowImage& image, int scale, WindowImage* unscaled);

// The scale read_screen (and so screen_of, wait_for_text) expects the game's
// window at; 1 until set.
void set_read_scale(int scale);

// Reads a whole file (the game's captured output).
std::string read_file(const std::string& path);
