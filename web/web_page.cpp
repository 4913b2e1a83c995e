// The page's calls into the game, on the browser's thread: its key events,
// the on-screen keyboard's text, the buttons, the dialog's answer, the
// transcript. The page script (web/page/nightledger.js) makes them.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/front_end.h"
#include "core/message_box.h"
#include "web/web_internal.h"
#include "web/web_keys.h"

namespace {

constexpr int32_t ENTER = 13;
std::atomic<uint32_t> held_state_keys{0};  // bits 1 << StateKey
std::atomic<uint32_t> locks{0};

}  // namespace

bool web_state_key_down(StateKey key) { return ((held_state_keys.load() >> key) & 1) != 0; }
uint32_t web_locks_on() { return locks.load(); }

extern "C" {

// A key event: `down` 1 for keydown (and its repeats), 0 for keyup;
// `lock_bits` which locks are on (bits 1 << StateKey). 1 when the game reads the key (the
// page then keeps the browser from acting on it).
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, const char* code, int down, int lock_bits) {
  if (uint32_t(lock_bits) != locks.load()) {
    locks.store(uint32_t(lock_bits));
    on_lock_change();
  }
  const int32_t runtime_code = web_key_code(key, code);
  if (runtime_code == 0) return 0;
  if (const std::optional<StateKey> state = web_state_key(runtime_code)) {
    const uint32_t bit = 1u << *state;
    if (down) held_state_keys.fetch_or(bit);
    else held_state_keys.fetch_and(~bit);
  }
  if (down) key_down(runtime_code);
  else key_up(runtime_code);
  return 1;
}

// Text from the on-screen keyboard's input: each character a key stroke,
// a line end Enter.
EMSCRIPTEN_KEEPALIVE void web_type_text(const char* text) {
  for (const char* at = text; *at != 0; ++at) {
    const char character = *at;
    const int32_t code = character == '\n' || character == '\r' ? ENTER : int32_t(uint8_t(character));
    if (code != ENTER && code < 32) continue;
    key_stroke(code, 0);
  }
}

// The page gained (1) or lost (0) the keyboard: keys let go elsewhere are
// let go here.
EMSCRIPTEN_KEEPALIVE void web_focus(int focused) {
  if (!focused) held_state_keys.store(0);
  on_focus_change(focused != 0);
}

EMSCRIPTEN_KEEPALIVE void web_time_left() { web_ask_time_left(); }
EMSCRIPTEN_KEEPALIVE void web_again() { web_ask_again(); }
EMSCRIPTEN_KEEPALIVE void web_box_answer(int result) { web_answer_box(result); }
EMSCRIPTEN_KEEPALIVE void web_blit_done() { web_pixels_taken(); }

// The transcript as written so far (the page frees it), or null.
EMSCRIPTEN_KEEPALIVE char* web_transcript(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  std::string text;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return strdup(text.c_str());
}

#ifdef NIGHTLEDGER_WEB_TEST_SITE
// The test site only: a message box of `style` asked from a thread of its
// own, as a run-time error asks one; its answer lands in the page's
// data-box-answer. Play has no box to answer by keyboard otherwise.
EMSCRIPTEN_KEEPALIVE void web_test_box(int style) {
  std::thread([style] {
    const MessageBoxResult answer = show_message_box("Line: 1 (in main module)\nIllegal function call\nContinue?",
                                                     "Unhandled Error #5", MessageBoxStyle(style));
    MAIN_THREAD_ASYNC_EM_ASM({ document.body.dataset.boxAnswer = String($0); }, int(answer));
  }).detach();
}
#endif

}  // extern "C"
