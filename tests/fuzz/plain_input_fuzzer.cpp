// Plain mode's input: arbitrary bytes as what the player types into --plain,
// cut into lines by the plain front end's reader, each line handed to the
// game as the plain thread does: at a key wait it is the key (Enter), at the
// command line its letters and spaces are typed and Enter is sent, a "?" there
// asks for the time left. The episode runs on this thread and the manual
// clock: the story's sleeps and waits are where the main loop builds the
// frame asked for and the plain thread types more of a long line, as their
// threads would. The input's first byte sets the game up and is not typed:
// its lowest bit plays the opening's two screens (otherwise the turns begin
// at once, as after them, so most inputs are spent on the turns); the other
// seven, v, leave v*v/8 seconds of the time limit when the turns begin, as
// for a player who spent the rest (0: the whole limit), so that the time
// running out and its warnings are within an input's reach.
//
// Checked: no crash and no sanitizer report; no hang (game time never runs
// a minute without the game waiting for the player, a key typed or a key
// event read); every line written is UTF-8 text without a control byte; no
// message box; the transcript (kept in memory) holds only such lines, after
// its header. When the lines are used up (or the next would pass the
// typing budget), the game still answers: back at the command line its page
// describes the room, and LOOK shows the room's exits. A line that ended the
// game before (QUIT, an ending, the time running out) must have shown its
// closing prompt. After LOOK the transcript has "> LOOK" and then the exits.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "console/text_screen_internal.h"
#include "core/errors.h"
#include "core/front_end.h"
#include "core/runtime_state.h"
#include "display/frame_builder.h"
#include "display/plain_text.h"
#include "display/transcript.h"
#include "input/command_line.h"
#include "input/key_intake.h"
#include "input/key_intake_internal.h"
#include "input/typed_line.h"
#include "plain/plain_input.h"
#include "plain/plain_turn.h"
#include "story/story.h"
#include "story/story_data.h"
#include "story/story_internal.h"
#include "strings/string_value.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_platform.h"
#include "tests/support/runtime_clock.h"

namespace {

constexpr int32_t ENTER = 13;
// Game time without a wait told or a key typed that counts as a hang.
constexpr uint64_t HANG_MS = 60000;
// Letters the command line may echo while an input's lines are typed. Each
// key event costs a pass that echoes the whole line so far, so a line of n
// keys (two events each) echoes about n * (n + 1) letters: the cost grows
// with the square of a line's length. A line of 3,900 letters took 23 s
// under the sanitizers (and four minutes of the game's countdown); with the
// keys alone counted (600 an input), the grown corpus's long lines kept
// plain_input near a hundred inputs a second. This budget takes one line of
// 90 letters, or many short ones.
constexpr size_t MAX_ECHOED_LETTERS = 8192;
// Key waits answered on the way back to the command line before it must come.
constexpr int MAX_KEYS_TO_COMMAND_LINE = 8;
// Where the manual clock stands when each input starts.
constexpr uint64_t START_CLOCK_MS = 1000000;

const std::string CLOSING_PROMPT = "Press any key to continue";
const std::string TRANSCRIPT_HEADER = "Transcript of a fuzz input";

// The story leaves the thread: the game asked to stop (its closing prompt
// was answered).
struct StoryStopped {};

enum Phase { FEEDING, TO_COMMAND_LINE, AFTER_LOOK, CHECKED };

// What the plain thread keeps, and where the check at the end stands.
struct PlainSide {
  PlainTurn turn;
  Phase phase = FEEDING;
  int keys_to_command_line = 0;
  int32_t room = 0;
  bool closing_prompt_seen = false;
  std::vector<std::string> written;  // every line written
  const Frame* shown = nullptr;      // the frame shown at the last wait
  size_t written_at_last_wait = 0;   // where the lines of this wait begin
  uint64_t progress_ms = 0;          // the clock at the last wait told, key typed or key event read
  uint32_t events_read = 0;          // the key event queue's read index then
  size_t echo_left = MAX_ECHOED_LETTERS;
};
PlainSide side;

void write_line(std::string line) {
  FUZZ_CHECK(is_utf8_text(line), "a line written is not UTF-8 text: " + fuzz_quote(line));
  side.written.push_back(std::move(line));
}

// What the game shows as text, as plain mode writes a row of it.
std::string as_written(std::string_view text) {
  std::vector<CellWord> cells;
  for (char c : text) cells.push_back(CellWord(static_cast<uint8_t>(c)));
  return plain_text_row(cells.data(), int32_t(cells.size()));
}

bool written_since_last_wait(const std::string& wanted) {
  for (size_t i = side.written_at_last_wait; i < side.written.size(); ++i)
    if (side.written[i].find(wanted) != std::string::npos) return true;
  return false;
}

std::string lines_of_this_wait() {
  std::string lines;
  for (size_t i = side.written_at_last_wait; i < side.written.size(); ++i) lines += side.written[i] + "\n";
  return lines;
}

// ---- The transcript, in a memory file made anew for every input ---------------

int transcript_file() {
  static const int file = memfd_create("transcript", MFD_CLOEXEC);
  return file;
}

void open_input_transcript() {
  FUZZ_CHECK(transcript_file() >= 0 && ftruncate(transcript_file(), 0) == 0, "no memory file for the transcript");
  FUZZ_CHECK(
      open_transcript("/proc/self/fd/" + std::to_string(transcript_file()), TRANSCRIPT_HEADER, countdown_cells()),
      "the transcript did not open");
}

std::vector<std::string> transcript_lines() {
  finish_transcript();
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = pread(transcript_file(), chunk, sizeof chunk, off_t(text.size()))) > 0;)
    text.append(chunk, size_t(got));
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    FUZZ_CHECK(end != std::string::npos, "the transcript's last line has no line end");
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void check_transcript() {
  const std::vector<std::string> lines = transcript_lines();
  FUZZ_CHECK(!lines.empty() && lines[0] == TRANSCRIPT_HEADER, "the transcript does not start with its header");
  for (const std::string& line : lines)
    FUZZ_CHECK(is_utf8_text(line), "a transcript line is not UTF-8 text: " + fuzz_quote(line));
  if (side.phase != CHECKED) return;
  const auto look = std::find(lines.rbegin(), lines.rend(), as_written(std::string(COMMAND_PROMPT) + "LOOK"));
  FUZZ_CHECK(look != lines.rend(), "the transcript has no LOOK after its prompt");
  const std::string exits = as_written(ROOMS[side.room].exit_text);
  FUZZ_CHECK(
      std::any_of(lines.rbegin(), look, [&](const std::string& line) { return line.find(exits) != std::string::npos; }),
      "the transcript does not show the exits after LOOK");
}

// ---- The plain thread's part ------------------------------------------------------

// The frame shown at the last wait, as rows of text.
std::vector<std::string> rows_shown() {
  std::vector<std::string> rows;
  if (side.shown == nullptr) return rows;
  const Frame& slot = *side.shown;
  for (int32_t row = 0; row < slot.rows; ++row)
    rows.push_back(plain_text_row(slot.cells.data() + size_t(row) * size_t(slot.columns), slot.columns));
  return rows;
}

void write_page(InputWait wait) {
  std::vector<std::string> lines;
  const Frame* frame = take_page_lines(side.turn.heard, wait, lines);
  if (frame == nullptr) return;
  FUZZ_CHECK(size_t(frame->rows) * size_t(frame->columns) <= frame->cells.size(), "a frame larger than its cells");
  for (std::string& line : lines) write_line(std::move(line));
  side.shown = frame;
  // Plain mode says every key wait the same way, so the closing prompt is
  // known by the page's bottom row, not by a line written.
  const std::vector<std::string> rows = rows_shown();
  if (wait == INPUT_WAIT_KEY && !rows.empty() && rows.back() == CLOSING_PROMPT) side.closing_prompt_seen = true;
}

// A line handed to the wait is progress.
void hand_over(InputWait wait, std::string_view line) {
  answer_wait(side.turn, wait, line);
  side.progress_ms = platform_clock_ms();
}

// Every line also as the answer to a message box (plain mode's prompt for a
// run-time error, which the game itself never raises): a button's word or
// first letter in any case, or nothing for the default; and the line as a
// box's text and caption makes a prompt of text lines.
void check_as_box_answer(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  const std::string answer =
      first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t") - first + 1);
  std::string upper = answer;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const std::optional<MessageBoxResult> ok = box_answer(line, MESSAGE_BOX_OK);
  const std::optional<MessageBoxResult> yes_no = box_answer(line, MESSAGE_BOX_YES_NO_SYSTEM_MODAL);
  const bool ok_word = upper.empty() || upper == "OK" || upper == "O";
  FUZZ_CHECK(ok_word ? ok == MESSAGE_BOX_RESULT_OK : !ok.has_value(), "OK box answered by " + fuzz_quote(line));
  if (upper.empty() || upper == "YES" || upper == "Y")
    FUZZ_CHECK(yes_no == MESSAGE_BOX_RESULT_YES, "Yes/No box: " + fuzz_quote(line) + " is not Yes");
  else if (upper == "NO" || upper == "N")
    FUZZ_CHECK(yes_no == MESSAGE_BOX_RESULT_NO, "Yes/No box: " + fuzz_quote(line) + " is not No");
  else FUZZ_CHECK(!yes_no.has_value(), "Yes/No box answered by " + fuzz_quote(line));
  for (const std::string& prompt : box_prompt_lines(line + "\n" + line, line, MESSAGE_BOX_YES_NO_SYSTEM_MODAL))
    FUZZ_CHECK(is_utf8_text(prompt), "a box prompt line: " + fuzz_quote(prompt));
}

// A line of the input for this wait, as the plain thread serves it; false
// when the input has no line left.
bool serve_input_line(InputWait wait) {
  while (std::optional<std::string> line = next_input_line(side.turn.reader)) {
    check_as_box_answer(*line);
    if (plain_command(*line) == PLAIN_COMMAND_TIME) {
      write_line(answer_time_asked());
      continue;
    }
    if (plain_command(*line) != PLAIN_COMMAND_NONE) continue;
    if (wait == INPUT_WAIT_LINE) {
      // The input ends where its typing would pass the budget.
      const size_t keys = keys_for_line(*line).size();
      const size_t echoed = keys * (keys + 1);
      if (side.echo_left < echoed) return false;
      side.echo_left -= echoed;
    }
    hand_over(wait, *line);
    return true;
  }
  return false;
}

// The check once the input is used up: LOOK, a key, QUIT.
void serve_check(InputWait wait) {
  const bool at_command_line = wait == INPUT_WAIT_LINE;
  switch (side.phase) {
    case FEEDING:
    case TO_COMMAND_LINE: {
      side.phase = TO_COMMAND_LINE;
      if (!at_command_line) {
        FUZZ_CHECK(
            ++side.keys_to_command_line <= MAX_KEYS_TO_COMMAND_LINE,
            "no command line after " + std::to_string(MAX_KEYS_TO_COMMAND_LINE) + " keys:\n" + lines_of_this_wait());
        key_stroke(ENTER, 0);
        return;
      }
      // Plain mode writes only rows that changed since the last command
      // line, so the description is looked for on the page.
      side.room = story_state.room;
      const std::vector<std::string> rows = rows_shown();
      for (const std::string_view line : ROOMS[side.room].description)
        FUZZ_CHECK(std::find(rows.begin(), rows.end(), as_written(line)) != rows.end(),
                   "the turn does not describe the room with " + fuzz_quote(as_written(line)));
      side.phase = AFTER_LOOK;
      hand_over(INPUT_WAIT_LINE, "look");
      return;
    }
    case AFTER_LOOK: {
      const std::string exits = as_written(ROOMS[side.room].exit_text);
      FUZZ_CHECK(!at_command_line && written_since_last_wait(exits),
                 "LOOK did not show the exits " + fuzz_quote(exits) + ":\n" + lines_of_this_wait());
      // Checked: the story leaves the thread between statements, with no
      // routine's variable alive (the command line has returned).
      side.phase = CHECKED;
      throw StoryStopped{};
    }
    case CHECKED: return;
  }
}

// The game waits for the player, its page in the newest frame.
void on_input_wanted(InputWait wait) {
  side.progress_ms = platform_clock_ms();
  side.written_at_last_wait = side.written.size();
  write_page(wait);
  if (const std::optional<std::string> line = passed_threshold_line(side.turn)) write_line(*line);
  // The game ended (on a line of the input, or the time ran out, even
  // during the check): its closing prompt takes a key.
  if (side.closing_prompt_seen) {
    key_stroke(ENTER, 0);
    return;
  }
  if (side.phase == FEEDING && serve_input_line(wait)) return;
  serve_check(wait);
}

// The story sleeps or waits: the main loop builds the frame asked for (the
// story types the rest of a long line itself); a stop takes the story off
// the thread.
void on_story_sleep() {
  if (runtime_state.stop_requested.load()) throw StoryStopped{};
  if (runtime_state.main_loop_due.load()) {
    runtime_state.main_loop_due.store(0);
    if (auto_display.load() != 0) build_frame();
  }
  // The game taking a key is progress too: a long line takes a while.
  const uint32_t events_read = key_event_queue.read_index.load();
  if (events_read != side.events_read) {
    side.events_read = events_read;
    side.progress_ms = platform_clock_ms();
  }
  FUZZ_CHECK(platform_clock_ms() - side.progress_ms <= HANG_MS,
             "a minute of game time without a wait or a key; last lines:\n" + lines_of_this_wait());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime as at start-up, the plain side as when plain mode opens.
  reset_story_side(START_CLOCK_MS);
  runtime_state.stop_requested = 0;
  runtime_state.exit_requested = 0;
  runtime_state.close_requested = 0;
  runtime_state.event_pending = 0;
  runtime_state.parked_threads = 0;
  runtime_state.main_loop_due = 0;
  auto_display = 1;
  end_countdown();
  side = PlainSide{};
  side.progress_ms = platform_clock_ms();
  set_plain_text_quiet_cells(side.turn.heard.text, countdown_cells());
  front_end.input_wanted = on_input_wanted;
  fake_platform_on_sleep(on_story_sleep);

  const uint8_t setup = size > 0 ? data[0] : 0;
  const bool opening = (setup & 1) != 0;
  const int time_step = setup >> 1;
  if (size > 0) take_input_bytes(side.turn.reader, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  end_input(side.turn.reader);
  open_input_transcript();

  const uint32_t mark = temporaries_mark();
  try {
    set_up_story();
    if (opening) {
      // A key typed before the introduction shows, which it throws away.
      // Its read also makes the introduction's wait one to tell of: the
      // last input may have left the story in a key wait it had told of.
      key_stroke('x', 0);
      run_opening();
    }
    start_time_limit();
    const double left = time_step * time_step / 8.0;
    if (time_step > 0 && left < story_state.time_limit_total)
      story_state.deadline -= story_state.time_limit_total - left;
    run_turns();
  } catch (const StoryStopped&) {
  }
  release_temporaries(mark);
  fake_platform_on_sleep(nullptr);

  FUZZ_CHECK(side.phase == CHECKED || side.closing_prompt_seen, "the game stopped without its closing prompt");
  FUZZ_CHECK(!error_pending(), "a run-time error is pending");
  check_transcript();
  // What the input allocated goes with it: libFuzzer runs an input again
  // to look for leaks when its allocations and frees do not match.
  side = PlainSide{};
  return 0;
}
