// The window's scale on screens of other dpi: each case runs the game on a
// private X server of its own screen size and dpi (Xvfb -dpi), with Xft.dpi
// in the X resources (xrdb) when the case sets it, and reads the window back
// at the scale: its size, every text pixel a square block of one colour, and
// the first screen's text.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/window/window_support.h"

extern char** environ;

namespace {

// Merges `resources` into the X resources of the display, as a desktop
// session does at log-in.
bool merge_resources(const std::string& display, const std::string& resources) {
  const std::string path = testing::TempDir() + "nightledger_resources_" + std::to_string(getpid());
  std::ofstream(path) << resources << "\n";
  std::vector<std::string> words = {"xrdb", "-display", display, "-merge", path};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, "xrdb", nullptr, nullptr, argv.data(), environ) == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  std::remove(path.c_str());
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ScaleCase {
  const char* name;
  const char* screen;
  int dpi;
  const char* xft_dpi;  // "" leaves Xft.dpi unset
  std::vector<std::string> arguments;
  int scale;
};

TEST(Scale, TheWindowTakesItsScaleFromTheScreenAndDrawsSquareBlocks) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  const std::string shared_display = std::getenv("DISPLAY");
  const ScaleCase cases[] = {
      {"100 dpi keeps 640 x 400", "3840x2160x24", 100, "", {}, 1},
      {"192 dpi", "3840x2160x24", 192, "", {}, 2},
      {"Xft.dpi 288 on a 100-dpi screen", "3840x2160x24", 100, "288", {}, 3},
      {"Xft.dpi 96 wins over a 192-dpi screen", "3840x2160x24", 192, "96", {}, 1},
      {"288 dpi where 3 would not fit", "1280x1024x24", 288, "", {}, 2},
      {"--scale over the screen's dpi", "3840x2160x24", 192, "288", {"--scale", "4"}, 4},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateServer server = start_private_server(c.screen, c.dpi);
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    if (*c.xft_dpi != '\0') {
      EXPECT_TRUE(merge_resources(server.display, std::string("Xft.dpi: ") + c.xft_dpi));
    }
    use_display(server.display);
    set_read_scale(c.scale);

    RunningGame game;
    if (start_game_window(game, {}, c.arguments)) {
      int width = 0, height = 0;
      window_size(game.window, &width, &height);
      EXPECT_EQ(width, 640 * c.scale);
      EXPECT_EQ(height, 400 * c.scale);
      EXPECT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS))
          << screen_as_text(screen_of(game.window));
      WindowImage text_pixels;
      EXPECT_TRUE(unscale(capture_window(game.window), c.scale, &text_pixels))
          << "some text pixel is not a " << c.scale << " x " << c.scale << " block of one colour";
      EXPECT_EQ(text_pixels.width, 640);
      request_close(game.window);
      EXPECT_EQ(wait_for_exit(game, 5000), 0);
    }
    stop_game(game);
    set_read_scale(1);
    use_display(shared_display);
    stop_private_server(server, SIGTERM);
  }
}

}  // namespace
