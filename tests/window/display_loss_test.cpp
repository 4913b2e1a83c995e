// The display going away under the running game (the X server ended at
// logout, or killed), and a display that cannot be opened: the game ends
// once, with exit code 1 and one line on standard error, never by a signal.
// Each run has an X server of its own, so the shared one is never touched.
#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros would clash with.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/window/window_support.h"

namespace {

constexpr int RUNS_PER_SIGNAL = 10;

std::string temporary_path(const std::string& name) {
  return testing::TempDir() + "nightledger_loss_" + name + "_" + std::to_string(getpid());
}

// The game's standard error is one line that speaks of the display.
void expect_one_line_about_the_display(const std::string& message) {
  ASSERT_FALSE(message.empty()) << "nothing on standard error";
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "not exactly one line: " << message;
  EXPECT_NE(message.find("display"), std::string::npos) << message;
}

class DisplayLoss : public testing::TestWithParam<int> {};

TEST_P(DisplayLoss, EndsWithExitCodeOneEveryTime) {
  const int signal_number = GetParam();
  const std::string error_path = temporary_path("err");
  for (int run = 1; run <= RUNS_PER_SIGNAL; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PrivateServer server = start_private_server();
    ASSERT_GT(server.pid, 0) << "no X server of our own";
    RunningGame game = start_game({"DISPLAY=" + server.display}, "", error_path);
    ASSERT_GT(game.pid, 0);
    const bool window = wait_for_window_on(server, game.pid);
    stop_private_server(server, signal_number);
    ASSERT_TRUE(window) << "the game's window did not come";
    EXPECT_EQ(wait_for_exit(game, PATIENCE_MS), 1);
    expect_one_line_about_the_display(read_file(error_path));
  }
  std::remove(error_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, DisplayLoss, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return param_info.param == SIGTERM ? std::string("ServerTerminated")
                                                              : std::string("ServerKilled");
                         });

// A window manager that ended without taking its check window's name off the
// root leaves a name freeglut would read at start-up, and the server would
// refuse the read. The game takes the name away and plays as with no
// manager.
TEST(StaleManagerName, IsTakenAwayAndTheGameStarts) {
  PrivateServer server = start_private_server();
  ASSERT_GT(server.pid, 0) << "no X server of our own";
  Display* display = XOpenDisplay(server.display.c_str());
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  const Atom name = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(display, root, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                  1);
  XCloseDisplay(display);  // the check window goes with its connection

  const std::string shared_display = std::getenv("DISPLAY");
  use_display(server.display);
  RunningGame game;
  if (start_game_window(game)) {
    display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, root, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data);
    EXPECT_EQ(type, Atom(None)) << "the name of the window that is gone is still on the root";
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
  }
  stop_game(game);
  use_display(shared_display);
  stop_private_server(server, SIGTERM);
}

// DISPLAY names a working server, the argument one that does not exist.
TEST(DisplayArgument, NamingNoServerEndsWithExitCodeOne) {
  const std::string error_path = temporary_path("argument_err");
  PrivateServer server = start_private_server();
  ASSERT_GT(server.pid, 0) << "no X server of our own";
  RunningGame game = start_game({"DISPLAY=" + server.display}, "", error_path, {"-display", ":249"});
  ASSERT_GT(game.pid, 0);
  const int code = wait_for_exit(game, PATIENCE_MS);
  stop_private_server(server, SIGTERM);
  EXPECT_EQ(code, 1);
  expect_one_line_about_the_display(read_file(error_path));
  std::remove(error_path.c_str());
}

}  // namespace
