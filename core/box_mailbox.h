// Message boxes asked on any thread and shown on the front end's own
// thread: a terminal or a stream of lines has one owner, and a box drawn
// from another thread would meet that thread's output half way.
//
// The asking thread posts its request and sleeps until the front end's
// thread has answered it, or until the mailbox is closed (the front end has
// given back its screen on the way out and will answer no more): then the
// box could not be shown. One box at a time, as with modal boxes: a second
// asker waits for the first to be answered. Lock-free: atomic words, with
// waits on them through the platform's futex (platform_wait_until_changed),
// which sleeps on every host: std::atomic's own wait polls on some.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/message_box.h"

struct BoxRequest {
  const std::string& text;
  const std::string& caption;
  MessageBoxStyle style;
  std::atomic<uint32_t> answer;  // a MessageBoxResult's bits, once answered
};

struct BoxMailbox {
  std::atomic<BoxRequest*> pending{nullptr};
  std::atomic<bool> closed{false};
  // Counts the changes of `pending` and `closed`: an asker waiting for its
  // turn sleeps on it.
  std::atomic<uint32_t> changes{0};
};

// Any thread but the front end's: posts the box, calls `wake` (which wakes
// the front end's thread and must not block) and waits for the answer.
// MESSAGE_BOX_FAILED when the mailbox is or gets closed before the answer.
MessageBoxResult ask_through_mailbox(BoxMailbox& mailbox, const std::string& text, const std::string& caption,
                                     MessageBoxStyle style, void (*wake)());

// Front end's thread: when a box waits, shows it with `show` and hands the
// answer back to the thread that asked.
using ShowBox = MessageBoxResult (*)(const std::string& text, const std::string& caption, MessageBoxStyle style);
void serve_mailbox(BoxMailbox& mailbox, ShowBox show);

// The front end's thread will serve no more (the front end has given its
// screen back): the box waiting and every box asked later get
// MESSAGE_BOX_FAILED. Called on the front end's thread, or when it no longer
// runs its loop.
void close_mailbox(BoxMailbox& mailbox);
