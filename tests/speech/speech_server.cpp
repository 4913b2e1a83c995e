#include "tests/speech/speech_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr const char* SERVER = "/usr/bin/speech-dispatcher";
constexpr const char* GENERIC_MODULE = "/usr/lib/speech-dispatcher-modules/sd_generic";
constexpr int START_PATIENCE_MS = 10000;

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The module's script: the process saying the text, then the text as
// given (so a test that sees the text finds its process), then the time it
// takes to say.
// The generic module puts the text in single quotes for the shell,
// escaping those inside; "exec" lets a stop kill the sleep itself.
void write_configuration(const std::string& folder, int speak_seconds) {
  std::filesystem::create_directories(folder + "/modules");
  const std::string script = folder + "/record.sh";
  write_file(script, "#!/bin/sh\necho $$ > '" + folder + "/speaking'\nprintf '%s\\n' \"$1\" >> '" + folder +
                         "/said'\nexec sleep " + std::to_string(speak_seconds) + "\n");
  chmod(script.c_str(), 0755);
  // Sound goes to ALSA's null device: the server wants an audio output
  // even though the module never plays a sample.
  write_file(folder + "/speechd.conf", "LogLevel 3\nLogDir \"" + folder +
                                           "/log\"\nAudioOutputMethod \"alsa\"\nAudioALSADevice \"null\"\n"
                                           "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                                           "DefaultModule recorder\nDefaultLanguage \"en\"\n");
  // No delimiter the game's text holds: one message is one call.
  write_file(folder + "/modules/recorder.conf", "GenericExecuteSynth \"" + script +
                                                    " \\'$DATA\\'\"\nGenericDelimiters \"\x01\"\n"
                                                    "GenericMaxChunkLength 100000\n"
                                                    "AddVoice \"en\" \"MALE1\" \"en\"\n"
                                                    "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
}

bool poll_until(const std::function<bool()>& condition, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

bool speech_server_installed() { return access(SERVER, X_OK) == 0 && access(GENERIC_MODULE, X_OK) == 0; }

std::string speech_address(const SpeechServer& server) { return "unix_socket:" + server.folder + "/socket"; }

namespace {

// The server on the folder's configuration and socket.
bool launch_server(SpeechServer& server) {
  const std::string socket = server.folder + "/socket";
  unlink(socket.c_str());
  server.pid = fork();
  if (server.pid == 0) {
    setpgid(0, 0);
    // Its pid file and runtime folder in the folder too: another server (a
    // test beside this one, the user's own) would make it stop at once.
    setenv("HOME", server.folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", server.folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", server.folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", server.folder.c_str(), 1);
    execl(SERVER, SERVER, "-s", "-t", "0", "-C", server.folder.c_str(), "-c", "unix_socket", "-S", socket.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (server.pid < 0) return false;
  setpgid(server.pid, server.pid);
  return poll_until([&] { return access(socket.c_str(), F_OK) == 0; }, START_PATIENCE_MS);
}

}  // namespace

bool start_speech_server(SpeechServer& server, int speak_seconds) {
  char pattern[] = "/tmp/nl-speech-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  server.folder = pattern;
  write_configuration(server.folder, speak_seconds);
  std::filesystem::create_directories(server.folder + "/log");
  return launch_server(server);
}

void kill_speech_server(SpeechServer& server) {
  kill(-server.pid, SIGCONT);
  kill(-server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

bool restart_speech_server(SpeechServer& server) { return launch_server(server); }

void stop_speech_server(SpeechServer& server) {
  if (server.pid > 0) kill_speech_server(server);
  if (!server.folder.empty()) std::filesystem::remove_all(server.folder);
  server.folder.clear();
}

std::vector<std::string> said(const SpeechServer& server) {
  std::vector<std::string> lines;
  std::ifstream file(server.folder + "/said");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool wait_for_said(const SpeechServer& server, const std::function<bool(const std::vector<std::string>&)>& condition,
                   int timeout_ms) {
  return poll_until([&] { return condition(said(server)); }, timeout_ms);
}

pid_t speaking_pid(const SpeechServer& server) {
  pid_t pid = -1;
  std::ifstream(server.folder + "/speaking") >> pid;
  return pid;
}

bool process_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  stat >> number >> name >> state;
  return state == "Z";
}
