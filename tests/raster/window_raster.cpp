// window_raster: the introduction's first screen as the window draws it at
// scale 1, as a binary PPM (P6) on standard output, for comparing the page's
// canvas with. The real episode runs on the real clock with a front end that
// only waits for the game's first wait for the player; the frame shown then
// goes through the raster the window draws with.
//
// Usage: window_raster [--blink-phase 0|1]
//   --blink-phase  draw the frame in that blink phase (the cursor shows in
//                  phase 1) instead of the phase it was made in
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/front_end.h"
#include "display/text_raster.h"
#include "platform/platform.h"
#include "runtime/lifecycle.h"
#include "story/story.h"

namespace {

std::atomic<uint32_t> waits_told{0};
int forced_phase = -1;

void on_input_wanted(InputWait) {
  waits_told.fetch_add(1);
  platform_wake_waiters(waits_told);
}

MessageBoxResult refuse_box(const std::string& text, const std::string& caption, MessageBoxStyle) {
  std::fprintf(stderr, "window_raster: a message box came first: %s: %s\n", caption.c_str(), text.c_str());
  platform_exit_process(EXIT_CODE_RUNTIME_ERROR);
}

void write_ppm(const TextRaster& raster) {
  std::string out = "P6\n" + std::to_string(raster.width) + " " + std::to_string(raster.height) + "\n255\n";
  for (const uint32_t pixel : raster.pixels) {
    out += char(uint8_t(pixel >> 16));
    out += char(uint8_t(pixel >> 8));
    out += char(uint8_t(pixel));
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void run_until_first_wait() {
  while (waits_told.load() == 0) platform_wait_until_changed(waits_told, 0);
  const Frame* shown = take_newest_frame();
  if (shown == nullptr) platform_exit_with_line(EXIT_CODE_RUNTIME_ERROR, "window_raster: no frame at the first wait");
  Frame frame = *shown;
  if (forced_phase >= 0) frame.blink_phase = forced_phase;
  TextRaster raster;
  draw_whole_frame(raster, frame);
  write_ppm(raster);
  platform_exit_process(EXIT_CODE_OK);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blink-phase") == 0 && i + 1 < argc) {
      forced_phase = std::atoi(argv[++i]) != 0 ? 1 : 0;
    } else {
      std::fprintf(stderr, "usage: window_raster [--blink-phase 0|1]\n");
      return EXIT_CODE_USAGE;
    }
  }
  FrontEnd raster_only;
  raster_only.open = [](int, char**) {};
  raster_only.run = run_until_first_wait;
  raster_only.message_box = refuse_box;
  raster_only.input_wanted = on_input_wanted;
  raster_only.open(argc, argv);
  start_runtime(1, argv, run_story, raster_only);
  raster_only.run();
}
