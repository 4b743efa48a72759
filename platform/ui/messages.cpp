#include "messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <deque>

#include "form.h"

namespace {
// The user-interface thread's posted messages. Outside a DeliverPostedAtEnd
// one toolkit event is posted for the queue, and it hands over all that is
// queued by then.
class Outbox final : public QObject {
 public:
  void Post(HWND window, const TMessage& m) {
    queue_.push_back({window, m});
    if (holds_ == 0 && !scheduled_) {
      scheduled_ = true;
      QCoreApplication::postEvent(this, new QEvent(HandOverType()));
    }
  }
  void Hold() { ++holds_; }
  void Release() {
    if (--holds_ == 0) HandOver();
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != HandOverType()) return QObject::event(e);
    scheduled_ = false;
    HandOver();
    return true;
  }

 private:
  struct Posted {
    QPointer<QObject> window;
    TMessage message;
  };
  static QEvent::Type HandOverType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  // A handler may post more, or wait in a nested event loop that hands over
  // the rest: each message is taken off the queue before it is handled.
  void HandOver() {
    while (!queue_.empty()) {
      Posted next = std::move(queue_.front());
      queue_.pop_front();
      // The form's message map is run directly (not through the toolkit's
      // event filters on the window, its menu bar's); a window that has gone
      // gets nothing.
      if (auto* form = dynamic_cast<TForm*>(next.window.data())) form->HandleMessage(next.message);
    }
  }

  std::deque<Posted> queue_;
  int holds_ = 0;
  bool scheduled_ = false;
};

Outbox& TheOutbox() {
  static auto* outbox = new Outbox;  // made on the user-interface thread, and kept to the end
  return *outbox;
}
}  // namespace

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return false;
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  TheOutbox().Post(window, m);
  return true;
}

DeliverPostedAtEnd::DeliverPostedAtEnd() { TheOutbox().Hold(); }
DeliverPostedAtEnd::~DeliverPostedAtEnd() { TheOutbox().Release(); }
