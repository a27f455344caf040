// The small widgets the window is built from: the view of a TImage control,
// a scroll bar, a colour swatch, a clickable label, the sunken separator
// lines, the 3 × 3 text grid, and the filter that gives the wheel to the
// effects panel.
#pragma once

#include <QAbstractScrollArea>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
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

// A scroll bar that takes keyboard focus and shows it with a highlighted
// outline. Left, Up and Page Up move it toward its minimum, Right, Down and
// Page Down toward its maximum, Home and End to either end. A disabled bar
// shows no thumb, as it has no position to move.
class TScrollBar : public QScrollBar {
 public:
  explicit TScrollBar(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// A flat button that shows its frame only under the mouse; with keyboard
// focus it shows a dotted frame.
class TFlatButton : public QToolButton {
 public:
  explicit TFlatButton(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A small sunken panel filled with the colour it holds, with the hand-point
// cursor. A click on it, or Space or Enter while it has focus, emits
// clicked() while it is enabled. A disabled swatch shows its colour faded
// into the background.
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
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor color_ = clBlack;
};

// A label that emits clicked() when it is clicked, or on Space or Enter
// while it has focus; it takes focus by Tab and shows it with a dotted frame.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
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
// for the editor to close. Tab and Shift+Tab move from cell to cell and
// leave the grid after its last or before its first cell; entering the grid
// by Tab starts at its first cell, by Shift+Tab at its last.
class TStringGrid : public QTableWidget {
 public:
  explicit TStringGrid(QWidget* parent);

  // Sets the number of columns and rows and the size of every cell.
  void SetCellLayout(int columns, int rows, int cell_width, int cell_height);
  QString Cells(int column, int row) const;
  void SetCells(int column, int row, const QString& text);

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // Whether Tab (next) or Shift+Tab from the current cell leaves the grid.
  bool TabLeaves(bool next) const;
};

// Watches controls that a wheel would change and hands the wheel over such
// a control to a scroll area unless the control has keyboard focus: the
// wheel scrolls the panel, and changes a control only once it is focused.
class TWheelScrollsArea : public QObject {
 public:
  explicit TWheelScrollsArea(QAbstractScrollArea* area);
  void Watch(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractScrollArea* area_;
};

}  // namespace qb
