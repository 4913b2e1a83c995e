// The message-box mailbox: boxes asked on other threads are answered on the
// serving thread one at a time, and a closed mailbox answers that no box
// could be shown, to the asker waiting and to every later one.
#include "core/box_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

BoxMailbox mailbox;
std::atomic<int> wakes{0};
std::vector<std::string> shown;  // serving thread only

void count_wake() { wakes.fetch_add(1); }

MessageBoxResult answer_yes_to_questions(const std::string& text, const std::string& caption, MessageBoxStyle style) {
  shown.push_back(caption + ": " + text);
  return style == MESSAGE_BOX_YES_NO_SYSTEM_MODAL ? MESSAGE_BOX_RESULT_NO : MESSAGE_BOX_RESULT_OK;
}

// Serves until `count` boxes were shown.
void serve_until(size_t count) {
  while (shown.size() < count) {
    serve_mailbox(mailbox, answer_yes_to_questions);
    std::this_thread::yield();
  }
}

TEST(BoxMailbox, BoxesAskedOnOtherThreadsAreShownOneAtATimeOnTheServingThread) {
  std::atomic<int> no{0}, ok{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 4; ++i)
    askers.emplace_back([&, i] {
      const MessageBoxStyle style = i % 2 ? MESSAGE_BOX_YES_NO_SYSTEM_MODAL : MESSAGE_BOX_OK;
      const MessageBoxResult answer =
          ask_through_mailbox(mailbox, "box " + std::to_string(i), "Alert", style, count_wake);
      (answer == MESSAGE_BOX_RESULT_NO ? no : ok).fetch_add(1);
    });
  serve_until(4);
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(no.load(), 2);
  EXPECT_EQ(ok.load(), 2);
  EXPECT_GE(wakes.load(), 4) << "each box wakes the serving thread";
  EXPECT_EQ(mailbox.pending.load(), nullptr);

  // Closed: the box waiting is answered as not shown, and so is every later one.
  std::atomic<int> failed{0};
  std::thread waiting([&] {
    if (ask_through_mailbox(mailbox, "late", "Alert", MESSAGE_BOX_OK, count_wake) == MESSAGE_BOX_FAILED)
      failed.fetch_add(1);
  });
  while (mailbox.pending.load() == nullptr) std::this_thread::yield();
  close_mailbox(mailbox);
  waiting.join();
  EXPECT_EQ(failed.load(), 1);
  EXPECT_EQ(ask_through_mailbox(mailbox, "after", "Alert", MESSAGE_BOX_YES_NO_SYSTEM_MODAL, count_wake),
            MESSAGE_BOX_FAILED);
  serve_mailbox(mailbox, answer_yes_to_questions);
  EXPECT_EQ(shown.size(), 4u) << "nothing is shown once closed";
}

}  // namespace
