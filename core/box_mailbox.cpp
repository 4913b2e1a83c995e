#include "core/box_mailbox.h"

#include "platform/platform.h"

namespace {

constexpr uint32_t NO_ANSWER = uint32_t(-2);

// The request's answer, once: the front end's or the closing's, whichever
// comes first. The asker returns at once and the request is gone with it.
void give_answer(BoxRequest* request, int32_t answer) {
  uint32_t none = NO_ANSWER;
  if (!request->answer.compare_exchange_strong(none, uint32_t(answer))) return;
  platform_wake_waiters(request->answer);
}

// `pending` or `closed` changed: an asker waiting for its turn looks again.
void tell_change(BoxMailbox& mailbox) {
  mailbox.changes.fetch_add(1);
  platform_wake_waiters(mailbox.changes);
}

}  // namespace

MessageBoxResult ask_through_mailbox(BoxMailbox& mailbox, const std::string& text, const std::string& caption,
                                     MessageBoxStyle style, void (*wake)()) {
  BoxRequest request{text, caption, style, NO_ANSWER};
  // One box at a time: wait for the one shown to be answered.
  for (;;) {
    const uint32_t seen = mailbox.changes.load();
    if (mailbox.closed.load()) return MESSAGE_BOX_FAILED;
    BoxRequest* expected = nullptr;
    if (mailbox.pending.compare_exchange_strong(expected, &request)) break;
    platform_wait_until_changed(mailbox.changes, seen);
  }
  // Closed meanwhile: the closing may not have seen this request, so take
  // it back; if it is gone already, its answer is on its way.
  if (mailbox.closed.load()) {
    BoxRequest* posted = &request;
    if (mailbox.pending.compare_exchange_strong(posted, nullptr)) {
      tell_change(mailbox);
      return MESSAGE_BOX_FAILED;
    }
  }
  wake();
  uint32_t answer = NO_ANSWER;
  while ((answer = request.answer.load()) == NO_ANSWER) platform_wait_until_changed(request.answer, NO_ANSWER);
  return MessageBoxResult(int32_t(answer));
}

void serve_mailbox(BoxMailbox& mailbox, ShowBox show) {
  BoxRequest* request = mailbox.pending.load();
  if (request == nullptr) return;
  const MessageBoxResult answer = show(request->text, request->caption, request->style);
  // The turn is given up before the answer: once answered, the request is
  // gone.
  mailbox.pending.store(nullptr);
  tell_change(mailbox);
  give_answer(request, answer);
}

void close_mailbox(BoxMailbox& mailbox) {
  mailbox.closed.store(true);
  BoxRequest* request = mailbox.pending.exchange(nullptr);
  tell_change(mailbox);
  if (request != nullptr) give_answer(request, MESSAGE_BOX_FAILED);
}
