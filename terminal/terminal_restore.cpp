#define NCURSES_NOMACROS
#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ends any escape sequence the terminal is in the middle of reading, so a
// sequence ncurses left half written cannot swallow the reset.
constexpr char CANCEL = 0x18;
constexpr size_t RESTORE_CAPACITY = 512;

termios remembered_modes;
bool modes_remembered = false;
char restore_sequence[RESTORE_CAPACITY];
size_t restore_length = 0;
std::atomic<bool> armed{false};
// The terminal opened again for the reset sequences, non-blocking: a
// terminal that has stopped reading (a stalled link, a paused terminal)
// must not hold the way out. -1 where it could not be opened.
std::atomic<int> restore_fd{-1};

// Every signal that ends the process by default, sent from outside, and
// the crash signals. SIGFPE belongs to the runtime, which reports a division
// by zero itself; SIGPIPE and SIGXFSZ are ignored, the failed write answers
// them. The real-time signals end a process too (handled in a loop below).
constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction previous_actions[NSIG];

void append_capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const size_t length = std::strlen(value);
  if (restore_length + length > RESTORE_CAPACITY) return;
  std::memcpy(restore_sequence + restore_length, value, length);
  restore_length += length;
}

void on_ending_signal(int signal_number) {
  restore_terminal_at_once();
  // The signal's own ending, as without the terminal: the exit status tells
  // the parent what ended the game.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_crash_signal(int signal_number, siginfo_t* info, void*) {
  restore_terminal_at_once();
  // Whoever handled the signal before (the default, or a sanitizer) gets
  // it: a fault repeats when the handler returns, a sent signal is sent
  // again.
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

}  // namespace

const char* terminal_type_shortfall() {
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0')
    return "nightledger: TERM is not set, so the terminal's type is unknown; set it, or play with --plain";
  static char line[256];
  int setup_error = 0;
  if (setupterm(name, STDOUT_FILENO, &setup_error) != OK) {
    std::snprintf(line, sizeof line,
                  "nightledger: the terminal type \"%.64s\" is unknown here; set TERM to one terminfo knows", name);
    return line;
  }
  const char* address = tigetstr(const_cast<char*>("cup"));
  const bool prints_on_paper = tigetflag(const_cast<char*>("hc")) > 0;
  const bool addressing = address != nullptr && address != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!prints_on_paper && addressing) return nullptr;
  std::snprintf(line, sizeof line,
                "nightledger: this terminal (TERM=%.64s) cannot move its cursor, which --terminal needs; play with "
                "--plain",
                name);
  return line;
}

void remember_terminal_modes() { modes_remembered = tcgetattr(STDIN_FILENO, &remembered_modes) == 0; }

void arm_terminal_restore() {
  // A new open file description: O_NONBLOCK on standard output's own would
  // reach the shell that shares it.
  if (restore_fd.load() < 0) restore_fd.store(open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  restore_length = 0;
  restore_sequence[restore_length++] = CANCEL;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) append_capability(name);
  armed.store(true);

  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_NODEFER;
  for (int signal_number : ENDING_SIGNALS) sigaction(signal_number, &action, nullptr);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    sigaction(signal_number, &action, nullptr);

  struct sigaction crash = {};
  sigemptyset(&crash.sa_mask);
  crash.sa_sigaction = on_crash_signal;
  crash.sa_flags = SA_SIGINFO;
  for (int signal_number : CRASH_SIGNALS) sigaction(signal_number, &crash, &previous_actions[signal_number]);
}

void restore_terminal_at_once() {
  if (!armed.exchange(false)) return;
  // TCSANOW: the modes change without waiting for the output to drain.
  if (modes_remembered) tcsetattr(STDIN_FILENO, TCSANOW, &remembered_modes);
  int fd = restore_fd.load();
  if (fd < 0) {
    // Standard output itself, only while it takes the whole sequence now.
    pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&writable, 1, 0) != 1 || !(writable.revents & POLLOUT)) return;
    fd = STDOUT_FILENO;
  }
  size_t written = 0;
  while (written < restore_length) {
    const ssize_t count = write(fd, restore_sequence + written, restore_length - written);
    if (count <= 0) break;  // full (EAGAIN), gone (EIO): what is left is dropped
    written += size_t(count);
  }
}

void disarm_terminal_restore() { armed.store(false); }
