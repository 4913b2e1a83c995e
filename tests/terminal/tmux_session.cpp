/*
 * Runs a program inside a tmux server of its own: each helper forks a tmux client on the session's
 * socket with no config file and collects what it prints. start_session launches the program
 * through the shell wrapper, which writes the stty records and the exit status into a temporary
 * folder. Later helpers poll tmux for the screen and cursor, or poll that folder, every POLL_MS
 * until a deadline. The press_ helpers send their key again every PRESS_AGAIN_MS. end_session
 * comes last: it kills the server and removes the folder.
 */
#include "tests/terminal/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int POLL_MS = 20;
// How long each press waits for its result before the key is sent again; a 5000 ms time-out gives
// about ten presses.
constexpr int PRESS_AGAIN_MS = 500;

// The pane's program: records the terminal's modes before and after, and
// the exit status last (moved into place whole, so it is never read half
// written). The pane then stays open for the screen to be read.
constexpr const char* WRAPPER =
    "folder=$1; shift; stty -a > \"$folder/stty_before\"; "
    "env -u DISPLAY -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 TERM=tmux-256color \"$@\" 2> \"$folder/stderr\"; "
    "status=$?; stty -a > \"$folder/stty_after\"; echo $status > \"$folder/status.part\"; "
    "mv \"$folder/status.part\" \"$folder/status\"; exec sleep 3600";

// Keeps socket names unique within one test process; atomic so sessions started on different
// threads never share a name.
std::atomic<int> sessions_made{0};

// Runs tmux on the session's socket; its standard output, and its exit code
// in *status.
std::string run_tmux(const TmuxSession& session, const std::vector<std::string>& arguments, int* status = nullptr) {
  // "-f /dev/null" keeps any user tmux configuration out, and -L gives a server of this session's
  // own.
  std::vector<std::string> words = {"tmux", "-L", session.socket, "-f", "/dev/null"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into `words`, which stays alive across execvp in the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  // On failure the output is empty and *status is left as it was; start_session's -1 then reports
  // failure.
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    // tmux gets no standard input or error from the test, so it cannot read the test's terminal or
    // clutter its output.
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");  // a tmux of our own even when the tests run inside one
    execvp("tmux", argv.data());
    _exit(127);
  }
  // Without this close, read never sees end of file, because the parent would still hold a write
  // end.
  close(out[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(count));
  close(out[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // A tmux killed by a signal reports -1.
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return output;
}

bool past(Clock::time_point deadline) { return Clock::now() >= deadline; }

Clock::time_point after_ms(int timeout_ms) { return Clock::now() + std::chrono::milliseconds(timeout_ms); }

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

bool start_session(TmuxSession& session, const std::vector<std::string>& command, int columns, int rows) {
  // For example, process 4242 starting its third session gets "nightledger-test-4242-2".
  session.socket = "nightledger-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions_made++);
  char folder[] = "/tmp/nightledger-terminal-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so `folder` then holds the real name.
  if (mkdtemp(folder) == nullptr) return false;
  session.folder = folder;
  // "wrapper" becomes $0 of sh -c and the folder becomes $1, which the script shifts off so that
  // "$@" is the command.
  std::vector<std::string> arguments = {
      "new-session", "-d",    "-x",      std::to_string(columns), "-y", std::to_string(rows), "--", "sh",
      "-c",          WRAPPER, "wrapper", session.folder};
  arguments.insert(arguments.end(), command.begin(), command.end());
  int status = -1;
  run_tmux(session, arguments, &status);
  // A status of 0 means only that tmux made the session; whether the program itself failed is
  // shown later by the status file.
  return status == 0;
}

void end_session(TmuxSession& session) {
  // An empty socket marks a session that never started or has already ended, so calling this twice
  // is harmless.
  if (session.socket.empty()) return;
  run_tmux(session, {"kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(session.folder, ignored);
  session.socket.clear();
}

std::vector<std::string> capture(const TmuxSession& session, bool with_escapes) {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (with_escapes) arguments.push_back("-e");
  std::istringstream lines(run_tmux(session, arguments));
  std::vector<std::string> rows;
  // A trailing newline ends the last row without adding an empty one.
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

std::string capture_text(const TmuxSession& session) {
  std::string text;
  for (const std::string& row : capture(session)) text += row + "\n";
  return text;
}

void send_keys(const TmuxSession& session, const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  run_tmux(session, arguments);
}

// The text is sent literally, so "Enter" is typed as five letters.
void type_text(const TmuxSession& session, const std::string& text) { run_tmux(session, {"send-keys", "-l", text}); }

void resize_session(const TmuxSession& session, int columns, int rows) {
  run_tmux(session, {"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void cursor_of(const TmuxSession& session, int* column, int* row) {
  std::istringstream place(run_tmux(session, {"display-message", "-p", "#{cursor_x} #{cursor_y}"}));
  *column = *row = -1;
  // Both stay -1 when tmux's reply cannot be parsed.
  place >> *column >> *row;
}

void record_output(const TmuxSession& session) {
  run_tmux(session, {"pipe-pane", "-o", "cat >> '" + session.folder + "/output'"});
}

bool contains(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

bool wait_for_screen(const TmuxSession& session, const std::function<bool(const std::vector<std::string>&)>& condition,
                     int timeout_ms) {
  const auto deadline = after_ms(timeout_ms);
  for (;;) {
    // The condition is checked before the deadline, so a time-out of 0 still gets one capture.
    if (condition(capture(session))) return true;
    if (past(deadline)) return false;
    sleep_ms(POLL_MS);
  }
}

bool wait_for_text(const TmuxSession& session, const std::string& text, int timeout_ms) {
  return wait_for_screen(
      session, [&](const std::vector<std::string>& rows) { return contains(rows, text); }, timeout_ms);
}

bool press_until_text(const TmuxSession& session, const std::string& key, const std::string& text, int timeout_ms) {
  const auto deadline = after_ms(timeout_ms);
  while (!past(deadline)) {
    send_keys(session, {key});
    // The last press may run past the deadline by up to PRESS_AGAIN_MS.
    if (wait_for_text(session, text, PRESS_AGAIN_MS)) return true;
  }
  return false;
}

int wait_for_exit_status(const TmuxSession& session, int timeout_ms) {
  const auto deadline = after_ms(timeout_ms);
  for (;;) {
    // The file is reopened on each pass; the wrapper's mv means a read sees either no file or the
    // whole status.
    std::ifstream file(session.folder + "/status");
    int status = -1;
    if (file >> status) return status;
    if (past(deadline)) return -1;
    sleep_ms(POLL_MS);
  }
}

int press_until_exit(const TmuxSession& session, const std::string& key, int timeout_ms) {
  const auto deadline = after_ms(timeout_ms);
  while (!past(deadline)) {
    send_keys(session, {key});
    const int status = wait_for_exit_status(session, PRESS_AGAIN_MS);
    if (status >= 0) return status;
  }
  return -1;
}

pid_t program_pid(const TmuxSession& session) {
  // The pane's shell runs the wrapper, whose one child is the program.
  const std::string shell = run_tmux(session, {"list-panes", "-F", "#{pane_pid}"});
  // atol stops at the first newline, so only the first pane counts; unparsable output gives 0.
  const long shell_pid = std::atol(shell.c_str());
  if (shell_pid <= 0) return -1;
  std::ifstream children("/proc/" + std::to_string(shell_pid) + "/task/" + std::to_string(shell_pid) + "/children");
  long child = -1;
  if (children >> child) return pid_t(child);
  return -1;
}

std::string read_record(const TmuxSession& session, const std::string& name) {
  std::ifstream file(session.folder + "/" + name);
  std::stringstream text;
  // A missing record gives an empty string.
  text << file.rdbuf();
  return text.str();
}
