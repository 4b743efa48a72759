/*
 * Makes Page Down raise the value by a page step and Page Up lower it; QScrollBar handles other
 * keys.
 */
#include "scroll_bar.h"

#include <QKeyEvent>

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
}
