// libspeechd loaded as the game loads it, speaking to a private
// speech-dispatcher: text the shell or the protocol would take apart
// arrives at the speech module as it was handed over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "speech/speech.h"
#include "speech/speech_internal.h"
#include "tests/speech/speech_server.h"

namespace {

constexpr int PATIENCE_MS = 30000;

TEST(SpeechLibrary, TextArrivesUnchanged) {
  if (!speech_server_installed()) GTEST_SKIP() << "speech-dispatcher is not installed";
  SpeechServer server;
  ASSERT_TRUE(start_speech_server(server));
  setenv("SPEECHD_ADDRESS", speech_address(server).c_str(), 1);
  SpeechCalls calls;
  std::string why;
  ASSERT_TRUE(load_speech_library(calls, why)) << why;
  ASSERT_EQ(start_speech(calls, 10000, false), "");
  const std::vector<std::string> texts = {
      "He said \"don't\" -- it's $HOME and `ls` and $(id) and \\ a backslash",
      "'single' \"double\" `back` 'it''s'",
      "--option - dash \xe2\x80\x94 em dash \xe2\x80\x93 en dash",
      "100% ~user *glob* ?x [a] {b} ; & | < > #",
      ".a line that starts with a dot",
      "..",
  };
  std::vector<std::string> expected;
  for (const std::string& text : texts) {
    hand_over_message(text);
    expected.push_back(text);
    EXPECT_TRUE(wait_for_said(
        server, [&](const std::vector<std::string>& lines) { return lines.size() >= expected.size(); }, PATIENCE_MS))
        << text;
  }
  EXPECT_EQ(said(server), expected);
  stop_speech_server(server);
}

}  // namespace
