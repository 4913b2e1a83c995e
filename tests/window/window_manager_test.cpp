// The window under a real window manager (openbox): it tells the manager its
// fixed size, so a maximise is refused; a manager that maximises it all the
// same (here one that finds no size bounds) sees it taken back; neither
// leaves the game fighting the manager; and Alt+Enter still takes the whole
// screen and comes back.
//
// Each test has an X server of its own, large enough for the window at
// scale 2 with the manager's frame around it (the shared one's 1280 columns
// are not), and the manager runs there: started in the fixture, ended in its
// tear-down.
#include <gtest/gtest.h>

// Before Xlib, whose macros clash with the test's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/window/window_support.h"

namespace {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;

long atom_of(Display* display, const char* name) { return long(XInternAtom(display, name, False)); }

// The 32-bit items of a window property, empty when it is not set.
std::vector<unsigned long> property_items(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                         &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32)
      items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
  }
  return items;
}

class UnderWindowManager : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_available()) GTEST_SKIP() << "no X display";
    shared_display = std::getenv("DISPLAY");
    server = start_private_server(screen, dpi);
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    use_display(server.display);
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    root = DefaultRootWindow(display);
    ASSERT_TRUE(start_manager()) << "openbox did not take over the display";
  }

  // The game at the given scale (the shared screen fits 2), on its first
  // screen. Each test starts it first.
  void start_at_scale(int scale) {
    window_scale = scale;
    set_read_scale(scale);
    ASSERT_TRUE(start_game_window(game, {}, {"--scale", std::to_string(scale)}));
    focus_window(game.window);
    ASSERT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS)) << shown();
  }

  void TearDown() override {
    stop_game(game);
    set_read_scale(1);
    if (manager > 0) {
      // A manager that does not end on request is ended: a wait without end
      // here would have the whole test killed, and its manager's name left on
      // the shared display for every later game to trip over.
      kill(manager, SIGTERM);
      if (!eventually([&] { return waitpid(manager, nullptr, WNOHANG) == manager; }, 5000)) {
        kill(manager, SIGKILL);
        while (waitpid(manager, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
    if (display != nullptr) {
      // openbox leaves its check window named on the root when it ends, and
      // freeglut cannot start under a check window that is gone.
      XDeleteProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
      XCloseDisplay(display);
    }
    if (!shared_display.empty()) use_display(shared_display);
    stop_private_server(server, SIGTERM);
  }

  // Starts openbox and waits until it owns the window-manager selection and
  // names its check window on the root. The manager ends with this test
  // process, also when the process is killed.
  bool start_manager() {
    std::vector<std::string> words = {"openbox", "--replace", "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    manager = fork();
    if (manager == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      execvp("openbox", argv.data());
      _exit(127);
    }
    if (manager < 0) return false;
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    if (!eventually([&] {
          XSync(display, False);
          return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None &&
                 !property_items(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
        }))
      return false;
    return answers_frame_requests();
  }

  // Up and running as a player's manager is, not half way through its start:
  // openbox drops a request for a window's frame that comes before its loop
  // runs, and a game started then would take the frame for none.
  bool answers_frame_requests() {
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const bool answered = eventually([&] {
      XEvent request = {};
      request.xclient.type = ClientMessage;
      request.xclient.window = probe;
      request.xclient.message_type = Atom(atom_of(display, "_NET_REQUEST_FRAME_EXTENTS"));
      request.xclient.format = 32;
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
      XSync(display, False);
      return !property_items(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    return answered;
  }

  // A _NET_WM_STATE request for the game's window, as a pager or wmctrl
  // sends it: action 0 removes, 1 adds.
  void ask_state(long action, const char* first, const char* second = nullptr) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(game.window);
    event.xclient.message_type = Atom(atom_of(display, "_NET_WM_STATE"));
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = atom_of(display, first);
    event.xclient.data.l[2] = second != nullptr ? atom_of(display, second) : 0;
    event.xclient.data.l[3] = 2;  // from a pager: the user's own wish
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
  }

  void ask_maximised(long action) { ask_state(action, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"); }

  // Waits until the manager has handled every request sent before: it
  // answers a frame-extents request for a window of ours in order with them.
  bool manager_caught_up() {
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = Atom(atom_of(display, "_NET_REQUEST_FRAME_EXTENTS"));
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    const bool answered = eventually([&] {
      XSync(display, False);
      return !property_items(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    return answered;
  }

  bool state_holds(const char* name) {
    XSync(display, False);
    for (unsigned long item : property_items(display, Window(game.window), "_NET_WM_STATE", XA_ATOM))
      if (long(item) == atom_of(display, name)) return true;
    return false;
  }

  bool enlarged() {
    return state_holds("_NET_WM_STATE_MAXIMIZED_VERT") || state_holds("_NET_WM_STATE_MAXIMIZED_HORZ") ||
           state_holds("_NET_WM_STATE_FULLSCREEN");
  }

  bool window_is(int width, int height) {
    int now_width = 0, now_height = 0;
    window_size(game.window, &now_width, &now_height);
    return now_width == width && now_height == height;
  }

  int frame_width() const { return FRAME_WIDTH * window_scale; }
  int frame_height() const { return FRAME_HEIGHT * window_scale; }

  // Windowed as the game keeps it: the frame's size at the scale, not
  // maximised, not full screen.
  bool windowed() { return window_is(frame_width(), frame_height()) && !enlarged(); }

  // Whether the size hints bound the window to exactly the frame size at the scale.
  bool size_fixed_to_frame() {
    XSizeHints hints = {};
    long supplied = 0;
    if (!XGetWMNormalHints(display, Window(game.window), &hints, &supplied)) return false;
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == frame_width() &&
           hints.max_width == frame_width() && hints.min_height == frame_height() && hints.max_height == frame_height();
  }

  std::string shown() { return screen_as_text(screen_of(game.window)); }

  std::string described() {
    int width = 0, height = 0;
    window_size(game.window, &width, &height);
    return std::to_string(width) + " x " + std::to_string(height) +
           (state_holds("_NET_WM_STATE_MAXIMIZED_VERT") ? ", maximised vertically" : "") +
           (state_holds("_NET_WM_STATE_MAXIMIZED_HORZ") ? ", maximised horizontally" : "") +
           (state_holds("_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
  }

  // At the command line, LOOK is typed and sent and its answer shown.
  void expect_look_answered() {
    ASSERT_TRUE(press_until(game.window, "1", "Episode Sixteen:")) << shown();
    ASSERT_TRUE(eventually([&] {
      const std::vector<std::string> rows = screen_of(game.window);
      return countdown_on(rows) && has_row(rows, ">");
    })) << shown();
    type_text("look");
    ASSERT_TRUE(wait_for_text(game.window, "> LOOK", PATIENCE_MS)) << shown();
    press_keys("Return");
    EXPECT_TRUE(eventually([&] { return !has_row(screen_of(game.window), "> LOOK"); })) << "LOOK was not sent\n"
                                                                                        << shown();
  }

  std::string shared_display;
  std::string screen = "2560x1600x24";
  int dpi = 0;
  PrivateServer server;
  Display* display = nullptr;
  Window root = 0;
  pid_t manager = -1;
  RunningGame game;
  int window_scale = 1;
};

// Maximising through the manager (as its title-bar button or wmctrl does):
// refused because of the size hints, or, by a manager that finds no bounds
// (the test takes the game's hints away first), done and then taken back by
// the game. Either way the window ends at the frame size, un-maximising does
// not throw it into full screen, and the game keeps its size without asking
// again and again while it plays on.
struct MaximiseCase {
  const char* name;
  bool hints_taken_away;
  int scale;
};

void PrintTo(const MaximiseCase& maximise_case, std::ostream* out) { *out << maximise_case.name; }

class Maximise : public UnderWindowManager, public testing::WithParamInterface<MaximiseCase> {};

TEST_P(Maximise, EndsAtTheFrameSizeAndTheGamePlaysOn) {
  start_at_scale(GetParam().scale);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(eventually([&] { return size_fixed_to_frame(); }))
      << "the size hints do not bound the window to " << frame_width() << " x " << frame_height();
  if (GetParam().hints_taken_away) {
    XDeleteProperty(display, Window(game.window), XA_WM_NORMAL_HINTS);
    XSync(display, False);
  }

  ask_maximised(1);
  ASSERT_TRUE(manager_caught_up());
  EXPECT_TRUE(eventually([&] { return windowed(); })) << "after maximising: " << described();

  // The user un-maximises (a no-op when the maximise was refused).
  ask_maximised(0);
  ASSERT_TRUE(manager_caught_up());
  EXPECT_TRUE(eventually([&] { return windowed(); })) << "after un-maximising: " << described();

  // From here on no one resizes the window: every size it takes while the
  // game plays on is the frame's.
  ConfigureWatch* watch = watch_configure(game.window);
  ASSERT_NE(watch, nullptr);
  focus_window(game.window);
  expect_look_answered();
  int width = 0, height = 0;
  while (next_configure(watch, &width, &height)) {
    EXPECT_EQ(width, frame_width());
    EXPECT_EQ(height, frame_height());
  }
  end_configure_watch(watch);
  EXPECT_TRUE(windowed()) << described();
}

INSTANTIATE_TEST_SUITE_P(Manager, Maximise,
                         testing::Values(MaximiseCase{"RefusedForTheSizeHints", false, 1},
                                         MaximiseCase{"DoneWithoutHintsThenTakenBack", true, 1},
                                         MaximiseCase{"RefusedForTheSizeHintsAtScale2", false, 2},
                                         MaximiseCase{"DoneWithoutHintsThenTakenBackAtScale2", true, 2}),
                         [](const testing::TestParamInfo<MaximiseCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// A manager killed outright leaves its check window named on the root: the
// game starts all the same, as with no manager, and then places its window
// itself, in the screen's corner and whole.
TEST_F(UnderWindowManager, AfterTheManagerCrashedTheGameStartsInTheScreensCorner) {
  kill(manager, SIGKILL);
  while (waitpid(manager, nullptr, 0) < 0 && errno == EINTR) {
  }
  manager = -1;
  ASSERT_FALSE(property_items(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty());
  start_at_scale(1);
  if (HasFatalFailure()) return;
  int x = -1, y = -1;
  Window child = None;
  XTranslateCoordinates(display, Window(game.window), root, 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// At 192 dpi a screen of 1280 x 800 holds the window at scale 2 exactly,
// but not under the manager's title bar: the scale is the one that fits the
// room the manager leaves, and the window's last row is on the screen.
class OnAScreenTheWindowJustFits : public UnderWindowManager {
 protected:
  OnAScreenTheWindowJustFits() {
    screen = "1280x800x24";
    dpi = 192;
  }
};

TEST_F(OnAScreenTheWindowJustFits, TheScaleLeavesRoomForTheFrame) {
  ASSERT_TRUE(start_game_window(game));
  int width = 0, height = 0, x = -1, y = -1;
  window_size(game.window, &width, &height);
  EXPECT_EQ(width, FRAME_WIDTH);
  EXPECT_EQ(height, FRAME_HEIGHT);
  Window child = None;
  XTranslateCoordinates(display, Window(game.window), root, 0, 0, &x, &y, &child);
  EXPECT_LE(y + height, 800) << "the window's bottom is off the screen";
}

// Full screen lifts the size bounds (or the manager could not give the
// window the screen's size) and leaving it sets them again, at the scale.
class AltEnter : public UnderWindowManager, public testing::WithParamInterface<int> {};

TEST_P(AltEnter, TakesTheWholeScreenAndComesBack) {
  start_at_scale(GetParam());
  if (HasFatalFailure()) return;
  EXPECT_TRUE(eventually([&] { return size_fixed_to_frame(); }));
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  press_keys("alt+Return");
  EXPECT_TRUE(eventually([&] {
    return window_is(screen_width, screen_height) && state_holds("_NET_WM_STATE_FULLSCREEN");
  })) << "full screen, got "
      << described();
  // Smoothed, square pixels, square pixels smoothed, then the window again.
  press_keys("alt+Return alt+Return alt+Return alt+Return");
  EXPECT_TRUE(eventually([&] { return windowed() && size_fixed_to_frame(); }))
      << "back in the window, got " << described();
  // The bounds are back: a maximise is refused again.
  ask_maximised(1);
  ASSERT_TRUE(manager_caught_up());
  EXPECT_TRUE(eventually([&] { return windowed(); })) << "after maximising: " << described();
  // The picture is whole again at the scale: every cell reads as a glyph.
  EXPECT_TRUE(eventually([&] {
    const std::vector<std::string> rows = screen_of(game.window);
    const std::string text = screen_as_text(rows);
    return rows.size() == 25 && text.find('?') == std::string::npos &&
           text.find_first_not_of(" \n") != std::string::npos;
  })) << shown();
}

INSTANTIATE_TEST_SUITE_P(Manager, AltEnter, testing::Values(1, 2), [](const testing::TestParamInfo<int>& param_info) {
  return "Scale" + std::to_string(param_info.param);
});

}  // namespace
