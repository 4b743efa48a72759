/*
 * Mouse moves over four views of the form reach the event filter, which remembers the view and the
 * point and shows the matching text as a tooltip. The form's timer repeats that for a resting
 * pointer, so the text keeps up with new rows and magnitudes. Both ways read the program's current
 * state afresh.
 */
#include "view_readout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QToolTip>

#include "form1.h"
#include "program_state.h"
#include "readout_text.h"

namespace {
// The bars stand on row 125 of their box: 126 pixels of a bar show.
constexpr int kVisibleBarHeight = 126;
}  // namespace

ViewReadout::ViewReadout(TForm1* form) : QObject(form), form_(form) {
  for (QWidget* view : {static_cast<QWidget*>(form->imgFFT), static_cast<QWidget*>(form->PaintBox1),
                        static_cast<QWidget*>(form->imgScale), static_cast<QWidget*>(form->imgBar)}) {
    // Without tracking, moves would arrive only while a button is held.
    view->setMouseTracking(true);
    view->installEventFilter(this);
  }
}

void TForm1::AttachReadout() {
  Readout = new ViewReadout(this);
  // The handler already on the timer is moved into the new one and runs first, so the refresh sees
  // that tick's data. It must be set before this call, since a later assignment would drop the
  // refresh.
  Timer1->OnTimer = [this, tick = std::move(Timer1->OnTimer)](TObject* s) {
    tick(s);
    Readout->Refresh();
  };
}

std::optional<QString> ViewReadout::TextAt(const QWidget* view, QPoint p) const {
  const QLocale locale;
  if (view == form_->imgFFT) {
    const WaterfallRows rows{WaterfallRow, WaterfallRowsWritten, form_->imgFFT->Height(), form_->Timer1->Interval()};
    return WaterfallReadout(p.x(), p.y(), form_->imgFFT->Width(), SampleRate, rows, locale);
  }
  if (view == form_->PaintBox1) {
    const int bin = BarBin(p.x());
    // The range check keeps the index within bins 1 to 256; the 0 passed otherwise is never shown,
    // because BarReadout rejects the same bins.
    return BarReadout(p.x(), form_->PaintBox1->width(), SampleRate, bin >= 1 && bin <= 256 ? MagBuf[bin] : 0.0f,
                      kVisibleBarHeight, locale);
  }
  if (view == form_->imgScale) return ScaleReadout(p.x(), form_->imgFFT->Width(), SampleRate, locale);
  if (view == form_->imgBar) return ColourBarReadout(p.y(), Sensitivity, locale);
  return std::nullopt;
}

void ViewReadout::Show() {
  // Text exists only when view_ is set, so the code past the check may use view_.
  const std::optional<QString> text = view_ ? TextAt(view_, pos_) : std::nullopt;
  if (!text) {
    QToolTip::hideText();
    return;
  }
  // The toolkit puts a tooltip just below the pointer. Over the waterfall
  // it goes above instead when that would cover the row written next.
  QPoint at = view_->mapToGlobal(pos_);
  if (view_ == form_->imgFFT) {
    const int tipHeight = QFontMetrics(QToolTip::font()).height() + 12;
    const int below = WaterfallRow - pos_.y();
    // With a tipHeight of 28, a marker 0 to 52 rows below the pointer lifts the tip by 52 pixels;
    // a marker above it changes nothing.
    if (below >= 0 && below <= 16 + tipHeight + 8) at.ry() -= 16 + tipHeight + 8;
  }
  QToolTip::showText(at, *text, view_);
}

void ViewReadout::Refresh() {
  // A tip that has gone is not brought back by a tick, only by the next move.
  if (view_ && QToolTip::isVisible()) Show();
}

bool ViewReadout::eventFilter(QObject* watched, QEvent* event) {
  auto* view = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseMove:
      view_ = view;
      pos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
      Show();
      break;
    case QEvent::Leave:
      // A leave from a view that is no longer the current one must not clear its successor's
      // readout.
      if (view_ == view) {
        view_ = nullptr;
        QToolTip::hideText();
      }
      break;
    case QEvent::ToolTip:
      return true;  // the readout is shown on every move already
    default:
      break;
  }
  return false;
}
