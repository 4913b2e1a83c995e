// A private speech-dispatcher for tests: its own configuration, socket and
// log in a temporary folder, no sound card. Its one module is
// speech-dispatcher's generic module running a script that appends each
// text it is given to the file "said" (one line each: the game sends one
// line a message), then sleeps the time a line takes to speak, so that a
// test can cut it short.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct SpeechServer {
  std::string folder;
  pid_t pid = -1;  // also its process group, which holds its module
};

// Whether speech-dispatcher and its generic module are installed.
bool speech_server_installed();

// Starts a server whose module takes `speak_seconds` to say each line;
// false when it did not come up.
bool start_speech_server(SpeechServer& server, int speak_seconds = 0);

// Kills the server and its module (SIGKILL), as a crash would; the
// folder stays. restart_speech_server starts a new one on the same socket,
// with the same module, its lines appended to the same file.
void kill_speech_server(SpeechServer& server);
bool restart_speech_server(SpeechServer& server);

// Ends the server and its module, and removes the folder.
void stop_speech_server(SpeechServer& server);

// The address clients reach it at (SPEECHD_ADDRESS).
std::string speech_address(const SpeechServer& server);

// The lines the module was given so far.
std::vector<std::string> said(const SpeechServer& server);

// Polls the lines said until `condition` holds on them; false on time-out.
bool wait_for_said(const SpeechServer& server, const std::function<bool(const std::vector<std::string>&)>& condition,
                   int timeout_ms);

// The process saying the last line (the module's script), -1 before any.
pid_t speaking_pid(const SpeechServer& server);

// Whether a process has ended (or waits to be reaped).
bool process_ended(pid_t pid);
