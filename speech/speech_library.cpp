// libspeechd loaded with dlopen, only when --speak asks for it: the game
// starts without it installed, and nothing else of the program sees its
// header.
#include <dlfcn.h>
#include <speech-dispatcher/libspeechd.h>

#include <cstdlib>

#include "speech/speech_calls.h"

namespace {

using OpenCall = SPDConnection* (*)(const char*, const char*, const char*, SPDConnectionMode,
                                    const SPDConnectionAddress*, int, char**);
using SayCall = int (*)(SPDConnection*, SPDPriority, const char*);
using ConnectionCall = int (*)(SPDConnection*);
using CloseCall = void (*)(SPDConnection*);
using LanguageCall = int (*)(SPDConnection*, const char*);

// Filled once, before the speech thread starts.
struct Library {
  OpenCall open = nullptr;
  SayCall say = nullptr;
  ConnectionCall cancel = nullptr;
  CloseCall close = nullptr;
  LanguageCall set_language = nullptr;
};
Library library;

SPDConnection* as_spd(SpeechConnection* connection) { return reinterpret_cast<SPDConnection*>(connection); }

SpeechConnection* open_connection(bool autospawn, std::string& error) {
  char* reason = nullptr;
  // One thread, no callbacks: the library starts no thread of its own.
  SPDConnection* connection =
      library.open("nightledger", "main", nullptr, SPD_MODE_SINGLE, nullptr, autospawn, &reason);
  if (connection == nullptr) {
    error = reason != nullptr ? reason : "no reason given";
    std::free(reason);
    return nullptr;
  }
  // Under LANG=C the language would be "c", and the text recoded to Latin-1.
  library.set_language(connection, "en");
  return reinterpret_cast<SpeechConnection*>(connection);
}

// A message, not text: text messages cut each other off, messages queue.
int say_message(SpeechConnection* connection, const char* text) {
  return library.say(as_spd(connection), SPD_MESSAGE, text);
}

int cancel_speech(SpeechConnection* connection) { return library.cancel(as_spd(connection)); }

void close_connection(SpeechConnection* connection) { library.close(as_spd(connection)); }

template <typename Call>
bool find(void* handle, const char* name, Call& call, std::string& why) {
  call = reinterpret_cast<Call>(dlsym(handle, name));
  if (call == nullptr) why = std::string("libspeechd.so.2 has no ") + name;
  return call != nullptr;
}

}  // namespace

bool load_speech_library(SpeechCalls& calls, std::string& why) {
  void* handle = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    why = reason != nullptr ? reason : "libspeechd.so.2 cannot be loaded";
    return false;
  }
  if (!find(handle, "spd_open2", library.open, why) || !find(handle, "spd_say", library.say, why) ||
      !find(handle, "spd_cancel", library.cancel, why) || !find(handle, "spd_close", library.close, why) ||
      !find(handle, "spd_set_language", library.set_language, why))
    return false;
  calls.open = open_connection;
  calls.say = say_message;
  calls.cancel = cancel_speech;
  calls.close = close_connection;
  return true;
}
