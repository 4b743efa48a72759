// A drawing canvas over an image buffer, with the toolkit semantics the
// display relies on: colours are 0x00BBGGRR, a line leaves out its end point,
// a rectangle leaves out its right and bottom edge, and whatever falls outside
// the image is clipped away.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "tracked_columns.h"
#include "win_types.h"

enum class TPenStyle { psSolid, psClear };
enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TFont {
  TColor Color = clBlack;
  QFont Face;
};

// The canvas font of every control: the window font, 8 points at 96 dpi.
QFont DefaultCanvasFont();

class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font{clBlack, DefaultCanvasFont()};

  // The image the canvas draws on (not owned); null draws nothing.
  void Bind(QImage* image);
  QImage* Image() const { return image_; }
  // The bound image's width (0 when there is none): nothing is drawn right
  // of it.
  int Width() const { return width_; }

  // As Bind, and keeps track of each column (see TrackedColumns): lines
  // down columns are written when the image is next looked at (Settle,
  // TakeDirty, IsDirty), and then only the pixels whose colour changed, which
  // are all the changed area holds. For the paint boxes, whose every column
  // is drawn over each tick and mostly stays as it was.
  void BindTracked(QImage* image);
  // Writes to the image what has been drawn on it and not yet written.
  void Settle();

  void MoveTo(int x, int y) { penX_ = x, penY_ = y; }
  void LineTo(int x, int y);
  QPoint PenPos() const { return {penX_, penY_}; }

  // Outline with the pen, interior with the brush; covers x1..x2-1, y1..y2-1.
  void Rectangle(int x1, int y1, int x2, int y2);

  // Writes text with its top-left corner at (x, y) on a brush-coloured cell.
  void TextOut(int x, int y, const QString& text);

  // Reads a pixel as 0x00BBGGRR; outside the image the result is 0xFFFFFFFF.
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  // The part drawn on since the last TakeDirty() (on a tracked canvas: the
  // part whose pixels changed), then forgets it.
  QRect TakeDirty();
  bool IsDirty();

 private:
  // The pixels of the bound image, taken once per drawing call (taking them
  // detaches a shared image, which is not something to do per pixel).
  using Pixels = PixelView;
  Pixels Lock();
  void TrackedLine(int x0, int y0, int x, int y, QRgb rgb);
  bool Bound() const { return image_ != nullptr; }
  bool Tracked() const { return tracked_.Active(); }
  struct TextArea {
    QRect cell, drawn;
  };
  TextArea PaintText(QImage& image, int x, int y, const QString& text) const;
  void Plot(const Pixels& p, int x, int y, QRgb rgb);
  void VerticalRun(int x, int y0, int y1, QRgb rgb);  // inclusive, clipped

  QImage* image_ = nullptr;
  int width_ = 0, height_ = 0;  // of the bound image, which keeps its size
  qsizetype rowStep_ = 0;
  TrackedColumns tracked_;  // inactive unless tracked
  // Two ints, not a point: written one at a time by MoveTo and read the
  // same way, the read is forwarded from the writes without a stall.
  int penX_ = 0, penY_ = 0;
  DirtyArea dirty_;
};

QRgb ToRgb(TColor color);
TColor FromRgb(QRgb rgb);
