// The page as a front end. Two threads of its own:
//   - the browser's thread owns the page (its DOM, its events: keys, the
//     buttons, the dialog) and never waits for a game thread: files (the
//     transcript) live on it, and a worker that writes one waits for it;
//   - the web thread (a worker, like plain mode's thread) takes the frames
//     and rasterises them, works out at each wait the lines plain mode would
//     write, says the time left at its thresholds and shows message boxes,
//     handing the page its work through the browser thread's queue.
// Other threads reach the web thread through atomic words and one wake-up
// word it sleeps on (a futex: no wake-up while nothing happens).
#include "web/web.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/box_mailbox.h"
#include "display/heard_turn.h"
#include "display/text_raster.h"
#include "display/transcript.h"
#include "platform/platform.h"
#include "web/web_internal.h"

namespace {

constexpr uint32_t NO_ANSWER = 0;  // box answers are stored as result + 2

std::atomic<uint32_t> wake_word{0};
std::atomic<uint32_t> waits_told{0};
std::atomic<int32_t> last_wait_kind{INPUT_WAIT_KEY};
std::atomic<bool> frame_waiting{false};
std::atomic<bool> time_asked{false};
std::atomic<bool> again_asked{false};
std::atomic<uint32_t> blit_busy{0};
// The web thread has pixels for the page once it takes the last ones: only
// then does the page's "taken" wake it (the countdown draws 30 times a second).
std::atomic<bool> pixels_waiting{false};
std::atomic<uint32_t> box_answer{NO_ANSWER};
// The line the player typed at the last command line (the story thread to
// the web thread), so it is not read back.
std::atomic<std::string*> typed_slot{nullptr};
BoxMailbox mailbox;
thread_local bool on_web_thread = false;

// Web thread only.
struct WebView {
  HeardTurn heard;
  uint32_t waits_written = 0;
  InputWait wait = INPUT_WAIT_KEY;
  std::vector<std::string> last_reply;
  TextRaster raster;
  PixelArea dirty;
  std::vector<uint8_t> rgba;  // the raster as the page's ImageData wants it
};
WebView view;

void wake_web_thread() {
  wake_word.fetch_add(1);
  platform_wake_waiters(wake_word);
}

// ---- To the page ------------------------------------------------------------

// Lines for the live region; `wait` is the wait they open (-1 for none).
void hear(const std::vector<std::string>& lines, int wait) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  char* copy = strdup(joined.c_str());
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        Module.nlHear(UTF8ToString($0), $1, $2);
        _free($0);
      },
      copy, int(lines.size()), wait);
}

void widen(PixelArea& area, const PixelArea& more) {
  if (more.first < 0) return;
  if (area.first < 0) {
    area = more;
    return;
  }
  area = {std::min(area.first, more.first), std::max(area.last, more.last), std::min(area.left, more.left),
          std::max(area.right, more.right)};
}

// The pixels drawn anew to the page, once it has taken the last ones.
void flush_pixels() {
  if (view.dirty.first < 0) return;
  // Said before the look at blit_busy, so a page that clears it after the
  // look sees it.
  pixels_waiting.store(true);
  if (blit_busy.load() != 0) return;
  pixels_waiting.store(false);
  const TextRaster& raster = view.raster;
  view.rgba.resize(size_t(raster.width) * size_t(raster.height) * 4);
  const PixelArea area = view.dirty;
  for (int32_t y = area.first; y <= area.last && y < raster.height; ++y)
    for (int32_t x = area.left; x <= area.right && x < raster.width; ++x) {
      const uint32_t argb = raster.pixels[size_t(y) * size_t(raster.width) + size_t(x)];
      uint8_t* out = &view.rgba[(size_t(y) * size_t(raster.width) + size_t(x)) * 4];
      out[0] = uint8_t(argb >> 16), out[1] = uint8_t(argb >> 8), out[2] = uint8_t(argb), out[3] = 255;
    }
  view.dirty = {};
  blit_busy.store(1);
  MAIN_THREAD_ASYNC_EM_ASM({ Module.nlBlit(HEAPU8, $0, $1, $2, $3, $4, $5, $6); }, view.rgba.data(), raster.width,
                           raster.height, area.left, area.first, area.right, area.last);
}

void draw(const Frame& frame) {
  widen(view.dirty, draw_frame(view.raster, frame));
  flush_pixels();
}

void draw_newest_frame() {
  frame_waiting.store(false);
  if (const Frame* frame = take_newest_frame()) draw(*frame);
}

// ---- What plain mode would write ---------------------------------------------

void take_typed_line() {
  if (std::string* typed = typed_slot.exchange(nullptr)) {
    plain_text_note_typed(view.heard.text, *typed);
    delete typed;
  }
}

// The page as the game left it for this wait: drawn, and its new lines
// said. The first command line says the time limit before its prompt.
void say_page() {
  frame_waiting.store(false);
  std::vector<std::string> lines;
  if (const Frame* frame = take_page_lines(view.heard, view.wait, lines)) draw(*frame);
  if (const std::optional<std::string> told = add_time_limit_line(view.heard, view.wait, lines, HEARD_KEYS_HINT))
    transcript_note_shown_before_prompt(*told);
  hear(lines, view.wait);
  view.last_reply = std::move(lines);
}

void say_time_left() {
  const std::string line = time_asked_line();
  transcript_note_shown(line);
  hear({line}, -1);
}

void say_threshold_passed() {
  const std::optional<std::string> line = passed_threshold_line(view.heard.watch);
  if (!line) return;
  transcript_note_shown(*line);
  hear({*line}, -1);
}

// ---- Message boxes ---------------------------------------------------------------

MessageBoxResult show_page_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  std::string labels, results;
  for (const MessageBoxButton& button : message_box_buttons(style)) {
    labels += (labels.empty() ? "" : "\n") + std::string(button.label);
    results += (results.empty() ? "" : " ") + std::to_string(int(button.result));
  }
  box_answer.store(NO_ANSWER);
  char* texts[] = {strdup(text.c_str()), strdup(caption.c_str()), strdup(labels.c_str()), strdup(results.c_str())};
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        Module.nlBox(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2), UTF8ToString($3));
        _free($0);
        _free($1);
        _free($2);
        _free($3);
      },
      texts[0], texts[1], texts[2], texts[3]);
  uint32_t answer = NO_ANSWER;
  while ((answer = box_answer.load()) == NO_ANSWER) platform_wait_until_changed(box_answer, NO_ANSWER);
  return MessageBoxResult(int32_t(answer) - 2);
}

MessageBoxResult show_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  if (on_web_thread) return show_page_box(text, caption, style);
  // The browser's thread cannot wait for an answer: nothing on it asks.
  if (emscripten_is_main_browser_thread()) return MESSAGE_BOX_FAILED;
  return ask_through_mailbox(mailbox, text, caption, style, wake_web_thread);
}

// ---- The web thread -----------------------------------------------------------------

// Sleeps until woken, or until the next threshold of the time left.
void sleep_for_work(uint32_t seen) { platform_wait_while_equal(wake_word, seen, wait_ms_to_next_threshold()); }

[[noreturn]] void run_web_thread() {
  platform_name_this_thread("web");
  on_web_thread = true;
  set_plain_text_quiet_cells(view.heard.text, countdown_cells());
  // The time left is looked at as plain mode looks at it: at each wait, and
  // when the sleep until the next threshold ran out; never for a frame.
  bool look_at_time = false;
  for (;;) {
    const uint32_t seen = wake_word.load();
    serve_mailbox(mailbox, show_page_box);
    // The line typed is handed over before the wait after it is told: read
    // after the count, it is never missed for that wait.
    const uint32_t told = waits_told.load();
    take_typed_line();
    if (told != view.waits_written) {
      view.waits_written = told;
      view.wait = InputWait(last_wait_kind.load());
      say_page();
      look_at_time = true;
    } else if (frame_waiting.load()) {
      draw_newest_frame();
    }
    if (time_asked.exchange(false)) say_time_left();
    if (again_asked.exchange(false)) hear(view.last_reply, -1);
    if (look_at_time) say_threshold_passed();
    flush_pixels();
    sleep_for_work(seen);
    look_at_time = wake_word.load() == seen;
  }
}

// ---- The record ----------------------------------------------------------------------

[[noreturn]] void run_page() {
  std::thread(run_web_thread).detach();
  // The browser's thread goes back to the page's events; the game's threads
  // and the web thread run on.
  emscripten_exit_with_live_runtime();
  std::abort();
}

void on_frame_ready() {
  if (!frame_waiting.exchange(true)) wake_web_thread();
}

void on_line_taken(std::string_view typed) {
  delete typed_slot.exchange(new std::string(typed));
  wake_web_thread();
}

void on_input_wanted(InputWait wait) {
  last_wait_kind.store(wait);
  waits_told.fetch_add(1);
  wake_web_thread();
}

void on_title_changed() {
  char* title = strdup(game_title().c_str());
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        Module.nlTitle(UTF8ToString($0));
        _free($0);
      },
      title);
}

void on_step_full_screen() {
  MAIN_THREAD_ASYNC_EM_ASM({ Module.nlToggleFullScreen(); });
}

}  // namespace

// ---- Calls from the page (browser's thread) -----------------------------------

void web_ask_time_left() {
  time_asked.store(true);
  wake_web_thread();
}

void web_ask_again() {
  again_asked.store(true);
  wake_web_thread();
}

void web_answer_box(int32_t result) {
  box_answer.store(uint32_t(result + 2));
  platform_wake_waiters(box_answer);
}

void web_pixels_taken() {
  blit_busy.store(0);
  if (pixels_waiting.exchange(false)) wake_web_thread();
}

FrontEnd web_front_end() {
  FrontEnd web;
  web.open = [](int, char**) {};
  web.run = run_page;
  web.frame_ready = on_frame_ready;
  web.message_box = show_box;
  web.title_changed = on_title_changed;
  web.step_full_screen = on_step_full_screen;
  web.key_down = web_state_key_down;
  web.locks_on = web_locks_on;
  web.input_wanted = on_input_wanted;
  web.line_taken = on_line_taken;
  return web;
}
