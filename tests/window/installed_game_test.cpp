// The game as the package installs it: the program unpacked from the .deb
// (by the packaging check, tools/check_package.sh) starts from its installed
// place, works from its own folder, and shows the introduction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/window/window_support.h"

TEST(InstalledGame, StartsFromTheUnpackedPackageInItsOwnFolderAndShowsTheIntroduction) {
  if (!display_available()) GTEST_SKIP() << "no X display";
  const std::filesystem::path installed = NIGHTLEDGER_PACKAGE_ROOT "/usr/games/nightledger";
  ASSERT_TRUE(std::filesystem::exists(installed)) << installed << " (the packaging check unpacks it)";
  game_binary = installed.string();

  RunningGame game;
  ASSERT_TRUE(start_game_window(game));
  EXPECT_TRUE(wait_for_text(game.window, "You awaken...from a long slumber", PATIENCE_MS))
      << screen_as_text(screen_of(game.window));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(game.pid) + "/exe"),
            std::filesystem::canonical(installed));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(game.pid) + "/cwd"),
            std::filesystem::canonical(installed.parent_path()));

  request_close(game.window);
  EXPECT_EQ(wait_for_exit(game, 5000), 0);
}
