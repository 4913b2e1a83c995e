#include "core/box_mailbox.h"

namespace {

constexpr int32_t NO_ANSWER = -2;

// The request's answer, once: the front end's or the closing's, whichever
// comes first. The asker returns at once and the request is gone with it.
void give_answer(BoxRequest* request, int32_t answer) {
  int32_t none = NO_ANSWER;
  if (!request->answer.compare_exchange_strong(none, answer)) return;
  request->answer.notify_all();
}

}  // namespace

MessageBoxResult ask_through_mailbox(BoxMailbox& mailbox, const std::string& text, const std::string& caption,
                                     MessageBoxStyle style, void (*wake)()) {
  BoxRequest request{text, caption, style, NO_ANSWER};
  // One box at a time: wait for the one shown to be answered.
  for (;;) {
    if (mailbox.closed.load()) return MESSAGE_BOX_FAILED;
    BoxRequest* expected = nullptr;
    if (mailbox.pending.compare_exchange_strong(expected, &request)) break;
    mailbox.pending.wait(expected);
  }
  // Closed meanwhile: the closing may not have seen this request, so take
  // it back; if it is gone already, its answer is on its way.
  if (mailbox.closed.load()) {
    BoxRequest* posted = &request;
    if (mailbox.pending.compare_exchange_strong(posted, nullptr)) {
      mailbox.pending.notify_all();
      return MESSAGE_BOX_FAILED;
    }
  }
  wake();
  int32_t answer = NO_ANSWER;
  while ((answer = request.answer.load()) == NO_ANSWER) request.answer.wait(NO_ANSWER);
  return MessageBoxResult(answer);
}

void serve_mailbox(BoxMailbox& mailbox, ShowBox show) {
  BoxRequest* request = mailbox.pending.load();
  if (request == nullptr) return;
  const MessageBoxResult answer = show(request->text, request->caption, request->style);
  // The turn is given up before the answer: once answered, the request is
  // gone.
  mailbox.pending.store(nullptr);
  mailbox.pending.notify_all();
  give_answer(request, answer);
}

void close_mailbox(BoxMailbox& mailbox) {
  mailbox.closed.store(true);
  BoxRequest* request = mailbox.pending.exchange(nullptr);
  mailbox.pending.notify_all();
  if (request != nullptr) give_answer(request, MESSAGE_BOX_FAILED);
}
