#include "demo/controls.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cstring>

namespace qb {

QImage ToQImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(image.scanLine(y), bitmap.ScanLine(y), std::size_t(bitmap.Width()) * 3);
  return image;
}

// ---------------------------------------------------------------- TImageView

TImageView::TImageView(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  image_.OnInvalidate = [this] { Follow(); };
}

void TImageView::SetBounds(int left, int top, int width, int height) {
  image_.Left = left;
  image_.Top = top;
  image_.Width = width;
  image_.Height = height;
  Follow();
}

void TImageView::SetPlace(int left, int top) { SetBounds(left, top, image_.Width, image_.Height); }

void TImageView::Follow() {
  setGeometry(image_.Left, image_.Top, image_.Width, image_.Height);
  update();
}

// Draws the picture unscaled at the top-left; a control without a picture
// shows nothing.
void TImageView::paintEvent(QPaintEvent*) {
  if (!image_.Picture.HasGraphic() || image_.Picture.Bitmap().Empty()) return;
  QPainter(this).drawImage(0, 0, ToQImage(image_.Picture.Bitmap()));
}

// ---------------------------------------------------------------- TColorPanel

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  SetColor(clBlack);
}

void TColorPanel::SetColor(TColor color) {
  color_ = color;
  QPalette colors = palette();
  colors.setColor(QPalette::Window, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
  setPalette(colors);
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------- TLinkLabel

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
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
  const int right = width() - 1, bottom = height() - 1;
  switch (shape_) {
    case Shape::Box:
      painter.setPen(shadow);
      painter.drawLine(0, 0, right, 0);
      painter.drawLine(0, 0, 0, bottom);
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
      auto* self = const_cast<TLiveCellDelegate*>(this);
      connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    }
    return editor;
  }
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  setItemDelegate(new TLiveCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

// A cell's size excludes the grid line drawn after it.
void TStringGrid::SetCellLayout(int columns, int rows, int cell_width, int cell_height) {
  setColumnCount(columns);
  setRowCount(rows);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultSectionSize(cell_width + 1);
  verticalHeader()->setDefaultSectionSize(cell_height + 1);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) setItem(row, column, new QTableWidgetItem);
}

QString TStringGrid::Cells(int column, int row) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}

void TStringGrid::SetCells(int column, int row, const QString& text) { item(row, column)->setText(text); }

}  // namespace qb
