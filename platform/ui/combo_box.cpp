#include "combo_box.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  // Installed after the list's own filter (made with the view), so it sees
  // each key first.
  view()->installEventFilter(this);
}

// The toolkit's open list only highlights on a key and takes the item on
// Return; here a key that moves the highlight takes that item at once.
bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
  QAbstractItemView* list = view();
  if (watched != list || event->type() != QEvent::KeyPress || forwarding_)
    return QComboBox::eventFilter(watched, event);
  const int before = list->currentIndex().row();
  forwarding_ = true;
  QCoreApplication::sendEvent(list, event);  // the list's own handling, parents included
  forwarding_ = false;
  const int after = list->currentIndex().row();
  if (list->isVisible() && after >= 0 && after != before) setCurrentIndex(after);
  event->accept();  // delivered already: not to the parents a second time
  return true;
}
