// The terminal's keys, and the terminal thread's sleep: on the terminal's
// input and on a wake-up that other threads (a frame, a box request, the
// way out) and the resize signal poke.
#include "terminal/terminal_internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int32_t ESCAPE = 27;

// An eventfd the terminal thread sleeps on beside its input. Set once in
// the opening.
std::atomic<int> wake_fd{-1};

}  // namespace

bool make_terminal_wake_up() {
  wake_fd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  return wake_fd.load() >= 0;
}

// Async-signal-safe: the terminal thread wakes up.
void wake_terminal_thread() {
  const int fd = wake_fd.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t written = write(fd, &one, sizeof one);
  (void)written;
}

// One key from the terminal, Alt+key when an Escape leads it. False when no
// key came within the wait; *resized when the terminal changed size.
bool read_stroke(WINDOW* window, KeyStroke* stroke, bool* resized) {
  wint_t key = 0;
  int got = wget_wch(window, &key);
  if (got == ERR) return false;
  if (got == KEY_CODE_YES && key == KEY_RESIZE) {
    *resized = true;
    return false;
  }
  bool after_escape = false;
  if (got == OK && key == wint_t(ESCAPE)) {
    wint_t next = 0;
    const int more = wget_wch(window, &next);
    if (more == KEY_CODE_YES && next == KEY_RESIZE) {
      *resized = true;
    } else if (more != ERR) {
      after_escape = true;
      got = more;
      key = next;
    }
  }
  const bool is_key_code = got == KEY_CODE_YES;
  *stroke = translate_terminal_key(uint32_t(key), is_key_code, is_key_code ? keyname(int(key)) : nullptr, after_escape);
  return true;
}

// Sleeps until there is something to do: input on the terminal, or a wake-up
// (a frame, a box request, a resize, the way out), or at most timeout_ms
// (-1: no limit). Whether input is there.
bool wait_for_terminal(int timeout_ms) {
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd.load(), POLLIN, 0}};
  if (poll(watched, 2, timeout_ms) <= 0) return false;  // a signal or the time: look again
  if (watched[1].revents & POLLIN) {
    uint64_t count = 0;
    ssize_t got = read(watched[1].fd, &count, sizeof count);
    (void)got;
  }
  if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) end_with_terminal_gone();
  return (watched[0].revents & POLLIN) != 0;
}

// Input said to be there that gave no key twice running is the end of the
// input or a read failing (EIO: hung up, or a background game whose
// terminal reads are refused): the terminal is gone. Once could be a
// character's first bytes waiting for the rest.
void note_keys_taken(bool input_ready, int keys_taken, bool resized) {
  static int empty_reads = 0;
  if (!input_ready || keys_taken > 0 || resized) {
    empty_reads = 0;
    return;
  }
  if (++empty_reads >= 2) end_with_terminal_gone();
}
