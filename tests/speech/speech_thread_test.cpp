// The speech thread and its hand-over, against a fake libspeechd whose
// calls the test can make fail or hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/key_codes.h"
#include "input/command_line.h"
#include "input/command_line_internal.h"
#include "input/polling_internal.h"
#include "platform/platform.h"
#include "speech/speech.h"
#include "speech/speech_internal.h"

namespace {

constexpr auto PATIENCE = std::chrono::seconds(10);
constexpr int32_t ENTER = 13;

// What the fake server saw, in order: "open", "say:TEXT", "failed:TEXT",
// "cancel", "close".
struct FakeServer {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;
  bool refuse_open = false;
  bool hang_open = false;
  bool hang_say = false;
  bool inside_say = false;
  bool fail_next_say = false;
};
FakeServer server;
int token = 0;

void note(const std::string& event) {
  server.events.push_back(event);
  server.changed.notify_all();
}

SpeechConnection* fake_open(bool, std::string& error) {
  std::unique_lock hold(server.lock);
  server.changed.wait(hold, [] { return !server.hang_open; });
  note("open");
  if (!server.refuse_open) return reinterpret_cast<SpeechConnection*>(&token);
  error = "refused\nsecond line";
  return nullptr;
}

int fake_say(SpeechConnection*, const char* text) {
  std::unique_lock hold(server.lock);
  server.inside_say = true;
  server.changed.notify_all();
  server.changed.wait(hold, [] { return !server.hang_say; });
  server.inside_say = false;
  const bool fail = std::exchange(server.fail_next_say, false);
  note((fail ? "failed:" : "say:") + std::string(text));
  return fail ? -1 : 0;
}

int fake_cancel(SpeechConnection*) {
  std::lock_guard hold(server.lock);
  note("cancel");
  return 0;
}

void fake_close(SpeechConnection*) {
  std::lock_guard hold(server.lock);
  note("close");
}

SpeechCalls fake_calls() { return {fake_open, fake_say, fake_cancel, fake_close}; }

// Waits until there are `at_least` events and they end with `tail`; the
// events as they stand.
std::vector<std::string> events_ending_with(const std::vector<std::string>& tail, size_t at_least = 0) {
  std::unique_lock hold(server.lock);
  server.changed.wait_for(hold, PATIENCE, [&] {
    return server.events.size() >= std::max(at_least, tail.size()) &&
           std::equal(tail.begin(), tail.end(), server.events.end() - std::ptrdiff_t(tail.size()));
  });
  return server.events;
}

std::vector<std::string> events_now() {
  std::lock_guard hold(server.lock);
  return server.events;
}

void set(bool FakeServer::*flag, bool value) {
  std::lock_guard hold(server.lock);
  server.*flag = value;
  server.changed.notify_all();
}

// Hands over a one-line reply and holds the server inside saying it;
// false if the speech thread never got there.
bool reply_held_in_server(const std::string& text) {
  set(&FakeServer::hang_say, true);
  hand_over_reply({text});
  std::unique_lock hold(server.lock);
  return server.changed.wait_for(hold, PATIENCE, [] { return server.inside_say; });
}

// The speech thread has served the hand-over `count` times in all.
bool served_at_least(uint32_t count) {
  const auto until = std::chrono::steady_clock::now() + PATIENCE;
  while (speech_hand_overs_served() < count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return speech_hand_overs_served() >= count;
}

using Events = std::vector<std::string>;

TEST(SpeechThread, RepliesCutWhatIsSpokenF4RepeatsF2TellsTheTimeOtherKeysStop) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  hand_over_reply({"You enter", "a small room.", "", ">"});
  EXPECT_EQ(events_ending_with({"cancel", "say:You enter a small room.", "say:>"}),
            (Events{"open", "cancel", "say:You enter a small room.", "say:>"}));

  EXPECT_TRUE(speech_takes_key_down(KEY_F4));
  EXPECT_TRUE(speech_takes_key_up(KEY_F4));
  EXPECT_EQ(events_ending_with({"cancel", "say:You enter a small room.", "say:>"}, 7).size(), 7u);

  EXPECT_TRUE(speech_takes_key_down(KEY_F2));
  EXPECT_TRUE(speech_takes_key_up(KEY_F2));
  // No countdown runs outside a game.
  EXPECT_EQ(events_ending_with({"cancel", "say:No time limit runs now."}, 9).size(), 9u);

  // Any other key goes to the game and stops speech; F4 still repeats the
  // last reply, not the time.
  for (int32_t key : {int32_t('e'), ENTER, KEY_LEFT_SHIFT}) {
    EXPECT_FALSE(speech_takes_key_down(key));
    EXPECT_FALSE(speech_takes_key_up(key));
  }
  EXPECT_EQ(events_ending_with({"cancel"}).back(), "cancel");
  const size_t before = events_now().size();
  EXPECT_TRUE(speech_takes_key_down(KEY_F4));
  const Events events = events_ending_with({"cancel", "say:You enter a small room.", "say:>"}, before + 3);
  EXPECT_EQ(Events(events.end() - 3, events.end()), (Events{"cancel", "say:You enter a small room.", "say:>"}));
}

// The time left passing a threshold is said by the thread on its own (no
// key, no reply wakes it), after what is being spoken.
TEST(SpeechThread, TheTimeLeftIsSaidWhenItPassesAThreshold) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  const double now_s = double(platform_clock_ms() - base_clock + base_day_ms) / 1000;
  countdown_deadline.store(now_s + 30.3);  // 30 seconds left in 0.3 s
  hand_over_reply({"You enter a small room.", "", ">"});
  const Events events = events_ending_with({"say:30 seconds left"});
  end_countdown();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(Events(events.end() - 3, events.end()),
            (Events{"say:You enter a small room.", "say:>", "say:30 seconds left"}));
}

TEST(SpeechThread, AHungServerHoldsNoOtherThreadAndOnlyTheNewestIsSaidAfter) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  ASSERT_TRUE(reply_held_in_server("first"));
  // The speech thread is stuck in the server; this thread is not.
  EXPECT_FALSE(speech_takes_key_down('x'));
  hand_over_reply({"second"});
  hand_over_reply({"third"});
  EXPECT_TRUE(speech_takes_key_down(KEY_F2));
  hand_over_reply({"fourth"});
  set(&FakeServer::hang_say, false);
  const Events events = events_ending_with({"cancel", "say:fourth"});
  EXPECT_EQ(events, (Events{"open", "cancel", "say:first", "cancel", "say:fourth"}));
}

TEST(SpeechThread, AKeyPressedAfterAReplyCameStopsItUnsaid) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  ASSERT_TRUE(reply_held_in_server("held"));
  const uint32_t looks = speech_hand_overs_served();
  hand_over_reply({"stale"});
  EXPECT_FALSE(speech_takes_key_down(' '));
  set(&FakeServer::hang_say, false);
  ASSERT_TRUE(served_at_least(looks + 2));
  EXPECT_EQ(events_now(), (Events{"open", "cancel", "say:held", "cancel"}));
}

TEST(SpeechThread, ADeadConnectionIsOpenedAgainAndTheMessageSaidOnIt) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  set(&FakeServer::fail_next_say, true);
  hand_over_reply({"again"});
  EXPECT_EQ(events_ending_with({"say:again"}),
            (Events{"open", "cancel", "failed:again", "close", "open", "say:again"}));
}

TEST(SpeechThread, NoServerGivesOneLineThenReopeningWaitsItsBackOff) {
  set(&FakeServer::refuse_open, true);
  const std::string line = start_speech(fake_calls(), 5000, true);
  EXPECT_EQ(line, "nightledger: --speak: no speech server answers (refused); playing on without speech");
  const uint32_t looks = speech_hand_overs_served();
  hand_over_message("unheard");
  ASSERT_TRUE(served_at_least(looks + 1));
  // Within the first second after the failure: no new attempt.
  EXPECT_EQ(events_now(), Events{"open"});
  // The server comes: a message handed over after the back-off is said.
  set(&FakeServer::refuse_open, false);
  const auto until = std::chrono::steady_clock::now() + PATIENCE;
  for (uint32_t done = speech_hand_overs_served(); std::chrono::steady_clock::now() < until;) {
    hand_over_message("heard");
    ASSERT_TRUE(served_at_least(done + 1));
    done = speech_hand_overs_served();
    const Events events = events_now();
    if (std::find(events.begin(), events.end(), "say:heard") != events.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(events_ending_with({"open", "say:heard"}).back(), "say:heard");
}

TEST(SpeechThread, AStartThatHangsReturnsAfterItsBoundAndTheLineComesLater) {
  set(&FakeServer::hang_open, true);
  set(&FakeServer::refuse_open, true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(start_speech(fake_calls(), 50, true), "");
  const uint32_t looks = speech_hand_overs_served();
  set(&FakeServer::hang_open, false);
  ASSERT_TRUE(served_at_least(looks + 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "nightledger: --speak: no speech server answers (refused); playing on without speech\n");
}

MessageBoxResult answer_no(const std::string&, const std::string&, MessageBoxStyle) { return MESSAGE_BOX_RESULT_NO; }

TEST(SpeechThread, AMessageBoxIsSaidWithItsButtonsAndAnsweredAsEver) {
  ASSERT_EQ(start_speech(fake_calls(), 5000, false), "");
  FrontEnd shown;
  shown.message_box = answer_no;
  const FrontEnd speaking = speaking_front_end(shown);
  EXPECT_EQ(speaking.message_box("Out of memory", "Error", MESSAGE_BOX_YES_NO_SYSTEM_MODAL), MESSAGE_BOX_RESULT_NO);
  EXPECT_EQ(events_ending_with({"say:Error. Out of memory Buttons: Yes or No."}).back(),
            "say:Error. Out of memory Buttons: Yes or No.");
  // A front end that shows no boxes: said all the same, then the runtime's
  // own fallback.
  const FrontEnd boxless = speaking_front_end(FrontEnd{});
  EXPECT_EQ(boxless.message_box("7", "Alert", MESSAGE_BOX_OK), MESSAGE_BOX_FAILED);
  EXPECT_EQ(events_ending_with({"say:Alert. 7 Buttons: OK."}).back(), "say:Alert. 7 Buttons: OK.");
}

TEST(SpeechThread, KeysAreTheGamesWhileSpeechIsOff) {
  for (int32_t key : {KEY_F2, KEY_F4, int32_t('e')}) {
    EXPECT_FALSE(speech_takes_key_down(key));
    EXPECT_FALSE(speech_takes_key_up(key));
  }
}

}  // namespace
