#include "speech/speech.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "display/heard_turn.h"
#include "platform/platform.h"
#include "speech/speech_internal.h"
#include "speech/speech_message.h"

namespace {

// Between attempts to open a connection again while the server is away.
constexpr uint32_t FIRST_RETRY_MS = 1000;
constexpr uint32_t LONGEST_RETRY_MS = 60000;

// The first connection: start_speech waits for it, for a while.
enum StartState : uint32_t { START_PENDING, START_CONNECTED, START_FAILED, START_NOT_AWAITED };

// Messages to say, handed to the speech thread whole.
struct SpeechBatch {
  std::vector<std::string> messages;
  bool is_reply = false;    // said again on F4
  uint32_t stops_seen = 0;  // a stop after the hand-over drops it unsaid
};

// Written by any thread, read by the speech thread (which takes `newest`).
std::atomic<bool> speech_on{false};
std::atomic<uint32_t> wake_word{0};
std::atomic<uint32_t> stops{0};
std::atomic<uint32_t> repeats{0};
std::atomic<SpeechBatch*> newest{nullptr};
std::atomic<uint32_t> start_state{START_PENDING};
// Written by the speech thread after each look at the hand-over.
std::atomic<uint32_t> served{0};
// Written by the speech thread before start_state turns START_FAILED.
std::string start_error;

// The speech thread's own.
struct SpeechLine {
  SpeechCalls calls;
  bool autospawn = false;
  bool late_line = false;
  SpeechConnection* connection = nullptr;
  uint64_t retry_at_ms = 0;
  uint32_t retry_ms = FIRST_RETRY_MS;
  uint32_t stops_served = 0;
  uint32_t repeats_served = 0;
  std::vector<std::string> last_reply;
  ThresholdWatch watch;
};
SpeechLine line;

// The story thread's own: the page as said at the last wait.
struct StorySide {
  HeardTurn turn;
  FrontEnd shown;
};
StorySide story;

void wake_speech_thread() {
  wake_word.fetch_add(1);
  platform_wake_waiters(wake_word);
}

void hand_over(std::unique_ptr<SpeechBatch> batch) {
  batch->stops_seen = stops.load();
  // The newest wins: one not taken yet would be stale by the time it is said.
  delete newest.exchange(batch.release());
  wake_speech_thread();
}

// ---- The speech thread ---------------------------------------------------------

std::string no_server_line(const std::string& error) {
  const std::string reason = error.substr(0, error.find('\n'));
  return "nightledger: --speak: no speech server answers (" + reason + "); playing on without speech";
}

bool open_connection(std::string& error) {
  line.connection = line.calls.open(line.autospawn, error);
  if (line.connection != nullptr) line.retry_ms = FIRST_RETRY_MS;
  return line.connection != nullptr;
}

void drop_connection() {
  if (line.connection != nullptr) line.calls.close(line.connection);
  line.connection = nullptr;
}

// A connection to speak on: the one open, or a new one when the back-off
// allows; each failed attempt doubles the back-off.
bool connected() {
  if (line.connection != nullptr) return true;
  const uint64_t now = platform_clock_ms();
  if (now < line.retry_at_ms) return false;
  std::string error;
  if (open_connection(error)) return true;
  line.retry_at_ms = now + line.retry_ms;
  line.retry_ms = std::min(line.retry_ms * 2, LONGEST_RETRY_MS);
  return false;
}

// A message on the connection; when the server died, once more on a new
// one (a server started again, or spawned anew, answers at once).
void say(const std::string& message) {
  for (int attempt = 0; attempt < 2 && connected(); ++attempt) {
    if (line.calls.say(line.connection, message.c_str()) >= 0) return;
    drop_connection();
  }
}

void cancel_speech() {
  if (line.connection != nullptr && line.calls.cancel(line.connection) < 0) drop_connection();
}

// The stops, the repeat and the newest batch handed over since the last
// look: what is spoken is cut, then the newest is said.
void serve_hand_over() {
  const uint32_t stops_now = stops.load();
  const uint32_t repeats_now = repeats.load();
  const std::unique_ptr<SpeechBatch> batch(newest.exchange(nullptr));
  const bool stopped = stops_now != line.stops_served;
  const bool repeat = repeats_now != line.repeats_served;
  line.stops_served = stops_now;
  line.repeats_served = repeats_now;
  // A key pressed after the batch came stops it before a word is said.
  const bool fresh = batch != nullptr && batch->stops_seen == stops_now;
  if (fresh && batch->is_reply) line.last_reply = batch->messages;
  if (!stopped && !fresh && !repeat) return;
  cancel_speech();
  const std::vector<std::string>& messages = fresh ? batch->messages : line.last_reply;
  if (fresh || repeat)
    for (const std::string& message : messages) say(message);
}

// The time left, when it has passed a threshold since the last look, is
// said after what is spoken. Returns the wait until the next one.
uint32_t say_threshold_passed() {
  if (const std::optional<std::string> passed = passed_threshold_line(line.watch)) say(*passed);
  return wait_ms_to_next_threshold();
}

void connect_first() {
  std::string error;
  if (open_connection(error)) {
    start_state.store(START_CONNECTED);
  } else {
    line.retry_at_ms = platform_clock_ms() + line.retry_ms;
    start_error = no_server_line(error);
    uint32_t pending = START_PENDING;
    // start_speech has stopped waiting: the line is this thread's to write.
    if (!start_state.compare_exchange_strong(pending, START_FAILED) && line.late_line) {
      const std::string text = start_error + "\n";
      [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    }
  }
  platform_wake_waiters(start_state);
}

[[noreturn]] void run_speech_thread() {
  platform_name_this_thread("speech");
  connect_first();
  for (;;) {
    const uint32_t mark = wake_word.load();
    serve_hand_over();
    const uint32_t wait_ms = say_threshold_passed();
    served.fetch_add(1);
    platform_wait_while_equal(wake_word, mark, wait_ms);
  }
}

// ---- The story thread -----------------------------------------------------------

// A wait of the game: the lines new on the page, with the time limit and
// the keys at the first command line (before its prompt, as plain mode).
void say_wait(InputWait wait) {
  std::vector<std::string> lines = display_page_lines(story.turn, wait);
  add_time_limit_line(story.turn, wait, lines, HEARD_KEYS_HINT);
  hand_over_reply(lines);
  if (story.shown.input_wanted != nullptr) story.shown.input_wanted(wait);
}

// The page shows the line typed: not said back.
void note_line_taken(std::string_view typed) {
  plain_text_note_typed(story.turn.text, typed);
  if (story.shown.line_taken != nullptr) story.shown.line_taken(typed);
}

MessageBoxResult say_message_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  hand_over_message(box_message(text, caption, style));
  if (story.shown.message_box == nullptr) return MESSAGE_BOX_FAILED;
  return story.shown.message_box(text, caption, style);
}

}  // namespace

void hand_over_reply(const std::vector<std::string>& lines) {
  auto batch = std::make_unique<SpeechBatch>();
  batch->messages = speech_messages(lines);
  batch->is_reply = true;
  if (!batch->messages.empty()) hand_over(std::move(batch));
}

void hand_over_message(const std::string& message) {
  auto batch = std::make_unique<SpeechBatch>();
  batch->messages.push_back(message);
  hand_over(std::move(batch));
}

std::string start_speech(const SpeechCalls& calls, uint32_t bound_ms, bool late_line) {
  line.calls = calls;
  // With an address of its own the server is the caller's to start:
  // libspeechd would try for seconds and fail.
  line.autospawn = std::getenv("SPEECHD_ADDRESS") == nullptr;
  line.late_line = late_line;
  speech_on.store(true);
  std::thread(run_speech_thread).detach();
  const uint64_t until_ms = platform_clock_ms() + bound_ms;
  for (uint64_t now = platform_clock_ms(); start_state.load() == START_PENDING && now < until_ms;
       now = platform_clock_ms())
    platform_wait_while_equal(start_state, START_PENDING, uint32_t(until_ms - now));
  uint32_t pending = START_PENDING;
  if (start_state.compare_exchange_strong(pending, START_NOT_AWAITED)) return {};
  return pending == START_FAILED ? start_error : std::string();
}

FrontEnd speaking_front_end(FrontEnd shown) {
  story.shown = shown;
  set_plain_text_quiet_cells(story.turn.text, countdown_cells());
  shown.input_wanted = say_wait;
  shown.line_taken = note_line_taken;
  shown.message_box = say_message_box;
  return shown;
}

bool speech_takes_key_down(int32_t code) {
  if (!speech_on.load()) return false;
  if (code == SPEECH_TIME_LEFT_KEY) {
    hand_over_message(time_asked_line());
  } else if (code == SPEECH_REPEAT_KEY) {
    repeats.fetch_add(1);
    wake_speech_thread();
  } else {
    stops.fetch_add(1);
    wake_speech_thread();
    return false;
  }
  return true;
}

uint32_t speech_hand_overs_served() { return served.load(); }

bool speech_takes_key_up(int32_t code) {
  return speech_on.load() && (code == SPEECH_TIME_LEFT_KEY || code == SPEECH_REPEAT_KEY);
}
