// The small widgets the window is built from: the view of a TImage control,
// a colour swatch, a clickable label, the sunken separator lines and the
// 3 × 3 text grid.
#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "quibrel/bitmap.h"
#include "quibrel/picture.h"

namespace qb {

// A copy of the bitmap's 24-bit rows as an image of the same byte order.
QImage ToQImage(const TBitmap& bitmap);

// Shows the picture of a TImage control at the control's Left, Top, Width
// and Height, with the picture's top-left at the view's top-left. The
// control's OnInvalidate repaints the view and moves and resizes it to the
// control's place and size (which AutoSize changes with the picture).
class TImageView : public QWidget {
 public:
  TImageView(TImage& image, QWidget* parent);

  // Sets the control's place and size and follows them.
  void SetBounds(int left, int top, int width, int height);
  void SetPlace(int left, int top);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Follow();
  TImage& image_;
};

// An image control of the window: the control itself (a TImage or TQuibrel)
// and the widget that shows it, in one object.
template <class Control>
class TImageControl : public Control, public TImageView {
 public:
  explicit TImageControl(QWidget* parent) : TImageView(static_cast<TImage&>(*this), parent) {}
};

// A small sunken panel filled with the colour it holds, with the hand-point
// cursor. A click on it while it is enabled emits clicked().
class TColorPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TColorPanel(QWidget* parent);

  TColor Color() const { return color_; }
  void SetColor(TColor color);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TColor color_ = clBlack;
};

// A label that emits clicked() when it is clicked.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(QWidget* parent) : QLabel(parent) {}

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A lowered bevel: a sunken frame around its whole area, or a single
// sunken line along its top or right side.
class TBevel : public QWidget {
 public:
  enum class Shape { Box, TopLine, RightLine };
  explicit TBevel(QWidget* parent) : QWidget(parent) {}
  void SetShape(Shape shape);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_ = Shape::Box;
};

// A grid of text cells, always in editing mode, addressed as Cells(column,
// row). Text typed into a cell belongs to the cell at once, without waiting
// for the editor to close.
class TStringGrid : public QTableWidget {
 public:
  explicit TStringGrid(QWidget* parent);

  // Sets the number of columns and rows and the size of every cell.
  void SetCellLayout(int columns, int rows, int cell_width, int cell_height);
  QString Cells(int column, int row) const;
  void SetCells(int column, int row, const QString& text);
};

}  // namespace qb
