// The few calls of libspeechd the game makes, as function pointers: filled
// from the library loaded at run time (load_speech_library), so the game
// neither links it nor needs it installed to start, or by a test's fake.
// Only the speech thread calls them: any of them may block for as long as
// the server does not answer.
#pragma once

#include <string>

// libspeechd's connection, never looked into here.
struct SpeechConnection;

struct SpeechCalls {
  // Opens a connection to the server named by SPEECHD_ADDRESS (or the
  // user's default), starting one there when `autospawn`, with the
  // language set to English; null with the server's reason in `error`.
  SpeechConnection* (*open)(bool autospawn, std::string& error) = nullptr;
  // Queues one line of text as a message (spoken after those before it);
  // below zero when the connection failed.
  int (*say)(SpeechConnection* connection, const char* text) = nullptr;
  // Stops what is spoken and drops what waits; below zero on failure.
  int (*cancel)(SpeechConnection* connection) = nullptr;
  void (*close)(SpeechConnection* connection) = nullptr;
};

// Loads libspeechd.so.2 and fills `calls`; false, with the reason in `why`,
// when it is not installed or lacks a call.
bool load_speech_library(SpeechCalls& calls, std::string& why);
