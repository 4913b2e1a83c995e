/*
 * Helpers the window tests share for driving the game through an X server: starting it with a
 * changed environment, finding its window by class and _NET_WM_PID, sending keys through xdotool
 * or XTest, and reading the screen back into text by capturing the window, undoing the scale and
 * matching each 8x16 cell against GLYPHS_8X16. Most calls go through one lazily opened connection;
 * use_display closes it and changes DISPLAY so the next call reaches another server.
 * set_read_scale must match the scale the game draws at before read_screen is used. A started game
 * is ended by wait_for_exit or stop_game, which reap it and check its standard error. Private Xvfb
 * servers and configure watches hold connections of their own and are freed by their stop and end
 * functions.
 */
#include "tests/window/window_support.h"

// Before Xlib, whose macros (None, Bool, Status) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "display/glyphs.h"

extern char** environ;

namespace {

// The game's text screen is 80 columns by 25 rows of 8x16 cells, so read_screen needs at least 640
// x 400 pixels once the capture is unscaled.
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;

using Clock = std::chrono::steady_clock;

// Windows come and go while the tree is walked; a vanished window is not an
// error worth ending the test program for.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// One connection for the whole test program, opened on first use (and tried
// again while no server could be reached), until use_display names another.
Display* shared_connection = nullptr;
// The error handler is set before the connection is opened, so an error on a later request, such
// as querying a window that has vanished, does not end the program; a failed open leaves the
// pointer null, and the next call tries again.
Display* connection() {
  if (shared_connection == nullptr) {
    XSetErrorHandler(ignore_x_errors);
    shared_connection = XOpenDisplay(nullptr);
  }
  return shared_connection;
}

// The scale the games of the test draw at: read_screen takes a capture back
// to one pixel per text pixel first.
int read_scale = 1;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool past(Clock::time_point deadline) { return Clock::now() >= deadline; }

// Runs a program with arguments (no shell) and waits for it; its exit code.
int run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The program is looked up on PATH; -1 is returned when the spawn fails and also when the child
  // ends by a signal.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // The wait is retried on EINTR, so a signal arriving during it does not lose the child's status.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Raw bytes of a text property of any type (STRING, UTF8_STRING...).
std::string text_property(Window window, const char* name) {
  Display* display = connection();
  Atom property = XInternAtom(display, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  // Up to 4096 32-bit units are requested; only format 8 yields text, so a missing property or one
  // of another format reads as empty.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

// The single 32-bit item of a window property of the given type, or
// `missing` when the property is not set as such.
unsigned long single_item(Display* display, Window window, Atom property, Atom type, unsigned long missing) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  unsigned long item = missing;
  // Only one item is requested, so count is 1 when the property exists with the given type and
  // format 32; in every other case `missing` is returned.
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &remaining, &data) ==
          Success &&
      data != nullptr) {
    if (format == 32 && count == 1) item = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return item;
}

long window_pid(Window window) {
  Display* display = connection();
  // ~0ul as the missing value reads as -1, which no started game's pid equals, so a window without
  // _NET_WM_PID never matches a game.
  return long(single_item(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, ~0ul));
}

bool is_viewable(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(connection(), window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

bool titled(Window window, const std::string& title) {
  // Either name property may carry the title, so a match on either one is enough.
  return text_property(window, "WM_NAME") == title || text_property(window, "_NET_WM_NAME") == title;
}

// The window's WM_CLASS as "instance/class"; empty when it has none.
std::string class_of(Window window) {
  XClassHint hint{};
  if (!XGetClassHint(connection(), window, &hint)) return "";
  // Absent fields become empty strings, so a window with only a class hint reads as "/class".
  std::string both = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return both;
}

// Depth-first search of the window tree for a viewable window that matches.
template <class Match>
Window find_window(Window parent, const Match& match) {
  Display* display = connection();
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window destroyed since its parent was listed fails the query and counts as no match.
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int index = 0; index < count && found == 0; ++index) {
    // A window that matches but is not yet viewable is not taken; its children are searched
    // instead, like those of windows that do not match. The loop stops at the first hit, so the
    // result is the first match in depth-first order.
    if (match(children[index]) && is_viewable(children[index])) found = children[index];
    else found = find_window(children[index], match);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Walks the whole tree every 20 ms until a match is found or timeout_ms passes; XSync before each
// walk waits until the server has handled this connection's earlier requests. 0 is returned with
// no connection or on timeout.
template <class Match>
Window wait_for_match(const Match& match, int timeout_ms) {
  Display* display = connection();
  if (display == nullptr) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    XSync(display, False);
    if (Window window = find_window(DefaultRootWindow(display), match)) return window;
    if (past(deadline)) return 0;
    sleep_ms(20);
  }
}

// ---- Reading cells back into characters ----------------------------------

const uint8_t* glyph(int code) { return &GLYPHS_8X16[code * CELL_WIDTH * CELL_HEIGHT]; }

// The order in which equal-looking glyphs are preferred: printable ASCII
// first, so a blank reads as a space and not as glyph 0 or 255.
std::vector<int> glyph_preference() {
  std::vector<int> order;
  for (int code = 32; code < 127; ++code) order.push_back(code);
  for (int code = 127; code < 256; ++code) order.push_back(code);
  for (int code = 0; code < 32; ++code) order.push_back(code);
  return order;
}

// ink[j][i]: whether the cell pixel is the colour taken as ink.
using CellInk = bool[CELL_HEIGHT][CELL_WIDTH];

// Compares one pixel row of the cell with the glyph table, where any nonzero byte counts as ink.
bool row_matches(const CellInk& ink, const uint8_t* shape, int row) {
  for (int column = 0; column < CELL_WIDTH; ++column)
    if (ink[row][column] != (shape[row * CELL_WIDTH + column] != 0)) return false;
  return true;
}

// The first glyph in preference order whose every row matches is returned, so among glyphs that
// look alike the printable one wins; -1 when none matches.
int exact_glyph(const CellInk& ink) {
  static const std::vector<int> order = glyph_preference();
  for (int code : order) {
    bool all = true;
    for (int row = 0; row < CELL_HEIGHT && all; ++row) all = row_matches(ink, glyph(code), row);
    if (all) return code;
  }
  return -1;
}

// A cursor bar is one block of rows filled right across in the ink colour.
// The glyph under it is the one that matches every other row and agrees
// with most of the bar's rows; -1 when the cell shows no such bar or glyph.
int glyph_under_cursor(const CellInk& ink, int* agreeing_rows) {
  static const std::vector<int> order = glyph_preference();
  bool full[CELL_HEIGHT];
  int first = -1, last = -1;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    full[row] = true;
    for (int column = 0; column < CELL_WIDTH; ++column) full[row] = full[row] && ink[row][column];
    if (full[row]) {
      if (first < 0) first = row;
      last = row;
    }
  }
  // With no fully inked row there is no bar. With all 16 rows full the cell is a solid block,
  // leaving no glyph rows to test, so it is refused as well.
  if (first < 0 || (first == 0 && last == CELL_HEIGHT - 1)) return -1;
  // The full rows must form one unbroken block: rows 12 and 14 full with row 13 not gives -1.
  for (int row = first; row <= last; ++row)
    if (!full[row]) return -1;
  int best = -1;
  *agreeing_rows = -1;
  // A candidate must match every row outside the bar exactly; the count of bar rows where it also
  // shows solid ink decides between candidates, and a tie keeps the earlier-preferred glyph, since
  // only a strictly greater count replaces it.
  for (int code : order) {
    bool fits = true;
    int agreeing = 0;
    for (int row = 0; row < CELL_HEIGHT && fits; ++row) {
      if (!full[row]) fits = row_matches(ink, glyph(code), row);
      else agreeing += row_matches(ink, glyph(code), row);
    }
    if (fits && agreeing > *agreeing_rows) {
      best = code;
      *agreeing_rows = agreeing;
    }
  }
  return best;
}

// Codes 0 and 255 read as spaces; every other code is taken as the character byte itself.
char as_character(int code) { return (code == 0 || code == 255) ? ' ' : char(code); }

char read_cell(const WindowImage& image, int cell_x, int cell_y) {
  auto pixel = [&](int i, int j) {
    return image.pixels[size_t(cell_y * CELL_HEIGHT + j) * size_t(image.width) + size_t(cell_x * CELL_WIDTH + i)];
  };
  uint32_t colours[2];
  int colour_count = 0;
  // Distinct colours are collected as the pixels are scanned; a third colour means the cell is not
  // one glyph drawn in two colours, and it reads as '?'.
  for (int j = 0; j < CELL_HEIGHT; ++j)
    for (int i = 0; i < CELL_WIDTH; ++i) {
      bool known = false;
      for (int k = 0; k < colour_count; ++k) known = known || colours[k] == pixel(i, j);
      if (known) continue;
      if (colour_count == 2) return '?';
      colours[colour_count++] = pixel(i, j);
    }
  // A cell of one colour throughout is blank.
  if (colour_count == 1) return ' ';
  // Either colour may be the ink.
  CellInk ink[2];
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < CELL_HEIGHT; ++j)
      for (int i = 0; i < CELL_WIDTH; ++i) ink[side][j][i] = pixel(i, j) == colours[side];
  // An exact glyph with either colour as ink wins before any cursor reading. Otherwise the cursor
  // reading that agrees with more bar rows is taken, and with neither the cell reads as '?'.
  for (int side = 0; side < 2; ++side)
    if (int code = exact_glyph(ink[side]); code >= 0) return as_character(code);
  int best = -1, best_agreeing = -1;
  for (int side = 0; side < 2; ++side) {
    int agreeing = 0;
    const int code = glyph_under_cursor(ink[side], &agreeing);
    if (code >= 0 && agreeing > best_agreeing) {
      best = code;
      best_agreeing = agreeing;
    }
  }
  return best >= 0 ? as_character(best) : '?';
}

}  // namespace

// DISPLAY must be set and non-empty and the server must accept a connection; the connection opened
// here is kept for later calls.
bool display_available() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && *name != '\0' && connection() != nullptr;
}

// start_game runs this path and also passes it as argv[0].
std::string game_binary = NIGHTLEDGER_BINARY;

RunningGame start_game(const std::vector<std::string>& environment, const std::string& stdout_path,
                       const std::string& stderr_path, const std::vector<std::string>& arguments) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  // Each entry replaces every inherited variable of the same name, and an entry without '=' only
  // removes it: "DISPLAY=:5" drops the inherited DISPLAY and adds the new one, while "DISPLAY"
  // leaves the game without one.
  for (const std::string& change : environment) {
    const size_t equals = change.find('=');
    const std::string name = change.substr(0, equals);
    std::erase_if(variables,
                  [&](const std::string& variable) { return variable.compare(0, name.size() + 1, name + "=") == 0; });
    if (equals != std::string::npos) variables.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is redirected only when a path is given; otherwise the game inherits this
  // program's.
  if (!stdout_path.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  RunningGame game;
  game.error_log = stderr_path;
  // Without a path, standard error goes to a temporary file named by this process's id and a
  // running count, so games started by one test program never share a log; own_error_log later has
  // check_error_log echo and remove it.
  if (game.error_log.empty()) {
    static int games_started = 0;
    game.error_log =
        testing::TempDir() + "nightledger_stderr_" + std::to_string(getpid()) + "_" + std::to_string(++games_started);
    game.own_error_log = true;
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, game.error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> words = {game_binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A failed spawn leaves pid -1, which start_game_window, wait_for_exit and stop_game all treat
  // as no game.
  if (posix_spawn(&game.pid, game_binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) game.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return game;
}

unsigned long wait_for_window(RunningGame& game, int timeout_ms) {
  const pid_t pid = game.pid;
  // The game names itself in _NET_WM_PID, so a window left by another game
  // on the same server is never taken for this one; by its class, not its
  // title, which the story sets a moment after the window is made.
  game.window = wait_for_match(
      [pid](Window window) { return class_of(window) == GAME_WINDOW_CLASS && window_pid(window) == long(pid); },
      timeout_ms);
  return game.window;
}

bool start_game_window(RunningGame& game, const std::vector<std::string>& environment,
                       const std::vector<std::string>& arguments) {
  // Failures are recorded without ending the test, so callers check the returned false themselves,
  // usually with ASSERT_TRUE.
  game = start_game(environment, "", "", arguments);
  if (game.pid <= 0) {
    ADD_FAILURE() << "the game could not be started";
    return false;
  }
  if (wait_for_window(game) == 0) {
    ADD_FAILURE() << "no window of class \"" << GAME_WINDOW_CLASS << "\" appeared";
    return false;
  }
  return true;
}

std::vector<unsigned long> window_cardinals(unsigned long window, const std::string& name) {
  std::vector<unsigned long> items;
  Display* display = connection();
  if (display == nullptr) return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // Only a CARDINAL property of format 32 yields items; any other type or format, or a missing
  // property, gives an empty vector.
  if (XGetWindowProperty(display, Window(window), XInternAtom(display, name.c_str(), False), 0, 1 << 20, False,
                         XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    // Xlib widens each 32-bit item to a long, sign and all.
    if (format == 32)
      for (unsigned long index = 0; index < count; ++index)
        items.push_back(reinterpret_cast<unsigned long*>(data)[index] & 0xFFFFFFFFul);
    XFree(data);
  }
  return items;
}

std::string window_class(unsigned long window) { return class_of(Window(window)); }

std::string window_name(unsigned long window) {
  // _NET_WM_NAME is preferred; WM_NAME is read only when it is missing or empty.
  const std::string name = text_property(Window(window), "_NET_WM_NAME");
  return name.empty() ? text_property(Window(window), "WM_NAME") : name;
}

unsigned long wait_for_titled_window(const std::string& title, int timeout_ms) {
  return wait_for_match([&title](Window window) { return titled(window, title); }, timeout_ms);
}

bool window_mapped(unsigned long window) {
  if (connection() == nullptr) return false;
  // The sync first means requests already sent on this connection, such as a map, are handled
  // before the state is read.
  XSync(connection(), False);
  return is_viewable(Window(window));
}

// xdotool's own --sync waits without end for a focus a window manager may
// keep elsewhere; here the wait has the tests' patience.
void focus_window(unsigned long window) {
  Display* display = connection();
  // xdotool is run again on every poll until the server reports the focus on the window; with no
  // connection to check, the first attempt counts as success.
  const bool focused = eventually([&] {
    run_program({"xdotool", "windowfocus", std::to_string(window)});
    if (display == nullptr) return true;
    XSync(display, False);
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    return focus == Window(window);
  });
  if (!focused) ADD_FAILURE() << "the window never took the keyboard focus";
}

void press_keys(const std::string& keys) {
  std::vector<std::string> arguments = {"xdotool", "key"};
  // Whitespace splits keys into separate xdotool arguments, so "alt+Return alt+Return" presses the
  // chord twice; xdotool's exit code is ignored.
  std::istringstream words(keys);
  for (std::string word; words >> word;) arguments.push_back(word);
  run_program(arguments);
}

bool send_chords(const std::vector<KeyChord>& chords) {
  Display* display = connection();
  if (display == nullptr) return false;
  auto code_of = [&](const std::string& name) -> KeyCode {
    const KeySym sym = XStringToKeysym(name.c_str());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  };
  int sent = 0;
  for (const KeyChord& chord : chords) {
    std::vector<KeyCode> modifiers;
    for (const std::string& name : chord.modifiers) modifiers.push_back(code_of(name));
    const KeyCode key = code_of(chord.key);
    // A name with no keysym, or a keysym with no keycode on this server, gives 0 and ends the call
    // with false; the chords before it have already been sent.
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), KeyCode(0)) != modifiers.end()) return false;
    // Modifiers go down in order, the key is pressed and released, then the modifiers come up in
    // reverse order, so each chord is complete before the next one starts.
    for (KeyCode modifier : modifiers) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
      XTestFakeKeyEvent(display, *modifier, False, CurrentTime);
    // A round trip now and then keeps the request queue short.
    if (++sent % 64 == 0) XSync(display, False);
  }
  XSync(display, False);
  return true;
}

// Reads VmRSS, in kB, from /proc/<pid>/status; 0 when the process or the line is missing.
long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// "--" keeps text that starts with a dash from being read as an option; keys are typed 20 ms
// apart.
void type_text(const std::string& text) { run_program({"xdotool", "type", "--delay", "20", "--", text}); }

void window_size(unsigned long window, int* width, int* height) {
  XWindowAttributes attributes = {};
  // Both sizes are 0 with no connection or when the window is gone, so a size check simply fails.
  if (connection() == nullptr || !XGetWindowAttributes(connection(), Window(window), &attributes)) {
    *width = *height = 0;
    return;
  }
  *width = attributes.width;
  *height = attributes.height;
}

WindowImage capture_window(unsigned long window) {
  WindowImage image;
  int width = 0, height = 0;
  window_size(window, &width, &height);
  // A missing or zero-sized window gives an empty image, which read_screen turns into no rows.
  if (width <= 0 || height <= 0) return image;
  XImage* picture =
      XGetImage(connection(), Window(window), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (picture == nullptr) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(XGetPixel(picture, x, y)) & 0xFFFFFF;
  XDestroyImage(picture);
  return image;
}

// Each scale x scale block's top-left pixel becomes one unscaled pixel, and true is returned only
// if every block is a single colour. Pixels beyond a whole multiple of scale are dropped: a
// capture 1281 wide at scale 2 gives 640. The output is filled even when the result is false.
bool unscale(const WindowImage& image, int scale, WindowImage* unscaled) {
  *unscaled = {};
  if (scale < 1 || image.width < scale || image.height < scale) return false;
  unscaled->width = image.width / scale;
  unscaled->height = image.height / scale;
  unscaled->pixels.resize(size_t(unscaled->width) * size_t(unscaled->height));
  bool blocks = true;
  for (int y = 0; y < unscaled->height; ++y)
    for (int x = 0; x < unscaled->width; ++x) {
      const uint32_t corner = image.pixels[size_t(y * scale) * size_t(image.width) + size_t(x * scale)];
      unscaled->pixels[size_t(y) * size_t(unscaled->width) + size_t(x)] = corner;
      for (int j = 0; j < scale; ++j)
        for (int i = 0; i < scale; ++i)
          blocks =
              blocks && image.pixels[size_t(y * scale + j) * size_t(image.width) + size_t(x * scale + i)] == corner;
    }
  return blocks;
}

void set_read_scale(int scale) { read_scale = scale; }

void use_display(const std::string& name) {
  // With the shared connection closed, the next connection() call opens one on the new DISPLAY;
  // games started later inherit the variable through environ.
  if (shared_connection != nullptr) XCloseDisplay(shared_connection);
  shared_connection = nullptr;
  setenv("DISPLAY", name.c_str(), 1);
}

std::vector<std::string> read_screen(const WindowImage& captured) {
  WindowImage scaled_back;
  // Each block's top-left pixel is read whether or not the blocks are uniform.
  if (read_scale > 1) unscale(captured, read_scale, &scaled_back);
  const WindowImage& image = read_scale > 1 ? scaled_back : captured;
  std::vector<std::string> rows;
  // An image smaller than 80 x 25 cells gives no rows, which callers see as no text on screen.
  if (image.width < COLUMNS * CELL_WIDTH || image.height < ROWS * CELL_HEIGHT) return rows;
  for (int y = 0; y < ROWS; ++y) {
    std::string row;
    for (int x = 0; x < COLUMNS; ++x) row += read_cell(image, x, y);
    rows.push_back(row);
  }
  return rows;
}

std::string screen_as_text(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    // Trailing spaces are dropped and each row ends in a newline, so an all-blank row becomes an
    // empty line.
    const size_t end = row.find_last_not_of(' ');
    text += (end == std::string::npos ? std::string() : row.substr(0, end + 1)) + "\n";
  }
  return text;
}

// The whole screen is reread every 50 ms and the text must lie within one row; a check is made at
// least once, and once more after the sleep that crosses the deadline.
bool wait_for_text(unsigned long window, const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (const std::string& row : read_screen(capture_window(window)))
      if (row.find(text) != std::string::npos) return true;
    if (past(deadline)) return false;
    sleep_ms(50);
  }
}

std::vector<std::string> screen_of(unsigned long window) { return read_screen(capture_window(window)); }

std::string trimmed(std::string text) {
  // For an all-space string find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool has_row(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& line : rows)
    if (trimmed(line) == text) return true;
  return false;
}

bool countdown_on(const std::vector<std::string>& rows) {
  // Only the second row is examined: after trimming it must hold at least 31 spaces, then a number
  // that may be negative, a colon, an optional space and a number with three decimals, such as 31
  // spaces then "12: 3.456".
  static const std::regex countdown(R"(^ {31} *-?\d+: ?\d+\.\d{3}$)");
  return rows.size() > 1 && std::regex_match(trimmed(rows[1]), countdown);
}

// The condition is tested at least once, even when timeout_ms is 0 or less, then every 20 ms until
// it holds or the deadline passes.
bool eventually(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (past(deadline)) return false;
    sleep_ms(20);
  }
}

// The keys are pressed again after each half second without the text, so a press the game missed
// is repeated; the whole attempt is bounded by PATIENCE_MS.
bool press_until(unsigned long window, const std::string& keys, const std::string& text) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(PATIENCE_MS);
  while (!past(deadline)) {
    press_keys(keys);
    if (wait_for_text(window, text, 500)) return true;
  }
  return false;
}

// A watch holds a connection of its own, so its event queue carries only what was selected on it.
struct ConfigureWatch {
  Display* display;
};

ConfigureWatch* watch_configure(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  // XSync makes the selection take effect before the watch is returned, so any later resize of the
  // window is queued.
  XSelectInput(display, Window(window), StructureNotifyMask);
  XSync(display, False);
  return new ConfigureWatch{display};
}

// Only events already queued are examined and other event types are discarded; false means none is
// pending right now, not that none will come.
bool next_configure(ConfigureWatch* watch, int* width, int* height) {
  while (XPending(watch->display) > 0) {
    XEvent event;
    XNextEvent(watch->display, &event);
    if (event.type != ConfigureNotify) continue;
    *width = event.xconfigure.width;
    *height = event.xconfigure.height;
    return true;
  }
  return false;
}

void end_configure_watch(ConfigureWatch* watch) {
  // The watch's connection is closed and the watch freed, so it must not be used again.
  XCloseDisplay(watch->display);
  delete watch;
}

unsigned long open_other_window() {
  Display* display = connection();
  if (display == nullptr) return 0;
  // A 200 x 100 window titled "Other" is mapped at 700, 500, and up to 5 s is allowed for it to
  // become viewable; 0 is returned if it never does.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 500, 200, 100, 0, 0, 0);
  XStoreName(display, window, "Other");
  XMapWindow(display, window);
  XSync(display, False);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!is_viewable(window) && !past(deadline)) sleep_ms(10);
  return is_viewable(window) ? window : 0;
}

void close_other_window(unsigned long window) {
  if (connection() == nullptr || window == 0) return;
  XDestroyWindow(connection(), Window(window));
  XSync(connection(), False);
}

void request_close(unsigned long window) {
  Display* display = connection();
  if (display == nullptr) return;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = Window(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // WM_DELETE_WINDOW is sent straight to the window, as a window manager does for a close button;
  // XFlush sends the request without waiting for the server.
  XSendEvent(display, Window(window), False, NoEventMask, &event);
  XFlush(display);
}

// The game has ended: pass its standard error on and fail the test on a
// sanitizer's report or a freeglut error.
void check_error_log(RunningGame& game) {
  // A game whose log was already checked, or that never had one, is skipped.
  if (game.error_log.empty()) return;
  const std::string log = read_file(game.error_log);
  for (const char* marker :
       {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    if (log.find(marker) != std::string::npos) ADD_FAILURE() << "the game reported: " << marker;
  // freeglut's errors end the process from inside the event loop.
  if (log.find("freeglut") != std::string::npos && log.find("ERROR:") != std::string::npos)
    ADD_FAILURE() << "freeglut reported an error";
  // Only a log this module named is echoed and removed; a path the caller gave is left in place
  // for the caller to read.
  if (game.own_error_log) {
    if (!log.empty()) std::cerr << log;
    std::remove(game.error_log.c_str());
  }
  // The cleared path makes any later call for the same game do nothing.
  game.error_log.clear();
}

// Polls every 2 ms. A death by signal is reported as 128 plus its number, so SIGKILL gives 137,
// and a timeout kills the game and returns -1.
int wait_for_exit(RunningGame& game, int timeout_ms) {
  if (game.pid <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(game.pid, &status, WNOHANG);
    if (done == game.pid) {
      game.pid = -1;
      check_error_log(game);
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    // A waitpid error other than EINTR ends the wait at once with -1.
    if (done < 0 && errno != EINTR) return -1;
    if (past(deadline)) {
      stop_game(game);
      return -1;
    }
    sleep_ms(2);
  }
}

void stop_game(RunningGame& game) {
  if (game.pid <= 0) return;
  // SIGKILL gives the game no chance to react; the game is reaped before its log is checked.
  kill(game.pid, SIGKILL);
  int status = 0;
  while (waitpid(game.pid, &status, 0) < 0 && errno == EINTR) {
  }
  game.pid = -1;
  check_error_log(game);
}

PrivateServer start_private_server(const std::string& screen, int dpi) {
  PrivateServer server;
  // Xvfb picks a free display number itself and writes it to the pipe once
  // it accepts connections.
  int ready[2];
  if (pipe(ready) != 0) return server;
  const std::string fd = std::to_string(ready[1]);
  // -noreset keeps the server running when its last client leaves, and -nolisten tcp leaves it
  // with local connections only.
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd,          "-screen", "0",
                                        screen, "-noreset",   "-nolisten", "tcp"};
  if (dpi > 0) arguments.insert(arguments.end(), {"-dpi", std::to_string(dpi)});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes the read end and the parent closes its copy of the write end after the spawn,
  // so read meets end of file if Xvfb exits without writing a number.
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  std::string number;
  char digit = 0;
  while (spawned && read(ready[0], &digit, 1) == 1 && digit != '\n') number += digit;
  close(ready[0]);
  if (!spawned) return server;
  // No number means Xvfb never became ready; it is killed and reaped, and the server is returned
  // without a pid.
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return server;
  }
  server.pid = pid;
  server.display = ":" + number;
  return server;
}

void stop_private_server(PrivateServer& server, int signal_number) {
  if (server.pid <= 0) return;
  kill(server.pid, signal_number);
  int status = 0;
  while (waitpid(server.pid, &status, 0) < 0 && errno == EINTR) {
  }
  server.pid = -1;
}

// A connection of its own to the private server checks only the root's direct children, unlike
// find_window; 0 as the missing value never equals a started game's pid.
bool wait_for_window_on(const PrivateServer& server, pid_t pid, int timeout_ms) {
  Display* display = XOpenDisplay(server.display.c_str());
  if (display == nullptr) return false;
  Atom pid_property = XInternAtom(display, "_NET_WM_PID", False);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool found = false;
  while (!found && !past(deadline)) {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
      for (unsigned int index = 0; index < count && !found; ++index)
        found = long(single_item(display, children[index], pid_property, XA_CARDINAL, 0)) == long(pid);
      if (children != nullptr) XFree(children);
    }
    if (!found) sleep_ms(20);
  }
  // Closed before the server is taken away: this program's own connection
  // must not meet the loss.
  XCloseDisplay(display);
  return found;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string.
  text << file.rdbuf();
  return text.str();
}
