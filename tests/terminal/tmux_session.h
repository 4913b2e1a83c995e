// Driving a program in a real terminal: a detached tmux session of a given
// size on a socket of its own, keys by `tmux send-keys`, screens by
// `tmux capture-pane`. The program runs under a small shell script that
// records `stty -a` before and after it and its exit status, in a folder of
// the session's own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct TmuxSession {
  std::string socket;  // tmux -L name
  std::string folder;  // stty records, exit status, the program's standard error
};

// Starts `program arguments...` in a new detached session of columns x rows,
// with DISPLAY unset, a UTF-8 locale and TERM=tmux-256color. False when tmux
// could not start it.
bool start_session(TmuxSession& session, const std::vector<std::string>& command, int columns, int rows);

// Ends the session's tmux server and removes its folder.
void end_session(TmuxSession& session);

// The pane's rows as text; with_escapes keeps the colour and attribute
// sequences (capture-pane -e).
std::vector<std::string> capture(const TmuxSession& session, bool with_escapes = false);
std::string capture_text(const TmuxSession& session);  // rows joined by line ends, for messages

// tmux send-keys with each argument as a key (for example "Enter", "C-c", "x").
void send_keys(const TmuxSession& session, const std::vector<std::string>& keys);
// tmux send-keys -l: the text typed as it is.
void type_text(const TmuxSession& session, const std::string& text);
void resize_session(const TmuxSession& session, int columns, int rows);

// Where the terminal's cursor is (0-based), visible or not.
void cursor_of(const TmuxSession& session, int* column, int* row);
// From now on, everything the program writes to the terminal is appended to
// the file "output" of the session's folder (tmux pipe-pane).
void record_output(const TmuxSession& session);

// Polls the pane until the condition holds on its rows; false on time-out.
bool wait_for_screen(const TmuxSession& session, const std::function<bool(const std::vector<std::string>&)>& condition,
                     int timeout_ms);
// Some row contains `text`.
bool wait_for_text(const TmuxSession& session, const std::string& text, int timeout_ms);
// Sends the key, then waits a while for `text`; again until it shows. For the
// game's "press a key" screens, which drop keys typed before they are ready.
bool press_until_text(const TmuxSession& session, const std::string& key, const std::string& text, int timeout_ms);

// The program's exit status once it has ended (-1 on time-out); 128 + n
// when signal n ended it.
int wait_for_exit_status(const TmuxSession& session, int timeout_ms);
// Like wait_for_exit_status, pressing `key` again while the program runs on.
int press_until_exit(const TmuxSession& session, const std::string& key, int timeout_ms);

// The process id of the program the session runs, once it runs; -1 when
// there is none.
pid_t program_pid(const TmuxSession& session);

// The records of the session's folder: "stty_before", "stty_after", "stderr".
std::string read_record(const TmuxSession& session, const std::string& name);

bool contains(const std::vector<std::string>& rows, const std::string& text);
