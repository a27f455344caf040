/*
 * Implements the window's widgets on top of Qt's own, mostly by adding to their painting and key
 * handling. Each override deals with its special case and passes the rest to the base class where
 * that still has work to do. TImageView mirrors a TImage that it does not own: changes reach it
 * through OnInvalidate, and its geometry is read back from the control's fields. TStringGrid must
 * be given its layout before its cells are written, and its Tab handling rests on one shared test
 * for the edge cells. TWheelScrollsArea sits in front of other controls as an event filter.
 */
#include "demo/controls.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <cstring>
#include <utility>

namespace qb {

namespace {

// The keys that press a focused button.
bool IsPressKey(const QKeyEvent* event) {
  return event->modifiers() == Qt::NoModifier &&
         (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

// A dotted black frame on a white one: visible on any colour.
void DrawFocusFrame(QPainter& painter, const QRect& frame) {
  painter.setBrush(Qt::NoBrush);
  // The solid white frame goes first, so that white shows through the gaps of the dotted black
  // one.
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(frame);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  painter.drawRect(frame);
}

// `color` mixed one part in four with `background`.
QColor Faded(const QColor& color, const QColor& background) {
  // Weights are 1 to 3: a channel of 255 on a background of 192 becomes (255 + 576) / 4 = 207.
  // Equal values stay unchanged.
  const auto mix = [](int part, int rest) { return (part + 3 * rest) / 4; };
  return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                mix(color.blue(), background.blue()));
}

}  // namespace

QImage ToQImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  // Copied row by row because QImage pads its rows to four bytes: a row 5 pixels wide holds 15
  // bytes but takes up 16. BGR888 has the bitmap's byte order, so no bytes need swapping.
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(image.scanLine(y), bitmap.ScanLine(y), std::size_t(bitmap.Width()) * 3);
  return image;
}

// ---------------------------------------------------------------- TImageView

TImageView::TImageView(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  // The callback captures this view, so the view must live as long as the control can invoke it.
  // In TImageControl both are one object, and the Control base is listed first, so it is already
  // built when this runs.
  image_.OnInvalidate = [this] { Follow(); };
}

void TImageView::SetBounds(int left, int top, int width, int height) {
  // The control's fields are the only record of the place and size; Follow reads them back, so
  // they are set before it runs.
  image_.Left = left;
  image_.Top = top;
  image_.Width = width;
  image_.Height = height;
  Follow();
}

void TImageView::SetPlace(int left, int top) { SetBounds(left, top, image_.Width, image_.Height); }

void TImageView::Follow() {
  setGeometry(image_.Left, image_.Top, image_.Width, image_.Height);
  // A new picture of the same size leaves the geometry as it was, and setGeometry alone would then
  // not repaint.
  update();
}

// Draws the picture unscaled at the top-left; a control without a picture
// shows nothing.
void TImageView::paintEvent(QPaintEvent*) {
  if (!image_.Picture.HasGraphic() || image_.Picture.Bitmap().Empty()) return;
  QPainter(this).drawImage(0, 0, ToQImage(image_.Picture.Bitmap()));
}

// ---------------------------------------------------------------- TScrollBar

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(parent) { setFocusPolicy(Qt::StrongFocus); }

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  // A fixed table makes a key's direction independent of the bar's orientation and of a
  // right-to-left layout. Keys with a modifier, and all others, go on to QScrollBar.
  static constexpr std::pair<int, SliderAction> kMoves[] = {
      {Qt::Key_Left, SliderSingleStepSub}, {Qt::Key_Up, SliderSingleStepSub},   {Qt::Key_Right, SliderSingleStepAdd},
      {Qt::Key_Down, SliderSingleStepAdd}, {Qt::Key_PageUp, SliderPageStepSub}, {Qt::Key_PageDown, SliderPageStepAdd},
      {Qt::Key_Home, SliderToMinimum},     {Qt::Key_End, SliderToMaximum}};
  for (const auto& [key, move] : kMoves)
    if (event->key() == key && event->modifiers() == Qt::NoModifier) {
      triggerAction(move);
      return;
    }
  QScrollBar::keyPressEvent(event);
}

void TScrollBar::paintEvent(QPaintEvent* event) {
  if (isEnabled()) {
    QScrollBar::paintEvent(event);
  } else {
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    // The style draws only the parts named here, so leaving out the slider removes the thumb and
    // keeps the groove and arrows.
    bar.subControls = QStyle::SubControls(QStyle::SC_All) & ~QStyle::SubControls(QStyle::SC_ScrollBarSlider);
    QPainter painter(this);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, this);
  }
  if (hasFocus()) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A pen 2 wide reaches 1 to either side of its path, so the path is moved in by 1 to keep the
    // whole outline inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

// ---------------------------------------------------------------- TFlatButton

TFlatButton::TFlatButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

void TFlatButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  // drawRect with a pen 1 wide covers one pixel more than the rectangle's width and height. On a
  // button 20 wide the frame takes pixels 1 to 18, which leaves one pixel free on each side.
  DrawFocusFrame(painter, rect().adjusted(1, 1, -2, -2));
}

// ---------------------------------------------------------------- TColorPanel

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  SetColor(clBlack);
}

// The colour is kept twice: color_ is what Color returns, and the palette's Window entry is what
// paintEvent fills with. Both must change together; setPalette also brings the repaint.
void TColorPanel::SetColor(TColor color) {
  color_ = color;
  QPalette colors = palette();
  colors.setColor(QPalette::Window, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
  setPalette(colors);
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event) {
  // The release decides: a press that is dragged off the panel and let go outside does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TColorPanel::keyPressEvent(QKeyEvent* event) {
  if (IsPressKey(event))
    emit clicked();
  else
    QFrame::keyPressEvent(event);
}

// The colour fills the inside of the sunken frame.
void TColorPanel::paintEvent(QPaintEvent* event) {
  {
    // The braces end this painter before QFrame opens its own, since a widget can have only one
    // active painter at a time. The frame is thus drawn after the fill.
    QPainter painter(this);
    const QColor color = palette().color(QPalette::Window);
    // The panel's own Window entry holds the swatch colour, so the real background comes from the
    // parent. Without a parent the colour is mixed with itself and stays the same.
    const QColor background = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : color;
    painter.fillRect(contentsRect(), isEnabled() ? color : Faded(color, background));
    if (hasFocus()) DrawFocusFrame(painter, contentsRect().adjusted(1, 1, -2, -2));
  }
  QFrame::paintEvent(event);
}

// ---------------------------------------------------------------- TLinkLabel

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  if (IsPressKey(event))
    emit clicked();
  else
    QLabel::keyPressEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  // Less 1 in width and height, the frame lies on the label's outermost pixels instead of falling
  // outside at the right and bottom.
  DrawFocusFrame(painter, rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- TBevel

void TBevel::SetShape(Shape shape) {
  shape_ = shape;
  update();
}

// A lowered line is a shadow line with a highlight line beside it, below or
// to the right; a lowered box has its shadow on the top and left sides.
void TBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  // drawLine includes both end points, so these are the last pixels: a bevel 10 wide has right =
  // 9, and RightLine puts its shadow at 8 and its highlight at 9.
  const int right = width() - 1, bottom = height() - 1;
  switch (shape_) {
    case Shape::Box:
      painter.setPen(shadow);
      painter.drawLine(0, 0, right, 0);
      painter.drawLine(0, 0, 0, bottom);
      // The highlight is drawn second and so takes the two corners that both colours reach, top
      // right and bottom left.
      painter.setPen(light);
      painter.drawLine(0, bottom, right, bottom);
      painter.drawLine(right, 0, right, bottom);
      break;
    case Shape::TopLine:
      painter.setPen(shadow);
      painter.drawLine(0, 0, right, 0);
      painter.setPen(light);
      painter.drawLine(0, 1, right, 1);
      break;
    case Shape::RightLine:
      painter.setPen(shadow);
      painter.drawLine(right - 1, 0, right - 1, bottom);
      painter.setPen(light);
      painter.drawLine(right, 0, right, bottom);
      break;
  }
}

// ---------------------------------------------------------------- TStringGrid

namespace {

// Hands every keystroke of a cell editor to the cell at once.
class TLiveCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // commitData is a signal and not const, while createEditor must be const to override, hence
      // the cast.
      auto* self = const_cast<TLiveCellDelegate*>(this);
      // textEdited reports only what a person types, not setText, so refreshing the editor from
      // the cell cannot set off another commit.
      connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    }
    return editor;
  }
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  // The view does not take ownership of a delegate; the grid as its parent deletes it.
  setItemDelegate(new TLiveCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With every trigger set, a cell opens its editor as soon as it becomes current, so moving
  // between cells is enough to start typing.
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

// A cell's size excludes the grid line drawn after it.
void TStringGrid::SetCellLayout(int columns, int rows, int cell_width, int cell_height) {
  setColumnCount(columns);
  setRowCount(rows);
  // The hidden headers still govern the cell sizes. Their minimum, which otherwise comes from the
  // style, is lowered first so that it cannot hold small cells wider or higher than asked.
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultSectionSize(cell_width + 1);
  verticalHeader()->setDefaultSectionSize(cell_height + 1);
  // Gives every cell an item, which SetCells relies on. setItem deletes the item it replaces, so a
  // second call also empties the cells.
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) setItem(row, column, new QTableWidgetItem);
}

QString TStringGrid::Cells(int column, int row) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

// The cell must lie within the layout set by SetCellLayout, because its item is used without a
// test. Note that the column comes first here and the row first in item.
void TStringGrid::SetCells(int column, int row, const QString& text) { item(row, column)->setText(text); }

// In a 3 × 3 grid this is true going forward only from row 2, column 2, and going back only from
// row 0, column 0. Without a current cell it is false and the base class decides.
bool TStringGrid::TabLeaves(bool next) const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return false;
  return next ? current.row() == rowCount() - 1 && current.column() == columnCount() - 1
              : current.row() == 0 && current.column() == 0;
}

// No cell lies after the last one or before the first: the key then moves
// the focus on to the next control.
QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // QTableWidget would wrap from the last cell round to the first, and the focus could never leave
  // by Tab.
  if ((action == MoveNext && TabLeaves(true)) || (action == MovePrevious && TabLeaves(false))) return {};
  return QTableWidget::moveCursor(action, modifiers);
}

// Tab typed into the last cell's editor (Shift+Tab into the first's) closes
// the editor and moves on to the next (previous) control.
void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  // Tested before the base class closes the editor, because that call may move to the next cell.
  // Tab in row 2, column 1 of a 3 × 3 grid would otherwise find the last cell current and leave
  // one cell too early.
  const bool leaves = (next || hint == QAbstractItemDelegate::EditPreviousItem) && TabLeaves(next);
  QTableWidget::closeEditor(editor, hint);
  if (leaves) focusNextPrevChild(next);
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
  QTableWidget::focusInEvent(event);
  // Only Tab and Shift+Tab choose a cell here; a mouse click or a return to the window keeps the
  // current one.
  if (event->reason() == Qt::TabFocusReason)
    setCurrentCell(0, 0);
  else if (event->reason() == Qt::BacktabFocusReason)
    setCurrentCell(rowCount() - 1, columnCount() - 1);
}

// ---------------------------------------------------------------- TWheelScrollsArea

TWheelScrollsArea::TWheelScrollsArea(QAbstractScrollArea* area) : QObject(area), area_(area) {}

// One filter can serve many controls. It is a child of the area, so it does not outlive the scroll
// area it points to.
void TWheelScrollsArea::Watch(QWidget* control) { control->installEventFilter(this); }

bool TWheelScrollsArea::eventFilter(QObject* watched, QEvent* event) {
  // The cast holds because Watch installs the filter on widgets only. Returning false lets the
  // control handle the event as usual.
  if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) return false;
  QCoreApplication::sendEvent(area_->verticalScrollBar(), event);
  // The scroll bar may leave the event unaccepted, for instance at its end; accepting it here
  // keeps it from passing on to the control's parents, and returning true keeps it from the
  // control itself.
  event->accept();
  return true;
}

}  // namespace qb
