// The plain thread: what is new on the page out as lines, one line in for
// each wait of the game.
//
// The game tells of each wait on the story thread (input_wanted), after it
// has put the page in the newest frame; the plain thread then writes the
// frame's new lines and hands over the next line of input (plain_turn.h,
// which the plain_input fuzz target drives the same way), and only then:
// lines that arrive early (a pipe, a file, a player typing ahead) wait in
// the reader for their turn, so neither the command line's entry drain nor
// an information screen's flush can throw one away.
// At a key wait a line is the key (Enter); at the command line its letters
// and spaces are typed and Enter is sent, as keys from the window are.
//
// Waiting costs nothing but the thresholds of the time left: the thread
// sleeps in poll() on standard input (only while a line is due) and on a
// wake-up counter (eventfd) that the story thread and message boxes poke.
//
// Other threads reach the plain thread through atomic words only: the count
// of waits told and the last wait's kind, the box mailbox, and the
// interrupt flag.
#include "plain/plain.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "core/box_mailbox.h"
#include "display/transcript.h"
#include "plain/plain_input.h"
#include "plain/plain_turn.h"
#include "platform/platform.h"

namespace {

constexpr size_t READ_CHUNK = 4096;

// Counts the waits the game told of (story thread), with the kind of the
// last; the plain thread answers them in order.
std::atomic<uint32_t> waits_told{0};
std::atomic<int32_t> last_wait_kind{INPUT_WAIT_KEY};
// Ctrl+C (SIGINT): set by the signal handler.
std::atomic<bool> interrupted{false};
// The plain thread's wake-up counter; made before any other thread runs.
int wake_fd = -1;

thread_local bool on_plain_thread = false;

// Message boxes asked for by other threads. The plain thread answers to
// the end: the mailbox is never closed.
BoxMailbox mailbox;

// Plain thread only.
struct PlainView {
  PlainTurn turn;
  uint32_t waits_written = 0;  // waits whose page was written
  uint32_t waits_served = 0;   // waits given their line
  InputWait wait = INPUT_WAIT_KEY;
  bool output_lost = false;
  bool closing = false;
  std::vector<std::string> last_reply;  // the lines of the last wait, for /again
  bool line_pending = false;            // a command line's prompt is out, its line not given yet
  bool input_is_terminal = false;
  int width = 0;  // wrap at this many columns; 0: never
};
PlainView view;

void wake_plain_thread() {
  const uint64_t one = 1;
  // A full counter still wakes the thread: the write may fail unheard.
  [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
}

void on_interrupt(int) {
  interrupted.store(true);
  wake_plain_thread();
}

// The game ends as when the window is closed, with the status that says why.
void close_game(int exit_code) {
  if (view.closing) return;
  view.closing = true;
  on_close_request(exit_code);
}

// ---- Output ------------------------------------------------------------------

void write_lines(const std::vector<std::string>& lines) {
  if (view.output_lost || lines.empty()) return;
  std::string out;
  for (const std::string& line : lines)
    for (const std::string& part : wrap_plain_line(line, view.width)) out += part + '\n';
  for (size_t done = 0; done < out.size();) {
    const ssize_t written = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Nobody reads any more (a closed pipe): the player has gone.
      view.output_lost = true;
      close_game(EXIT_CODE_OUTPUT_LOST);
      return;
    }
    done += size_t(written);
  }
}

// Lines that come while the player may be typing at a terminal (a time-left
// line, the screen the time running out shows) start on a line of their
// own, not inside what was typed.
void write_lines_apart(std::vector<std::string> lines) {
  if (view.input_is_terminal && view.line_pending && !lines.empty()) lines.insert(lines.begin(), "");
  write_lines(lines);
}

// The newest frame's new lines: the page as the game left it for this wait.
// The first command line says the time limit before its prompt.
void write_page() {
  std::vector<std::string> lines;
  take_page_lines(view.turn.heard, view.wait, lines);
  if (const std::optional<std::string> told = add_time_limit_line(view.turn.heard, view.wait, lines, PLAIN_KEYS_HINT))
    transcript_note_shown_before_prompt(*told);
  write_lines_apart(lines);
  view.last_reply = std::move(lines);
  view.line_pending = view.wait == INPUT_WAIT_LINE;
}

void write_threshold_passed() {
  if (const std::optional<std::string> line = passed_threshold_line(view.turn)) write_lines_apart({*line});
}

// A line plain mode answers itself; the wait goes on, and its last line
// (the prompt, or the key wait's) is said again. False for a game's line.
bool answer_plain_command(const std::string& line) {
  const PlainCommand command = plain_command(line);
  if (command == PLAIN_COMMAND_NONE) return false;
  std::vector<std::string> lines;
  if (command == PLAIN_COMMAND_TIME) {
    lines.push_back(answer_time_asked());
  } else {
    transcript_note_aside(line);
    lines = command == PLAIN_COMMAND_AGAIN ? view.last_reply : whole_page_lines(view.turn.heard, view.wait);
    for (const std::string& shown : lines) transcript_note_shown(shown);
  }
  if (command == PLAIN_COMMAND_TIME && !view.last_reply.empty()) lines.push_back(view.last_reply.back());
  write_lines(lines);
  return true;
}

// ---- Input -------------------------------------------------------------------

void read_input() {
  char bytes[READ_CHUNK];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got > 0) take_input_bytes(view.turn.reader, std::string_view(bytes, size_t(got)));
  else if (got == 0 || (errno != EINTR && errno != EAGAIN)) end_input(view.turn.reader);
}

// The next line, waiting for it as long as it takes; none at the end of
// input or after Ctrl+C.
std::optional<std::string> read_line_now() {
  for (;;) {
    if (std::optional<std::string> line = next_input_line(view.turn.reader)) return line;
    if (view.turn.reader.ended || interrupted.load()) return std::nullopt;
    pollfd watched[2] = {{wake_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(watched, 2, -1) > 0 && watched[1].revents != 0) read_input();
  }
}

// Gives the wait its line, when one is there. Plain mode's own lines are
// answered here and the wait goes on.
bool serve_wait() {
  while (std::optional<std::string> line = next_input_line(view.turn.reader)) {
    if (answer_plain_command(*line)) continue;
    answer_wait(view.turn, view.wait, *line);
    view.waits_served = view.waits_written;
    view.line_pending = false;
    return true;
  }
  return false;
}

// ---- Message boxes -------------------------------------------------------------

MessageBoxResult run_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  const std::vector<std::string> lines = box_prompt_lines(text, caption, style);
  const std::string& choice = lines.back();
  write_lines(lines);
  for (size_t i = 0; i + 1 < lines.size(); ++i) transcript_note_shown(lines[i]);
  for (;;) {
    const std::optional<std::string> line = read_line_now();
    if (!line) {
      transcript_note_shown(choice);
      return box_default_answer(style);
    }
    transcript_note_shown(choice + " " + *line);
    if (const std::optional<MessageBoxResult> answer = box_answer(*line, style)) return *answer;
    write_lines({choice});
  }
}

// The message-box handler: a prompt on the plain thread, which owns the
// input. Callers on other threads wait for its answer.
MessageBoxResult show_plain_box(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  if (on_plain_thread) return run_box(text, caption, style);
  return ask_through_mailbox(mailbox, text, caption, style, wake_plain_thread);
}

// ---- The thread -----------------------------------------------------------------

// Sleeps until the game waits, a box is asked for, input comes (while a
// line is due) or a threshold is passed. Standard output is watched too
// (for no event: a hang-up or error is always told), so a reader that goes
// away ends the game at once, not at the next write.
void sleep_for_work(bool line_due) {
  pollfd watched[3] = {{wake_fd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}, {STDIN_FILENO, POLLIN, 0}};
  const bool read_input_now = line_due && !view.turn.reader.ended;
  const bool watch_output = !view.output_lost;
  int64_t timeout_ms = view.closing ? -1 : ms_to_next_threshold(countdown_seconds_left());
  if (!watch_output) watched[1].fd = -1;  // poll skips it
  if (poll(watched, read_input_now ? 3 : 2, int(std::min<int64_t>(timeout_ms, INT_MAX))) <= 0) return;
  if (watched[0].revents != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_fd, &count, sizeof count);
  }
  if (watch_output && watched[1].revents != 0) {
    view.output_lost = true;
    close_game(EXIT_CODE_OUTPUT_LOST);
  }
  if (read_input_now && watched[2].revents != 0) read_input();
}

void open_plain(int, char**) {
  wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) platform_exit_with_line(EXIT_CODE_DISPLAY, "nightledger: --plain cannot make its wake-up counter");
  // A reader that goes away is noticed by the failed write, not by a signal.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  on_plain_thread = true;
  view.input_is_terminal = isatty(STDIN_FILENO) == 1;
  set_plain_text_quiet_cells(view.turn.heard.text, countdown_cells());
}

[[noreturn]] void run_plain() {
  for (;;) {
    if (interrupted.exchange(false)) close_game(EXIT_CODE_INTERRUPTED);
    serve_mailbox(mailbox, run_box);
    const uint32_t told = waits_told.load();
    if (told != view.waits_written) {
      view.wait = InputWait(last_wait_kind.load());
      view.waits_written = told;
      write_page();
    }
    bool line_due = !view.closing && view.waits_served != view.waits_written;
    if (line_due && serve_wait()) line_due = false;
    // Nothing more will come: the game ends as when the window is closed.
    if (line_due && view.turn.reader.ended && view.turn.reader.lines.empty()) {
      close_game(EXIT_CODE_INPUT_ENDED);
      line_due = false;
    }
    if (!view.closing) write_threshold_passed();
    sleep_for_work(line_due);
  }
}

void on_input_wanted(InputWait wait) {
  last_wait_kind.store(wait);
  waits_told.fetch_add(1);
  wake_plain_thread();
}

}  // namespace

FrontEnd plain_front_end(int width) {
  view.width = width;
  FrontEnd plain;
  plain.open = open_plain;
  plain.run = run_plain;
  plain.message_box = show_plain_box;
  plain.input_wanted = on_input_wanted;
  return plain;
}
