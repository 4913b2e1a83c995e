/*
 * Checks, as tables of cases, how the window fits a frame into its client area, picks a
 * whole-number window scale from the screen's dpi, decides when to ask for a snap-back to the
 * frame size, and steps through the full-screen modes on each press. Each case sets plain inputs
 * and compares every field of the result. The snap-back and full-screen tests carry one state from
 * step to step, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "window/presentation.h"
#include "window/presentation_internal.h"
#include "window/window.h"

namespace {

// One fit to check. The scale defaults to 1, so only the windowed-at-a-scale cases and one
// full-screen case set it.
struct Case {
  const char* name;
  int32_t frame_width, frame_height, window_width, window_height, mode, smooth;
  // The last pixels are inclusive: a 640-wide fit at x 0 ends at 639.
  Destination expected;
  int32_t scale = 1;
};

// Square pixels take the smaller of the two ratios and centre the result. For 640 x 400 on 1920 x
// 1080 the ratios are 3.0 and 2.7, so the width is 640 * 2.7 = 1728 and the bars are (1920 - 1728)
// / 2 = 96 each side, ending at 96 + 1728 - 1 = 1823. On 1280 x 1024 the scale is 2, the height
// 800, and the bars are (1024 - 800) / 2 = 112 top and bottom.
const Case CASES[] = {
    {"windowed at the frame size", 640, 400, 640, 400, 0, 1, {0, 0, 639, 399, 1.0f, 1.0f, 0, 0}},
    {"windowed, window maximised: 1 : 1 at the top left",
     640,
     400,
     1920,
     1080,
     0,
     0,
     {0, 0, 639, 399, 1.0f, 1.0f, 0, 0}},
    {"full screen, stretched", 640, 400, 1920, 1080, 1, 0, {0, 0, 1919, 1079, 3.0f, 2.7f, 0, 0}},
    {"full screen, stretched and smoothed", 640, 400, 1920, 1080, 1, 1, {0, 0, 1919, 1079, 3.0f, 2.7f, 1, 0}},
    {"full screen, square pixels: bars left and right",
     640,
     400,
     1920,
     1080,
     2,
     0,
     {96, 0, 1823, 1079, 2.7f, 2.7f, 0, 1}},
    {"full screen, square pixels on a tall screen: bars top and bottom",
     640,
     400,
     1280,
     1024,
     2,
     1,
     {0, 112, 1279, 911, 2.0f, 2.0f, 1, 2}},
    {"full screen, square pixels, same aspect: no bars",
     640,
     400,
     1280,
     800,
     2,
     0,
     {0, 0, 1279, 799, 2.0f, 2.0f, 0, 0}},
    {"windowed at scale 2, smoothing asked: square blocks, never smoothed",
     640,
     400,
     1280,
     800,
     0,
     1,
     {0, 0, 1279, 799, 2.0f, 2.0f, 0, 0},
     2},
    {"windowed at scale 3, window maximised: at the scale at the top left",
     640,
     400,
     3840,
     2100,
     0,
     0,
     {0, 0, 1919, 1199, 3.0f, 3.0f, 0, 0},
     3},
    {"windowed at scale 2 in a window not yet grown: still at the scale",
     640,
     400,
     640,
     400,
     0,
     0,
     {0, 0, 1279, 799, 2.0f, 2.0f, 0, 0},
     2},
    {"full screen takes no notice of the scale", 640, 400, 1920, 1080, 1, 1, {0, 0, 1919, 1079, 3.0f, 2.7f, 1, 0}, 3},
    {"full screen at the frame size: scale 1, never smoothed",
     640,
     400,
     640,
     400,
     2,
     1,
     {0, 0, 639, 399, 1.0f, 1.0f, 0, 0}},
};

// Every case runs even after a failure, and the scoped trace names the failing one.
TEST(Destination, Modes) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const Destination d =
        compute_destination(c.frame_width, c.frame_height, c.window_width, c.window_height, c.mode, c.smooth, c.scale);
    EXPECT_EQ(d.dest_x1, c.expected.dest_x1);
    EXPECT_EQ(d.dest_y1, c.expected.dest_y1);
    EXPECT_EQ(d.dest_x2, c.expected.dest_x2);
    EXPECT_EQ(d.dest_y2, c.expected.dest_y2);
    // Ratios such as 1080 / 400 = 2.7 are not exact in float, so these compare within a few units
    // in the last place.
    EXPECT_FLOAT_EQ(d.scale_x, c.expected.scale_x);
    EXPECT_FLOAT_EQ(d.scale_y, c.expected.scale_y);
    EXPECT_EQ(d.smooth, c.expected.smooth);
    EXPECT_EQ(d.letterbox, c.expected.letterbox);
  }
}

// A minimised window reports a zero size: the maths must stay finite.
TEST(Destination, ZeroSizedWindowGivesAnEmptyDestination) {
  // Modes 0, 1 and 2 are windowed, stretched and square pixels.
  for (int mode = 0; mode <= 2; ++mode) {
    const Destination d = compute_destination(640, 400, 0, 0, mode, 0, 1);
    EXPECT_TRUE(std::isfinite(d.scale_x) && std::isfinite(d.scale_y)) << mode;
    // The windowed mode still draws the frame at scale 1, so up to 640 columns; the full-screen
    // modes must draw nothing in a zero-sized area.
    EXPECT_LE(d.dest_x2 - d.dest_x1 + 1, mode == 0 ? 640 : 0) << mode;
  }
}

// The wanted scale is dpi / 96 rounded to nearest: 143 / 96 = 1.49 gives 1, 145 / 96 = 1.51 gives
// 2. It is then cut to the largest whole multiple of the frame that fits both ways, and never goes
// below 1. For example, 288 dpi wants 3; 3 * 640 = 1920 and 3 * 400 = 1200 fit 1920 x 1200 exactly
// but not 1919 wide. At 1e9 dpi on 7680 x 4320 the limits are 12 across and 10 down, so the scale
// is 10.
TEST(WindowScale, NearestWholeMultipleOf96DpiThatFitsTheScreen) {
  struct ScaleCase {
    const char* name;
    double dpi;
    int32_t screen_width, screen_height, scale;
  };
  const ScaleCase SCALE_CASES[] = {
      {"96 dpi", 96, 1920, 1080, 1},
      {"100 dpi: today's 640 x 400", 100, 1280, 1024, 1},
      {"143 dpi rounds down", 143, 2560, 1600, 1},
      {"145 dpi rounds up", 145, 2560, 1600, 2},
      {"192 dpi", 192, 3840, 2160, 2},
      {"4K laptop panel, about 190 dpi", 189.5, 3840, 2160, 2},
      {"288 dpi", 288, 3840, 2160, 3},
      {"288 dpi on a screen where 3 does not fit", 288, 1280, 1024, 2},
      {"wanted 4, fits 3 across but 2 down", 384, 2000, 1000, 2},
      {"exactly fits", 288, 1920, 1200, 3},
      {"one pixel short", 288, 1919, 1200, 2},
      {"low dpi never goes below 1", 40, 1920, 1080, 1},
      {"a screen smaller than the frame still gets 1", 192, 600, 300, 1},
      {"no size known (0 dpi)", 0, 3840, 2160, 1},
      {"negative", -96, 3840, 2160, 1},
      {"not a number", std::nan(""), 3840, 2160, 1},
      {"absurdly high, bounded by the screen", 1e9, 7680, 4320, 10},
  };
  for (const ScaleCase& c : SCALE_CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_window_scale(c.dpi, c.screen_width, c.screen_height, 640, 400), c.scale);
  }
}

// The window as the window thread sees it, draw after draw: a window manager
// that refuses the snap-back reports the same size again, and must not be
// asked again and again.
TEST(SnapBack, AskedOncePerSizeTheWindowTakes) {
  struct Step {
    const char* name;
    int32_t window_width, window_height, frame_width, frame_height;
    bool asked;
  };
  const Step STEPS[] = {
      {"at the frame size", 640, 400, 640, 400, false},
      {"maximised", 1280, 1005, 640, 400, true},
      {"the manager refused: same size again", 1280, 1005, 640, 400, false},
      {"and again", 1280, 1005, 640, 400, false},
      {"resized to another size", 1000, 700, 640, 400, true},
      {"refused", 1000, 700, 640, 400, false},
      {"back at the frame size", 640, 400, 640, 400, false},
      {"that size once more, after coming back", 1000, 700, 640, 400, true},
      {"the frame changed size", 1000, 700, 720, 400, true},
      {"refused", 1000, 700, 720, 400, false},
  };
  // One state runs through all the steps: each answer depends on the sizes remembered from the
  // steps before.
  PresentState state;
  for (const Step& step : STEPS) {
    SCOPED_TRACE(step.name);
    state.window_width = step.window_width;
    state.window_height = step.window_height;
    // A window at the frame size asks for nothing but forgets the last size asked, so the same
    // larger size is asked for again afterwards. A new frame size also asks again at an unchanged
    // window size.
    EXPECT_EQ(take_snap_back_turn(state, step.frame_width, step.frame_height), step.asked);
  }
}

// Alt+Enter through the window's own entry, each request carried out by the
// window before the next press: stretched, smoothed, square pixels,
// smoothed, back to the window, and round again.
TEST(FullScreenStep, FiveStepsCycleThroughTheModesBackToTheWindow) {
  struct Mode {
    int32_t mode, smooth;
  };
  const Mode expected[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
  // The full-screen state is shared by all tests, so it is reset here to start windowed.
  full_screen_state = {};
  const FrontEnd window = window_front_end();
  for (const Mode& step : expected) {
    window.step_full_screen();
    // Stands in for the window thread acting on the request before the next press, as the comment
    // above says.
    if (full_screen_state.fullscreen_request != -1) {
      full_screen_state.fullscreen_mode = full_screen_state.fullscreen_request;
      full_screen_state.fullscreen_request = -1;
    }
    EXPECT_EQ(full_screen_state.fullscreen_mode, step.mode);
    EXPECT_EQ(full_screen_state.fullscreen_smooth, step.smooth);
  }
}

// Presses faster than the window carries them out (or while the game is
// stopped) end where the count of presses says: a cycle that comes back to
// the mode in force leaves no request behind.
TEST(FullScreenStep, PressesBeforeTheWindowActsEndWhereTheirCountSays) {
  // Indexed by the number of presses; entry 0 is never read because the loop starts at one press.
  // Five presses come back to the window, 0.
  const int32_t mode_after[] = {0, 1, 1, 2, 2, 0, 1, 1, 2, 2, 0, 1};
  for (int32_t presses = 1; presses < int32_t(std::size(mode_after)); ++presses) {
    SCOPED_TRACE(presses);
    FullScreenState state;
    for (int32_t press = 0; press < presses; ++press) step_full_screen_request(state);
    // Carries out whatever request is left, as the window would on its next turn.
    if (state.fullscreen_request != -1) state.fullscreen_mode = state.fullscreen_request;
    EXPECT_EQ(state.fullscreen_mode, mode_after[presses]);
  }
}

// A press while a request is pending steps on from the request, 1 with smoothing to 2 without, and
// leaves the mode in force untouched.
TEST(FullScreenStep, AStepWhileARequestWaitsStepsFromTheRequest) {
  FullScreenState state;
  state.fullscreen_request = 1;
  state.fullscreen_smooth = 1;
  step_full_screen_request(state);
  EXPECT_EQ(state.fullscreen_request, 2);
  EXPECT_EQ(state.fullscreen_smooth, 0);
  EXPECT_EQ(state.fullscreen_mode, 0) << "the window carries the request out, not the step";
}

}  // namespace
