// Run-time errors in a terminal: the box is a dialog drawn over the game's
// screen, answered by keys with the window's defaults.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/terminal/tmux_session.h"

namespace {

// Real time each wait for text or an exit may take before the test fails.
constexpr int PATIENCE_MS = 30000;

// Each test starts from the probe's error dialog on an 80 x 25 screen and answers it with keys.
class TerminalDialog : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test sends keys without a dialog on screen.
    ASSERT_TRUE(start_session(session, {NIGHTLEDGER_DIALOG_PROBE, "--terminal"}, 80, 25));
    ASSERT_TRUE(wait_for_text(session, "Unhandled Error #5", PATIENCE_MS)) << capture_text(session);
    const std::string screen = capture_text(session);
    EXPECT_NE(screen.find("Illegal function call"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Continue?"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ Yes ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ No ]"), std::string::npos) << screen;
    // The game's screen goes on being drawn beneath (its last frame may come
    // just after the dialog).
    EXPECT_TRUE(wait_for_text(session, "The probe is ready.", PATIENCE_MS)) << capture_text(session);
  }
  void TearDown() override { end_session(session); }

  TmuxSession session;
};

TEST_F(TerminalDialog, EnterTakesYesAndTheStoryGoesOn) {
  send_keys(session, {"Enter"});
  ASSERT_TRUE(wait_for_text(session, "Carried on after the error.", PATIENCE_MS)) << capture_text(session);
  // Checked after the later line shows, so the dialog's cells must be drawn over by then.
  EXPECT_FALSE(contains(capture(session), "Unhandled Error #5")) << "the dialog's cells are drawn over again";
  ASSERT_TRUE(wait_for_text(session, "Press any key to continue", PATIENCE_MS)) << capture_text(session);
  // Keeps pressing x past the closing prompt until the program ends, which must be with status 0.
  EXPECT_EQ(press_until_exit(session, "x", PATIENCE_MS), 0);
  // The stty records are compared in full, size included, because these tests never resize the
  // session.
  EXPECT_EQ(read_record(session, "stty_after"), read_record(session, "stty_before"));
}

TEST_F(TerminalDialog, EscapeTakesNoAndTheProgramEnds) {
  send_keys(session, {"Escape"});
  // Escape answers No, and the program ends with the run-time error's exit code.
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), EXIT_CODE_RUNTIME_ERROR);
  EXPECT_EQ(read_record(session, "stty_after"), read_record(session, "stty_before"));
  // Ending on the error must still write nothing to standard error.
  EXPECT_EQ(read_record(session, "stderr"), "");
}

TEST_F(TerminalDialog, TabMovesToNoAndEnterTakesIt) {
  send_keys(session, {"Tab", "Enter"});
  EXPECT_EQ(wait_for_exit_status(session, PATIENCE_MS), EXIT_CODE_RUNTIME_ERROR);
  // No answer of Yes was taken, so the probe's last line never appeared.
  EXPECT_FALSE(contains(capture(session), "Carried on after the error."));
}

}  // namespace
