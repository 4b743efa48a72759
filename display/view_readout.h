// The readout under the pointer: over the waterfall, the bars, the
// frequency scale and the colour bar a tooltip says what the point shows,
// follows the pointer, is renewed with the views while the pointer rests and
// goes when it leaves. It draws nothing on the views.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

class TForm1;

class ViewReadout final : public QObject {
 public:
  explicit ViewReadout(TForm1* form);

  // After a display tick: the text for where the pointer rests, anew.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<QString> TextAt(const QWidget* view, QPoint pos) const;
  void Show();

  TForm1* form_;
  QPointer<QWidget> view_;  // the view under the pointer, if any
  QPoint pos_;              // where on it
};
