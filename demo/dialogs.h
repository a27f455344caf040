// The window's two dialogs. Both keep their state in memory only: nothing is
// read from or written to a settings file.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "quibrel/bitmap.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace qb {

class TColorPanel;

// A file dialog for pictures: the folder's subfolders and the files that
// match the chosen type, a file name box, and a preview of the selected
// picture with its size. It opens an existing file, or, for saving, chooses
// a new name or an existing file to replace once the person agrees.
class TOpenPictureDialog : public QDialog {
 public:
  enum class Purpose { Open, Save };
  explicit TOpenPictureDialog(QWidget* parent, Purpose purpose = Purpose::Open);

  // Pairs of a description and its patterns, all separated by "|"; the
  // patterns of one description are separated by ";".
  QString Filter() const { return filter_; }
  void SetFilter(const QString& filter);

  // The chosen file's full path.
  QString FileName() const { return file_name_; }
  void SetFileName(const QString& file_name) { file_name_ = file_name; }

  // Shows the dialog modally; true when the user chose a file. The window it
  // was opened from then has the keyboard focus again.
  bool Execute();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowFolder(const QString& folder);
  // Shows the picture at `path` once a worker thread has decoded it; the
  // dialog goes on meanwhile. One decode runs at a time, and of the pictures
  // asked for meanwhile only the last is decoded next.
  void ShowPreview(const QString& path);
  void StartPreview(const QString& path);
  void OpenTyped();

  Purpose purpose_;
  QString filter_, file_name_, folder_;
  std::vector<QStringList> patterns_;
  QLineEdit* folder_edit_;
  QListWidget* files_;
  QLabel* preview_;
  QLabel* preview_size_;
  QString preview_path_;     // the picture the preview is to show
  bool preview_busy_ = false;  // a decode runs
  QLineEdit* name_edit_;
  QComboBox* types_;
};

// A colour dialog: the 48 basic colours and the red, green and blue values
// of the colour being chosen. The basic colours are one stop of Tab; the
// arrows move among them and Space or Enter picks one.
class TColorDialog : public QDialog {
 public:
  explicit TColorDialog(QWidget* parent);

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // Shows the dialog modally, starting from Color; true when the user
  // confirmed, and Color is then the chosen colour.
  bool Execute();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowColor(TColor color);

  TColor color_ = clBlack;
  std::vector<TColorPanel*> basic_;
  QSpinBox* red_;
  QSpinBox* green_;
  QSpinBox* blue_;
  TColorPanel* sample_;
};

}  // namespace qb
