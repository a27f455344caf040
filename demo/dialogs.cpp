#include "demo/dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <utility>

#include "demo/artwork.h"
#include "demo/controls.h"
#include "quibrel/picture_file.h"

namespace qb {

// ---------------------------------------------------------------- TOpenPictureDialog

namespace {

constexpr int kPreviewSide = 160;
constexpr int kIsFolderRole = Qt::UserRole + 1;

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent, Purpose purpose) : QDialog(parent), purpose_(purpose) {
  setWindowTitle(purpose == Purpose::Open ? tr("Open") : tr("Save As"));
  folder_edit_ = new QLineEdit;
  auto* up = new QToolButton;
  up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  up->setToolTip(tr("Up One Level"));
  files_ = new QListWidget;
  files_->setMinimumSize(320, 220);
  preview_ = new QLabel;
  preview_->setFixedSize(kPreviewSide, kPreviewSide);
  preview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  preview_->setAlignment(Qt::AlignCenter);
  preview_size_ = new QLabel;
  preview_size_->setAlignment(Qt::AlignCenter);
  name_edit_ = new QLineEdit;
  types_ = new QComboBox;
  auto* buttons = new QDialogButtonBox((purpose == Purpose::Open ? QDialogButtonBox::Open : QDialogButtonBox::Save) |
                                       QDialogButtonBox::Cancel);

  auto* look_in = new QHBoxLayout;
  look_in->addWidget(new QLabel(tr("Look in:")));
  look_in->addWidget(folder_edit_, 1);
  look_in->addWidget(up);
  auto* preview_column = new QVBoxLayout;
  preview_column->addWidget(preview_);
  preview_column->addWidget(preview_size_);
  preview_column->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(files_, 1);
  middle->addLayout(preview_column);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(tr("File name:")), 0, 0);
  fields->addWidget(name_edit_, 0, 1);
  fields->addWidget(new QLabel(tr("Files of type:")), 1, 0);
  fields->addWidget(types_, 1, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(look_in);
  column->addLayout(middle, 1);
  column->addLayout(fields);
  column->addWidget(buttons);

  connect(folder_edit_, &QLineEdit::returnPressed, this, [this] { ShowFolder(folder_edit_->text()); });
  connect(up, &QToolButton::clicked, this, [this] { ShowFolder(QFileInfo(folder_).path()); });
  connect(types_, &QComboBox::currentIndexChanged, this, [this] { ShowFolder(folder_); });
  connect(files_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item && !item->data(kIsFolderRole).toBool()) {
      name_edit_->setText(item->text());
      ShowPreview(QDir(folder_).filePath(item->text()));
    } else {
      ShowPreview(QString());
    }
  });
  connect(files_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item->data(kIsFolderRole).toBool())
      ShowFolder(QDir(folder_).filePath(item->text()));
    else
      OpenTyped();
  });
  connect(name_edit_, &QLineEdit::returnPressed, this, &TOpenPictureDialog::OpenTyped);
  connect(buttons, &QDialogButtonBox::accepted, this, &TOpenPictureDialog::OpenTyped);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Enter acts on the box or list it is typed in, never through a default
  // button (nor does keyPressEvent press one): a folder typed into the folder
  // box must not open the named file.
  for (QAbstractButton* button : buttons->buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
}

// The boxes and the list have acted on Enter already and pass it on; the
// dialog presses the focused button with it and no other.
void TOpenPictureDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QDialog::keyPressEvent(event);
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
}

void TOpenPictureDialog::SetFilter(const QString& filter) {
  filter_ = filter;
  const QStringList parts = filter.split(u'|');
  const QSignalBlocker quiet(types_);
  types_->clear();
  patterns_.clear();
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    types_->addItem(parts[i]);
    patterns_.push_back(parts[i + 1].split(u';', Qt::SkipEmptyParts));
  }
}

// A window manager may leave the focus nowhere when the dialog closes right
// after a question of its own ("replace it?"): the window it was opened from
// is made active again, which gives the focus back to the control that had
// it.
bool TOpenPictureDialog::Execute() {
  const QFileInfo chosen(file_name_);
  ShowFolder(file_name_.isEmpty() ? QDir::currentPath() : chosen.absolutePath());
  name_edit_->setText(chosen.fileName());
  name_edit_->setFocus();
  const bool accepted = exec() == QDialog::Accepted;
  if (parentWidget()) parentWidget()->window()->activateWindow();
  return accepted;
}

// Lists the parent entry, the subfolders and the files that match the
// chosen type (letter case aside), each group by name.
void TOpenPictureDialog::ShowFolder(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  folder_ = dir.absolutePath();
  folder_edit_->setText(QDir::toNativeSeparators(folder_));
  files_->clear();
  const auto add = [this](const QString& name, bool is_folder) {
    auto* item = new QListWidgetItem(style()->standardIcon(is_folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon), name);
    item->setData(kIsFolderRole, is_folder);
    files_->addItem(item);
  };
  if (!dir.isRoot()) add(QStringLiteral(".."), true);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    add(name, true);
  const int type = types_->currentIndex();
  const QStringList patterns = type >= 0 && type < int(patterns_.size()) ? patterns_[std::size_t(type)] : QStringList();
  for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase)) add(name, false);
  ShowPreview(QString());
}

namespace {

// A picture made ready for the preview away from the dialog's thread.
struct TPreview {
  QImage image;  // reduced to fit the preview; null when the file is not a picture
  QSize size;    // the picture's own, upright
};

// Decodes the picture reduced as far as the decoder can while it still
// covers the preview (a picture with alpha over `background`) and fits it
// into the preview.
TPreview DecodePreview(const QString& path, const QColor& background) {
  TPreview preview;
  TLoadOptions reduced;
  reduced.reduce_to_width = reduced.reduce_to_height = kPreviewSide - 4;
  TBitmap picture;
  try {
    preview.size = LoadPictureOver(path, background, picture, reduced);
  } catch (const std::exception&) {
    return preview;
  }
  preview.image = ToQImage(picture);
  if (preview.image.width() > kPreviewSide - 4 || preview.image.height() > kPreviewSide - 4)
    preview.image =
        preview.image.scaled(kPreviewSide - 4, kPreviewSide - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return preview;
}

}  // namespace

// Shows the picture reduced to the preview's size, with its width and height
// below; "(None)" for a file that is not a picture.
void TOpenPictureDialog::ShowPreview(const QString& path) {
  preview_->clear();
  preview_size_->clear();
  preview_path_ = path;
  if (!path.isEmpty() && !preview_busy_) StartPreview(path);
}

void TOpenPictureDialog::StartPreview(const QString& path) {
  preview_busy_ = true;
  auto* decoding = new QFutureWatcher<TPreview>(this);
  connect(decoding, &QFutureWatcher<TPreview>::finished, this, [this, decoding, path] {
    decoding->deleteLater();
    preview_busy_ = false;
    if (path != preview_path_) {
      if (!preview_path_.isEmpty()) StartPreview(preview_path_);
      return;
    }
    const TPreview preview = decoding->result();
    if (preview.image.isNull()) {
      preview_->setText(tr("(None)"));
      return;
    }
    preview_->setPixmap(QPixmap::fromImage(preview.image));
    preview_size_->setText(QStringLiteral("%1 x %2").arg(preview.size.width()).arg(preview.size.height()));
  });
  decoding->setFuture(QtConcurrent::run(DecodePreview, path, preview_->palette().color(QPalette::Window)));
}

// Opens the typed name: a folder is entered, an existing file is chosen;
// for saving, a new name in an existing folder too, and an existing file
// once the person agrees to replace it.
void TOpenPictureDialog::OpenTyped() {
  const QString typed = name_edit_->text().trimmed();
  if (typed.isEmpty()) return;
  const QFileInfo target(QDir(folder_).filePath(typed));
  if (target.isDir()) {
    ShowFolder(target.absoluteFilePath());
    name_edit_->clear();
    return;
  }
  const bool chosen =
      purpose_ == Purpose::Open
          ? target.isFile()
          : target.dir().exists() &&
                (!target.exists() ||
                 QMessageBox::question(this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?")
                                                                .arg(target.fileName())) == QMessageBox::Yes);
  if (chosen) {
    file_name_ = target.absoluteFilePath();
    accept();
  } else if (purpose_ == Purpose::Open || !target.dir().exists()) {
    QMessageBox::warning(this, windowTitle(), tr("%1: file not found.").arg(typed));
  }
}

// ---------------------------------------------------------------- TColorDialog

namespace {

// The basic colours, six rows of eight.
constexpr TColor kBasicColors[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 64, 64),    RGB(255, 255, 255),
};

}  // namespace

TColorDialog::TColorDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Color"));
  auto* basic = new QGridLayout;
  basic->setSpacing(4);
  auto* basic_caption = new QLabel(tr("&Basic colors:"));
  for (int i = 0; i < 48; ++i) {
    auto* cell = new TColorPanel(this);
    if (i == 0)
      basic_caption->setBuddy(cell);
    else
      cell->setFocusPolicy(Qt::ClickFocus);
    basic_.push_back(cell);
    cell->SetColor(kBasicColors[i]);
    cell->setFixedSize(22, 18);
    connect(cell, &TColorPanel::clicked, this, [this, cell] { ShowColor(cell->Color()); });
    basic->addWidget(cell, i / 8, i % 8);
  }
  sample_ = new TColorPanel(this);
  sample_->setFixedSize(64, 48);
  sample_->setCursor(Qt::ArrowCursor);
  auto* values = new QGridLayout;
  const auto channel = [this, values](const QString& caption, int row) {
    auto* box = new QSpinBox;
    box->setRange(0, 255);
    auto* label = new QLabel(caption);
    label->setBuddy(box);
    values->addWidget(label, row, 0);
    values->addWidget(box, row, 1);
    connect(box, &QSpinBox::valueChanged, this,
            [this] { sample_->SetColor(RGB(std::uint8_t(red_->value()), std::uint8_t(green_->value()), std::uint8_t(blue_->value()))); });
    return box;
  };
  red_ = channel(tr("&Red:"), 0);
  green_ = channel(tr("&Green:"), 1);
  blue_ = channel(tr("Bl&ue:"), 2);
  values->addWidget(sample_, 0, 2, 3, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(basic_caption);
  column->addLayout(basic);
  column->addLayout(values);
  column->addWidget(buttons);
}

void TColorDialog::SetColor(TColor color) { color_ = color & 0xFFFFFF; }

// The arrows move the focus among the basic colours, eight to a row.
void TColorDialog::keyPressEvent(QKeyEvent* event) {
  const auto focused = std::find(basic_.begin(), basic_.end(), focusWidget());
  const std::pair<int, int> steps[] = {{Qt::Key_Left, -1}, {Qt::Key_Right, 1}, {Qt::Key_Up, -8}, {Qt::Key_Down, 8}};
  if (focused != basic_.end() && event->modifiers() == Qt::NoModifier)
    for (const auto& [key, step] : steps)
      if (event->key() == key) {
        const auto target = std::clamp(int(focused - basic_.begin()) + step, 0, int(basic_.size()) - 1);
        basic_[std::size_t(target)]->setFocus(Qt::OtherFocusReason);
        return;
      }
  QDialog::keyPressEvent(event);
}

void TColorDialog::ShowColor(TColor color) {
  red_->setValue(GetRValue(color));
  green_->setValue(GetGValue(color));
  blue_->setValue(GetBValue(color));
  sample_->SetColor(color);
}

bool TColorDialog::Execute() {
  ShowColor(color_);
  if (exec() != QDialog::Accepted) return false;
  color_ = sample_->Color();
  return true;
}

}  // namespace qb
