// End-to-end tests of the demonstration window on the offscreen platform:
// every group's controls against the component's own result on the
// original, the enabling rules, the custom filter's checks, opening pictures,
// the header, the link labels, the error handler and the dialogs.
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "component/fit.h"
#include "demo/application.h"
#include "demo/artwork.h"
#include "demo/full_size_save.h"
#include "demo/window.h"
#include "quibrel/picture_file.h"
#include "quibrel/version.h"
#include "test_support.h"

namespace qb {
namespace {

// Shared by the whole test run and not cleared by Harness, so a test that provokes an error must
// clear the list itself, as filterErrorReachesTheErrorHandler does. A leftover message would fail
// the next check that the list is empty.
QStringList g_errors;  // messages that reached the application's error handler

// A window whose dialogs, message box and URL handler are replaced by
// recorders and scripted answers.
struct Harness {
  TqbDemo window;
  QStringList messages;
  // Whether the wait cursor was up as each message came, index for index with `messages`.
  std::vector<bool> hourglass_at_message;
  std::vector<QUrl> urls;
  std::optional<TColor> next_color;  // the colour the dialog confirms; cancelled when empty
  std::vector<TColor> color_presets;
  std::optional<QString> next_file;  // the file the open dialog chooses; cancelled when empty
  int open_dialogs = 0;
  std::optional<QString> next_save;  // the name a save is given; cancelled when empty
  QStringList save_captions;
  std::function<QString(const QString&, const QString&)> ask_in_dialog;  // the window's own save dialog
  bool active = false;               // the window has keyboard focus

  // The scripted members are read at the moment a dialog would open, so a test sets next_color,
  // next_file or next_save before the click or key that needs it. The callbacks capture `this`, so
  // the harness has to stay where it was built for as long as its window lives.
  Harness() {
    window.ShowMessage = [this](const QString& text) {
      messages << text;
      // overrideCursor() is null when no override is set, so the pointer is tested before its
      // shape is read.
      const QCursor* cursor = QGuiApplication::overrideCursor();
      hourglass_at_message.push_back(cursor && cursor->shape() == Qt::WaitCursor);
    };
    window.ExecuteColorDialog = [this] {
      // Recorded before the answer is looked at, so it holds the colour the dialog was preset with
      // for a cancelled choice as well as for a confirmed one.
      color_presets.push_back(window.ColorDialog1->Color());
      if (!next_color) return false;
      window.ColorDialog1->SetColor(*next_color);
      return true;
    };
    window.ExecuteOpenPictureDialog = [this] {
      ++open_dialogs;
      if (!next_file) return false;
      window.OpenPictureDialog1->SetFileName(*next_file);
      return true;
    };
    window.OpenUrl = [this](const QUrl& address) { urls.push_back(address); };
    // Must be taken before the next assignment replaces it. focusComesBackAfterReplacing puts it
    // back to go through the window's real save dialog.
    ask_in_dialog = window.AskSaveName;
    window.AskSaveName = [this](const QString& caption, const QString&) {
      save_captions << caption;
      // An empty name is how a cancelled dialog answers.
      return next_save.value_or(QString());
    };
    window.show();
    window.activateWindow();
    // Stored rather than checked here, because QVERIFY would just return from this constructor and
    // the test would carry on. Tests that depend on where the focus is, such as keyboardOrder,
    // check the flag themselves. The wait is needed since a window system activates a window some
    // time after it is asked to.
    active = QTest::qWaitForWindowActive(&window);
  }

  // The picture the effects draw on. An effect starts again from Original(), which is why the
  // tests compare this one with a reference built from that one.
  TBitmap& Working() { return window.Quibrel1->Picture.Bitmap(); }
  TBitmap& Original() { return window.tmpimg->Picture.Bitmap(); }
};

void Copy(const TBitmap& from, TBitmap& to) { to.Assign(from); }

void Stored(const QString& resource, TBitmap& bitmap) { LoadStoredPicture(resource, bitmap); }

// Qt keeps override cursors on a stack, so a null result means that each one set has also been
// restored. A handler that set the wait cursor and left without restoring it would be caught here.
bool CursorIsDefault() { return QGuiApplication::overrideCursor() == nullptr; }

// A file to open in `dir` holding `bytes`.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  // The QFile goes out of scope here, which flushes and closes it, so a caller that gets the path
  // can read the complete file at once.
  return path;
}

// A picture file of the given size and format in `dir`.
QString WritePicture(const QTemporaryDir& dir, const QString& name, int width, int height, std::uint32_t seed) {
  TBitmap bitmap;
  test::MakeNoise(bitmap, width, height, seed);
  // The encoded picture comes as a std::string that may hold zero bytes. fromStdString copies by
  // length, so they do not cut the file short.
  return WriteFile(dir, name, QByteArray::fromStdString(EncodePicture(bitmap, TPictureFormat::Bmp)));
}

// The bytes of a file of the test data.
QByteArray DataFile(const char* relative) {
  QFile file(QString::fromStdString(test::DataPath(relative)));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Answers each message box that comes up while it lives, with `answer`
// (Escape when the box has no such button), and keeps their texts.
struct MessageAnswerer {
  QTimer timer;
  QStringList asked;
  explicit MessageAnswerer(QMessageBox::StandardButton answer) {
    QObject::connect(&timer, &QTimer::timeout, [this, answer] {
      // A message box shown modally runs its own event loop inside the call that opened it, so the
      // code of the test stands still until the box closes. This timer goes on firing in that
      // inner loop and is what ends it.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Skips a tick that falls before the box is on the screen or when some other dialog is the
      // modal one; the next tick, 5 ms later, tries again.
      if (!box || !box->isVisible()) return;
      asked << box->text();
      // button() is null when the box has no such button, and Escape then closes it, so the caller
      // is not left waiting.
      if (QAbstractButton* button = box->button(answer))
        button->click();
      else
        QTest::keyClick(box, Qt::Key_Escape);
    });
    timer.start(5);
  }
};

// The default position would be the widget's centre, which on a check box or radio button wider
// than its caption can fall outside the area that reacts. A point near the top left corner lands
// on the indicator's side.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3)); }

// Gives the control keyboard focus and types the keys into the focused
// widget, as a person does after tabbing to it.
void Press(QWidget* control, std::initializer_list<int> keys) {
  control->setFocus(Qt::TabFocusReason);
  // The focused widget is looked up again for each key, since a key can move the focus and some
  // controls hand it to a child. The control must be enabled and the window active, otherwise
  // there is no focused widget to send to.
  for (int key : keys) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
}

void TypeText(QWidget* control, const char* text) {
  control->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(QApplication::focusWidget(), text);
}

// Chooses a list's item as a person does: opens the list, moves to the item
// and presses Enter.
void Choose(QComboBox* list, int index) {
  list->showPopup();
  // Moving in the view does not change the combo box yet; Enter commits the item. This also
  // signals a choice when the item was the current one already, which setCurrentIndex would pass
  // over, and the rows that re-choose a frame depend on that.
  list->view()->setCurrentIndex(list->model()->index(index, 0));
  QTest::keyClick(list->view(), Qt::Key_Return);
}

// One row of the effect table: what the person does, the call the component
// must have made on the original, and the value labels afterwards.
struct EffectCase {
  const char* name;
  std::function<void(Harness&)> act;
  std::function<void(TQuibrel&)> expect;
  // Pointers to members rather than to labels, so the table can be built before any window exists.
  // They are applied to the row's own window with `.*`.
  std::vector<std::pair<QLabel* TqbDemo::*, const char*>> labels;
};

using D = TqbDemo;
// The low byte is red and the high one blue: 192 × 65536 + 128 × 256 + 0 = 12615680.
constexpr TColor kBrushBlue = 12615680;  // RGB(0, 128, 192)
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// The table serves two tests: effectGroups compares the window with `expect`, and
// statusLineMeansTheWorkingCopy compares it with the calls the window lists. `expect` starts from
// the original, so it names just the effect that should remain after `act`, and it must draw as
// many random numbers as the window did.
std::vector<EffectCase> EffectCases() {
  return {
      // Adjustments
      {"red 35", [](Harness& h) { h.window.ScrollBar1->setValue(35); },
       [](TQuibrel& q) { q.qb_ChangeRgb(35, 0, 0); }, {{&D::Label11, "[35]"}, {&D::Label12, "[0]"}, {&D::Label13, "[0]"}}},
      {"green -20 with red 35",
       [](Harness& h) {
         // The three colour bars feed one call. Moving green afterwards has to keep red's 35, so
         // the expected call is (35, -20, 0) and not (0, -20, 0).
         h.window.ScrollBar1->setValue(35);
         h.window.ScrollBar2->setValue(-20);
       },
       [](TQuibrel& q) { q.qb_ChangeRgb(35, -20, 0); }, {{&D::Label11, "[35]"}, {&D::Label12, "[-20]"}, {&D::Label13, "[0]"}}},
      {"blue -255", [](Harness& h) { h.window.ScrollBar3->setValue(-255); },
       [](TQuibrel& q) { q.qb_ChangeRgb(0, 0, -255); }, {{&D::Label13, "[-255]"}}},
      {"contrast 40", [](Harness& h) { h.window.ScrollBar4->setValue(40); }, [](TQuibrel& q) { q.qb_Contrast(40); },
       {{&D::Label14, "[40]"}}},
      {"contrast by its right arrow",
       [](Harness& h) { QTest::mouseClick(h.window.ScrollBar4, Qt::LeftButton, {}, QPoint(172, 8)); },
       [](TQuibrel& q) { q.qb_Contrast(1); }, {{&D::Label14, "[1]"}}},
      {"contrast only, after saturation",
       [](Harness& h) {
         // The second bar replaces the first one's effect instead of adding to it: the expected
         // picture has contrast alone, while the saturation label keeps its [50].
         h.window.ScrollBar6->setValue(50);
         h.window.ScrollBar4->setValue(-30);
       },
       [](TQuibrel& q) { q.qb_Contrast(-30); }, {{&D::Label14, "[-30]"}, {&D::Label16, "[50]"}}},
      {"brightness -60", [](Harness& h) { h.window.ScrollBar5->setValue(-60); },
       [](TQuibrel& q) { q.qb_Brightness(-60); }, {{&D::Label15, "[-60]"}}},
      {"saturation -128", [](Harness& h) { h.window.ScrollBar6->setValue(-128); },
       [](TQuibrel& q) { q.qb_Saturation(-128); }, {{&D::Label16, "[-128]"}}},
      {"saturation back to 0",
       [](Harness& h) {
         // The bar starts at 0 and signals nothing when set to the value it has, so it has to
         // leave 0 first. Coming back must give the untouched original.
         h.window.ScrollBar6->setValue(128);
         h.window.ScrollBar6->setValue(0);
       },
       [](TQuibrel&) {}, {{&D::Label16, "[0]"}}},
      {"posterize 40", [](Harness& h) { h.window.ScrollBar14->setValue(40); },
       [](TQuibrel& q) { q.qb_Posterize(40); }, {{&D::Label36, "[40]"}}},
      {"solarize 128", [](Harness& h) { h.window.ScrollBar15->setValue(128); },
       [](TQuibrel& q) { q.qb_Solarize(128); }, {{&D::Label38, "[128]"}}},
      // Common effects and blur
      {"antialias", [](Harness& h) { Click(h.window.SpeedButton1); }, [](TQuibrel& q) { q.qb_AntiAlias(); }, {}},
      {"grayscale", [](Harness& h) { Click(h.window.SpeedButton2); }, [](TQuibrel& q) { q.qb_GrayScale(); }, {}},
      {"laplace", [](Harness& h) { Click(h.window.SpeedButton3); }, [](TQuibrel& q) { q.qb_Laplace(); }, {}},
      {"invert", [](Harness& h) { Click(h.window.SpeedButton4); }, [](TQuibrel& q) { q.qb_Invert(); }, {}},
      {"hipass", [](Harness& h) { Click(h.window.SpeedButton5); }, [](TQuibrel& q) { q.qb_HiPass(); }, {}},
      {"sharpen", [](Harness& h) { Click(h.window.SpeedButton6); }, [](TQuibrel& q) { q.qb_Sharpen(); }, {}},
      {"soften", [](Harness& h) { Click(h.window.SpeedButton7); }, [](TQuibrel& q) { q.qb_Soften(); }, {}},
      {"soften less", [](Harness& h) { Click(h.window.SpeedButton8); }, [](TQuibrel& q) { q.qb_SoftenLess(); }, {}},
      {"find edges", [](Harness& h) { Click(h.window.SpeedButton9); }, [](TQuibrel& q) { q.qb_FindEdges(cdUp); }, {}},
      {"edge enhance", [](Harness& h) { Click(h.window.SpeedButton10); }, [](TQuibrel& q) { q.qb_EdgeEnhance(); }, {}},
      {"draft outlines", [](Harness& h) { Click(h.window.SpeedButton11); }, [](TQuibrel& q) { q.qb_DraftOutlines(); }, {}},
      {"chalk", [](Harness& h) { Click(h.window.SpeedButton12); }, [](TQuibrel& q) { q.qb_Chalk(); }, {}},
      {"invert twice is invert once",
       [](Harness& h) {
         // The second click starts from the original again, so the picture is inverted once. If
         // effects piled up, the two inversions would cancel out and show the original.
         Click(h.window.SpeedButton4);
         Click(h.window.SpeedButton4);
       },
       [](TQuibrel& q) { q.qb_Invert(); }, {}},
      {"simple blur", [](Harness& h) { Click(h.window.SpeedButton14); }, [](TQuibrel& q) { q.qb_Blur(); }, {}},
      {"gaussian blur 50", [](Harness& h) { h.window.ScrollBar7->setValue(50); },
       [](TQuibrel& q) { q.qb_GaussianBlur(50); }, {{&D::Label20, "[50]"}}},
      {"split blur back to 1",
       [](Harness& h) {
         // 1 is the bar's starting value and setting it straight away would signal nothing, so the
         // bar goes to 7 first. Unlike saturation at 0, a split blur of 1 still counts as an
         // effect.
         h.window.ScrollBar8->setValue(7);
         h.window.ScrollBar8->setValue(1);
       },
       [](TQuibrel& q) { q.qb_SplitBlur(1); }, {{&D::Label23, "[1]"}}},
      // Emboss
      {"emboss amount 4", [](Harness& h) { h.window.ScrollBar9->setValue(4); },
       [](TQuibrel& q) { q.qb_Emboss(4, cdLeft, false); }, {{&D::Label26, "[4]"}, {&D::Label28, "[25]"}, {&D::Label30, "[50]"}}},
      {"emboss ownRight", [](Harness& h) { h.window.ComboBox1->setCurrentIndex(7); },
       [](TQuibrel& q) { q.qb_Emboss(1, cdDownRight, false); }, {{&D::Label26, "[1]"}}},
      {"emboss UpLeft", [](Harness& h) { h.window.ComboBox1->setCurrentIndex(0); },
       [](TQuibrel& q) { q.qb_Emboss(1, cdUpLeft, false); }, {}},
      {"emboss in colour", [](Harness& h) { Click(h.window.CheckBox1); },
       [](TQuibrel& q) { q.qb_Emboss(1, cdLeft, true); }, {}},
      {"rugged rusty emboss", [](Harness& h) { Click(h.window.RadioButton2); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdLeft, 1, 25, true); }, {{&D::Label28, "[25]"}}},
      {"topographical emboss", [](Harness& h) { Click(h.window.RadioButton3); },
       [](TQuibrel& q) { q.qb_TopographicalEmboss(cdLeft, false, 1, 50); }, {{&D::Label30, "[50]"}}},
      {"topographical precision 70",
       [](Harness& h) {
         // The mode comes first: the precision bar starts disabled, and its value has a place in
         // the topographical call but not in the plain emboss.
         Click(h.window.RadioButton3);
         h.window.ScrollBar11->setValue(70);
       },
       [](TQuibrel& q) { q.qb_TopographicalEmboss(cdLeft, false, 1, 70); }, {{&D::Label30, "[70]"}}},
      // Noise and transformations
      {"mono noise 30", [](Harness& h) { h.window.ScrollBar12->setValue(30); },
       [](TQuibrel& q) { q.qb_AddMonoNoise(30); }, {{&D::Label32, "[30]"}}},
      {"colour noise 30", [](Harness& h) { h.window.ScrollBar13->setValue(30); },
       [](TQuibrel& q) { q.qb_AddColorNoise(30); }, {{&D::Label34, "[30]"}}},
      {"mosaic 8", [](Harness& h) { h.window.ScrollBar16->setValue(8); }, [](TQuibrel& q) { q.qb_Mosaic(8); },
       {{&D::Label42, "[8]"}}},
      {"spray 10", [](Harness& h) { h.window.ScrollBar17->setValue(10); }, [](TQuibrel& q) { q.qb_Spray(10); },
       {{&D::Label45, "[10]"}}},
      {"horizontal mirror", [](Harness& h) { Click(h.window.CheckBox3); },
       [](TQuibrel& q) { q.qb_HorizontalMirror(); }, {}},
      {"both mirrors",
       [](Harness& h) {
         // The boxes are ticked in the reverse of the expected call order. Both mirrors stay on
         // together, unlike effects that replace one another.
         Click(h.window.CheckBox4);
         Click(h.window.CheckBox3);
       },
       [](TQuibrel& q) {
         q.qb_HorizontalMirror();
         q.qb_VerticalMirror();
       },
       {}},
      {"mirrors off again",
       [](Harness& h) {
         // Ticking and clearing the box has to lead back to the original, so the expected side
         // does nothing.
         Click(h.window.CheckBox4);
         Click(h.window.CheckBox4);
       },
       [](TQuibrel&) {}, {}},
      // Drawing
      {"pencil density 200", [](Harness& h) { h.window.ScrollBar18->setValue(200); },
       [](TQuibrel& q) { q.qb_PencilDrawing(200, 150); }, {{&D::Label46, "[200]"}, {&D::Label48, "[150]"}}},
      {"pencil inaccuracy 20", [](Harness& h) { h.window.ScrollBar19->setValue(20); },
       [](TQuibrel& q) { q.qb_PencilDrawing(255, 20); }, {{&D::Label46, "[255]"}, {&D::Label48, "[20]"}}},
      {"mono brush width 3", [](Harness& h) { h.window.ScrollBar20->setValue(3); },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kBrushBlue, clWhite, 3, 255, 0); },
       {{&D::Label52, "[3]"}, {&D::Label54, "[255]"}, {&D::Label56, "[0]"}}},
      {"mono brush noise 40", [](Harness& h) { h.window.ScrollBar22->setValue(40); },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kBrushBlue, clWhite, 1, 255, 40); }, {{&D::Label56, "[40]"}}},
      {"mono brush colour red",
       [](Harness& h) {
         h.next_color = kRed;
         Click(h.window.Panel6);
       },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kRed, clWhite, 1, 255, 0); }, {{&D::Label52, "[1]"}}},
      {"mono brush background cancelled", [](Harness& h) { Click(h.window.Panel7); },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kBrushBlue, clWhite, 1, 255, 0); }, {}},
      // Alpha gradient and interlace
      {"alpha gradient 70", [](Harness& h) { h.window.ScrollBar23->setValue(70); },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(clBlack, clWhite, 70, gsRoundRect); }, {{&D::Label61, "[70]"}}},
      {"alpha gradient ellipse", [](Harness& h) { h.window.ComboBox2->setCurrentIndex(2); },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(clBlack, clWhite, 50, gsEllipse); }, {{&D::Label61, "[50]"}}},
      {"alpha gradient source blue",
       [](Harness& h) {
         h.next_color = kBlue;
         Click(h.window.Panel9);
       },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(kBlue, clWhite, 50, gsRoundRect); }, {}},
      {"alpha gradient destination red",
       [](Harness& h) {
         // Panel8 is the destination and Panel9 the source, so the colour must arrive as the
         // second argument here and as the first in the row above.
         h.next_color = kRed;
         Click(h.window.Panel8);
       },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(clBlack, kRed, 50, gsRoundRect); }, {}},
      {"interlace line 3", [](Harness& h) { h.window.ScrollBar24->setValue(3); },
       [](TQuibrel& q) { q.qb_Interlaced(clBlack, 3, 1, 50); },
       {{&D::Label64, "[3]"}, {&D::Label66, "[1]"}, {&D::Label68, "[50]"}}},
      {"interlace space 4, alpha 0",
       [](Harness& h) {
         h.window.ScrollBar25->setValue(4);
         h.window.ScrollBar26->setValue(0);
       },
       [](TQuibrel& q) { q.qb_Interlaced(clBlack, 1, 4, 0); }, {{&D::Label66, "[4]"}, {&D::Label68, "[0]"}}},
      {"interlace colour red",
       [](Harness& h) {
         h.next_color = kRed;
         Click(h.window.Panel10);
       },
       [](TQuibrel& q) { q.qb_Interlaced(kRed, 1, 1, 50); }, {}},
      // Frames
      {"simple frame width 10", [](Harness& h) { h.window.ScrollBar27->setValue(10); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(10, 50, clBlack, gsRoundRect); }, {{&D::Label74, "[10]"}, {&D::Label76, "[50]"}}},
      {"simple frame alpha 0", [](Harness& h) { h.window.ScrollBar28->setValue(0); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 0, clBlack, gsRoundRect); }, {{&D::Label74, "[20]"}, {&D::Label76, "[0]"}}},
      {"simple frame ellipse", [](Harness& h) { Choose(h.window.ComboBox3, 2); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 50, clBlack, gsEllipse); }, {}},
      {"simple frame red",
       [](Harness& h) {
         h.next_color = kRed;
         Click(h.window.Panel11);
       },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 50, kRed, gsRoundRect); }, {}},
      {"gradient frame", [](Harness& h) { Click(h.window.RadioButton5); },
       [](TQuibrel& q) { q.qb_AddGradientFrame(20, 50, clBlack, clWhite, gsRoundRect, false); }, {{&D::Label74, "[20]"}}},
      {"gradient frame feathered, blue destination",
       [](Harness& h) {
         // The radio button comes first, since it enables both the feathering box and the
         // destination swatch; a click on either while disabled would do nothing.
         Click(h.window.RadioButton5);
         Click(h.window.CheckBox5);
         h.next_color = kBlue;
         Click(h.window.Panel12);
       },
       [](TQuibrel& q) { q.qb_AddGradientFrame(20, 50, clBlack, kBlue, gsRoundRect, true); }, {}},
      {"artistic frame", [](Harness& h) { Click(h.window.RadioButton6); },
       [](TQuibrel& q) { q.qb_AddArtisticFrame(20, 50, gsRoundRect, ftAsphalt, false); }, {}},
      {"artistic frame rock",
       [](Harness& h) {
         // Selecting the mode silently keeps it from drawing an asphalt frame first. That frame
         // would take random numbers, and effectGroups also compares the generator's state, so the
         // single expected call would no longer match.
         const QSignalBlocker quiet(h.window.RadioButton6);
         h.window.RadioButton6->setChecked(true);
         Choose(h.window.ComboBox4, 14);
       },
       [](TQuibrel& q) { q.qb_AddArtisticFrame(20, 50, gsRoundRect, ftRock, false); }, {}},
      {"bitmap frame", [](Harness& h) { Click(h.window.RadioButton7); },
       [](TQuibrel& q) {
         TBitmap texture;
         Stored(kTexturePicture, texture);
         q.qb_AddBitmapFrame(texture, 20, 50, gsRoundRect, false);
       },
       {}},
      // Re-choosing the selected item of a frame list draws the frame again.
      {"frame shape re-chosen after contrast",
       [](Harness& h) {
         // The contrast must be gone afterwards: choosing the same shape again draws the frame on
         // the original, not on the picture shown.
         h.window.ScrollBar4->setValue(40);
         Choose(h.window.ComboBox3, 1);
       },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 50, clBlack, gsRoundRect); }, {}},
      {"frame type re-chosen draws a new texture",
       [](Harness& h) {
         Click(h.window.RadioButton6);
         Choose(h.window.ComboBox4, 1);
       },
       [](TQuibrel& q) {
         // The window draws an artistic frame twice, once for the mode and once for the list. The
         // reference puts the original pixels back between its two calls but lets the generator
         // run on, so the second texture comes from the later state, as in the window.
         TBitmap original;
         Copy(q.Picture.Bitmap(), original);
         q.qb_AddArtisticFrame(20, 50, gsRoundRect, ftAsphalt, false);
         Copy(original, q.Picture.Bitmap());
         q.qb_AddArtisticFrame(20, 50, gsRoundRect, ftAsphalt, false);
       },
       {}},
      // Alpha blend
      {"alpha blend 30", [](Harness& h) { h.window.ScrollBar29->setValue(30); },
       [](TQuibrel& q) {
         TBitmap overlay;
         Stored(kOverlayPicture, overlay);
         q.qb_AlphaBlend(overlay, 30);
       },
       {{&D::Label80, "[30]"}}},
      // By keyboard alone
      {"contrast by Right", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_Right, Qt::Key_Right}); },
       [](TQuibrel& q) { q.qb_Contrast(2); }, {{&D::Label14, "[2]"}}},
      {"contrast by Left", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_Left}); },
       [](TQuibrel& q) { q.qb_Contrast(-1); }, {{&D::Label14, "[-1]"}}},
      {"contrast by Page Down", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_PageDown}); },
       [](TQuibrel& q) { q.qb_Contrast(20); }, {{&D::Label14, "[20]"}}},
      {"contrast by Page Up", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_PageUp}); },
       [](TQuibrel& q) { q.qb_Contrast(-20); }, {{&D::Label14, "[-20]"}}},
      {"contrast by End", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_End}); },
       [](TQuibrel& q) { q.qb_Contrast(255); }, {{&D::Label14, "[255]"}}},
      {"contrast by Home", [](Harness& h) { Press(h.window.ScrollBar4, {Qt::Key_Home}); },
       [](TQuibrel& q) { q.qb_Contrast(-255); }, {{&D::Label14, "[-255]"}}},
      {"frame alpha by Page Down", [](Harness& h) { Press(h.window.ScrollBar28, {Qt::Key_PageDown}); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 70, clBlack, gsRoundRect); }, {{&D::Label76, "[70]"}}},
      {"grayscale by Space", [](Harness& h) { Press(h.window.SpeedButton2, {Qt::Key_Space}); },
       [](TQuibrel& q) { q.qb_GrayScale(); }, {}},
      {"mirror by Space", [](Harness& h) { Press(h.window.CheckBox3, {Qt::Key_Space}); },
       [](TQuibrel& q) { q.qb_HorizontalMirror(); }, {}},
      {"emboss mode by Down", [](Harness& h) { Press(h.window.RadioButton1, {Qt::Key_Down}); },
       [](TQuibrel& q) { q.qb_RuggedRustyEmboss(cdLeft, 1, 25, true); }, {}},
      {"emboss direction by Down", [](Harness& h) { Press(h.window.ComboBox1, {Qt::Key_Down}); },
       [](TQuibrel& q) { q.qb_Emboss(1, cdRight, false); }, {}},
      {"frame shape by Down", [](Harness& h) { Press(h.window.ComboBox3, {Qt::Key_Down}); },
       [](TQuibrel& q) { q.qb_AddSimpleFrame(20, 50, clBlack, gsEllipse); }, {}},
      {"gradient source by Enter",
       [](Harness& h) {
         h.next_color = kBlue;
         Press(h.window.Panel9, {Qt::Key_Return});
       },
       [](TQuibrel& q) { q.qb_AddAlphaGradient(kBlue, clWhite, 50, gsRoundRect); }, {}},
      {"brush colour by Space",
       [](Harness& h) {
         h.next_color = kRed;
         Press(h.window.Panel6, {Qt::Key_Space});
       },
       [](TQuibrel& q) { q.qb_MonoBrushDrawing(kRed, clWhite, 1, 255, 0); }, {}},
      {"custom filter typed, then Apply by Space",
       [](Harness& h) {
         // Typing goes to the grid's current cell, and Tab then moves to the next column, so -1
         // and 2 become the first two cells of the top row. The centre keeps its starting 1, which
         // is the fifth number of the expected kernel.
         TypeText(h.window.StringGrid1, "-1");  // the first cell
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClicks(QApplication::focusWidget(), "2");
         // "\b" is a backspace that removes the box's starting 1. Without it the divisor could end
         // up as 12 instead of 2.
         TypeText(h.window.Edit1, "\b2");
         Press(h.window.SpeedButton13, {Qt::Key_Space});
       },
       [](TQuibrel& q) {
         const std::array<std::int32_t, 9> kernel = {-1, 2, 0, 0, 1, 0, 0, 0, 0};  // row by row
         q.qb_CustomFilter(kernel, 2);
       },
       {}},
  };
}

}  // namespace

// QTest runs the private slots one after another in the order declared here. The slots build their
// own Harness, so windows do not carry state over, but RandSeed, g_errors, the cursor and the
// current folder belong to the process and do. A failed QVERIFY or QCOMPARE returns from the
// function it stands in, which skips the rest of that slot.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startUp();
  void viewShowsPicture();
  void scrollBars();
  void effectGroups();
  void embossEnabling();
  void frameEnabling();
  void swatchesStartFromTheirColour();
  void customFilter();
  void filterErrorReachesTheErrorHandler();
  void openFittedPictures();
  void openByContent();
  void openInvalidOrCancelled();
  void header();
  void linkLabels();
  void openPictureDialog();
  void previewTellsThePicturesSize();
  void enterActsOnce();
  void focusComesBackAfterReplacing();
  void colorDialog();
  void keyboardOrder();
  void focusShows();
  void wheel();
  void disabledLook();
  void layout();
  void statusLineMeansTheWorkingCopy();
  void toolGivesTheWorkingCopy();
  void everyFormatOpens();
  void saveFullSize();
  void saveStopsBetweenSteps();
  void savePreview();
  void tooltips();
  void keys();
  void dropOpens();
  void fitsTheScreen();
};

void WindowTest::startUp() {
  // Set before the window is built, so that a random effect run during start-up would move the
  // seed away from 4242.
  RandSeed = 4242;
  Harness h;
  QCOMPARE(RandSeed, 4242u);  // start-up applies no effect
  QCOMPARE(h.window.windowTitle(), QString("TQuibrel Demo"));
  QCOMPARE(h.window.size(), QSize(589, 471));
  QCOMPARE(h.window.Client->size(), QSize(589, 471));
  QCOMPARE(h.window.Panel2->geometry(), QRect(0, 49, 589, 394));
  QCOMPARE(h.window.Panel13->geometry(), QRect(0, 443, 589, 28));
  QVERIFY(h.active);
  QCOMPARE(QApplication::focusWidget(), h.window.SpeedButton15);
  // A tool window: a small caption with a close button only, not resizable;
  // closing it still ends the program.
  QCOMPARE(h.window.windowType(), Qt::Tool);
  QCOMPARE(h.window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
           Qt::WindowFlags());
  QVERIFY(h.window.windowFlags() & Qt::WindowCloseButtonHint);
  // Equal limits are what keep the window from being resized.
  QCOMPARE(h.window.minimumSize(), h.window.maximumSize());
  QVERIFY(h.window.testAttribute(Qt::WA_QuitOnClose));
  TBitmap stored;
  LoadPicture(test::StoredPicturePath("original-204x153.bmp"), stored);
  QVERIFY(test::SamePixels(h.Original(), stored));
  // The working copy starts as an exact copy of the original, so a picture that has had no effect
  // can be recognised by comparing the two.
  QVERIFY(test::SamePixels(h.Working(), h.Original()));
  QCOMPARE(h.Working().PixelFormat(), TPixelFormat::pf24bit);
  QVERIFY(h.window.Quibrel1->AutoSize());
  QCOMPARE(h.window.Quibrel1->geometry(), QRect(8, 32, 204, 153));
  QCOMPARE(h.window.tmpimg->geometry(), QRect(8, 216, 204, 153));
  TBitmap texture, overlay;
  LoadPicture(test::StoredPicturePath("texture-64x64.bmp"), texture);
  LoadPicture(test::StoredPicturePath("overlay-204x153.bmp"), overlay);
  QVERIFY(test::SamePixels(h.window.Image2->Picture.Bitmap(), texture));
  QVERIFY(test::SamePixels(h.window.Image3->Picture.Bitmap(), overlay));

  // The starting kernel is the identity: 1 in the centre and 0 around it, which together with the
  // divisor 1 leaves a picture as it is.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      QCOMPARE(h.window.StringGrid1->Cells(column, row), QString(column == 1 && row == 1 ? "1" : "0"));
  QCOMPARE(h.window.Edit1->text(), QString("1"));
  const struct {
    QComboBox* list;
    int count, index;
    const char* text;
  } lists[] = {{h.window.ComboBox1, 8, 3, "Left"},
               {h.window.ComboBox2, 17, 1, "gsRoundRect"},
               {h.window.ComboBox3, 17, 1, "gsRoundRect"},
               {h.window.ComboBox4, 15, 1, "ftAsphalt"}};
  for (const auto& l : lists) {
    // The count pins the whole list, since items are matched to effect arguments by position; the
    // index and text pin the starting choice.
    QCOMPARE(l.list->count(), l.count);
    QCOMPARE(l.list->currentIndex(), l.index);
    QCOMPARE(l.list->currentText(), QString(l.text));
  }
  QCOMPARE(h.window.ComboBox1->itemText(7), QString("ownRight"));
  QCOMPARE(h.window.ComboBox2->itemText(16), QString("gsRadDownRight"));
  QCOMPARE(h.window.ComboBox4->itemText(14), QString("ftRock"));

  // The groups are stacked with 7 pixels between them: the first ends at 8 + 345 = 353 and the
  // second starts at 360. A change of one height therefore moves the tops of the groups below it.
  const struct {
    QWidget* group;
    int top, height;
    const char* caption;
  } groups[] = {{h.window.GroupBox1, 8, 345, "Adjustments"},       {h.window.GroupBox2, 360, 321, "Common Effects"},
                {h.window.GroupBox3, 688, 193, "Blur"},            {h.window.GroupBox4, 888, 177, "Emboss"},
                {h.window.GroupBox5, 1072, 105, "Add Noise"},      {h.window.GroupBox6, 1184, 169, "Transformations"},
                {h.window.GroupBox7, 1360, 81, "Pencil Drawing"},  {h.window.GroupBox8, 1448, 161, "Mono Brush Drawing"},
                {h.window.GroupBox9, 1616, 145, "Add Alpha Gradient"}, {h.window.GroupBox10, 1768, 129, "Interlaced"},
                {h.window.GroupBox11, 1904, 305, "Add Frame"},     {h.window.AlphaBlend, 2216, 225, "AlphaBlend"}};
  for (const auto& g : groups) {
    QCOMPARE(g.group->parentWidget(), static_cast<QWidget*>(h.window.Panel));
    QCOMPARE(g.group->geometry(), QRect(8, g.top, 297, g.height));
    QCOMPARE(static_cast<QGroupBox*>(g.group)->title(), QString(g.caption));
  }
  // The width is a group's 297 with 8 on either side. The height is the last group's end, 2216 +
  // 225 = 2441, plus 15.
  QCOMPARE(h.window.Panel->size(), QSize(313, 2456));
  QCOMPARE(h.window.OpenPictureDialog1->Filter(),
           QString("All pictures (*.bmp,*.jpg,*.jpeg,*.jpe,*.png,*.webp,*.tif,*.tiff,*.gif,*.heic,*.heif,*.avif,*.hif)|"
                   "*.bmp;*.jpg;*.jpeg;*.jpe;*.png;*.webp;*.tif;*.tiff;*.gif;*.heic;*.heif;*.avif;*.hif|"
                   "Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg,*.jpeg,*.jpe)|*.jpg;*.jpeg;*.jpe|PNG (*.png)|*.png|"
                   "WebP (*.webp)|*.webp|TIFF (*.tif,*.tiff)|*.tif;*.tiff|GIF (*.gif)|*.gif|"
                   "HEIF (*.heic,*.heif,*.avif,*.hif)|*.heic;*.heif;*.avif;*.hif|All files (*)|*"));
  // No effect has run, so the list of calls is empty and the command in Edit2 ends after the
  // output name.
  QCOMPARE(h.window.Calls().size(), std::size_t(0));
  QCOMPARE(h.window.Edit2->text(), QString("quibrel --fit demo/pictures/original-204x153.bmp preview.png"));
  QCOMPARE(h.window.Panel6->Color(), kBrushBlue);
  // The swatch's colour and what it paints are held apart, so both are checked.
  QCOMPARE(h.window.Panel6->palette().color(QPalette::Window), QColor(0, 128, 192));
  QCOMPARE(h.window.Label1->font().pixelSize(), 29);
  // fontInfo() tells the font really in use, where font() would repeat the one asked for, so a
  // font that could not be found shows up here.
  QCOMPARE(h.window.Label1->fontInfo().family(), QString("Liberation Serif"));
  QCOMPARE(h.window.Label3->fontInfo().family(), QString("Liberation Sans"));
  QVERIFY(CursorIsDefault());
}

// The view of a control shows its bitmap pixel for pixel.
void WindowTest::viewShowsPicture() {
  Harness h;
  h.window.ScrollBar1->setValue(90);  // a colour shift makes red and blue differ
  // Converting to plain RGB drops any alpha channel of the grabbed picture, which leaves three
  // colours to compare with the bitmap's three bytes.
  const QImage shown = h.window.Quibrel1->grab().toImage().convertToFormat(QImage::Format_RGB888);
  const TBitmap& working = h.Working();
  QCOMPARE(shown.size(), QSize(working.Width(), working.Height()));
  for (int y = 0; y < working.Height(); ++y)
    for (int x = 0; x < working.Width(); ++x) {
      const std::uint8_t* pixel = working.ScanLine(y) + 3 * x;
      // A bitmap row stores blue, green and red in that order, hence the indexes 2, 1, 0.
      QCOMPARE(shown.pixel(x, y), qRgb(pixel[2], pixel[1], pixel[0]));
    }
}

// Every scroll bar with its group, place, range, start, page step, enabled
// state and value label.
void WindowTest::scrollBars() {
  Harness h;
  D& w = h.window;
  // Two bars, ScrollBar10 and ScrollBar11, start disabled because the plain emboss takes neither
  // roughness nor precision; embossEnabling covers how they change.
  const struct {
    QScrollBar* bar;
    QWidget* group;
    int left, top, min, max, start, large_change;
    bool enabled;
    QLabel* value;
  } bars[] = {
      {w.ScrollBar1, w.GroupBox1, 80, 24, -255, 255, 0, 20, true, w.Label11},
      {w.ScrollBar2, w.GroupBox1, 80, 48, -255, 255, 0, 20, true, w.Label12},
      {w.ScrollBar3, w.GroupBox1, 80, 72, -255, 255, 0, 20, true, w.Label13},
      {w.ScrollBar4, w.GroupBox1, 80, 120, -255, 255, 0, 20, true, w.Label14},
      {w.ScrollBar5, w.GroupBox1, 80, 168, -255, 255, 0, 20, true, w.Label15},
      {w.ScrollBar6, w.GroupBox1, 80, 216, -128, 128, 0, 20, true, w.Label16},
      {w.ScrollBar14, w.GroupBox1, 80, 264, 0, 255, 0, 20, true, w.Label36},
      {w.ScrollBar15, w.GroupBox1, 80, 312, 0, 255, 0, 20, true, w.Label38},
      {w.ScrollBar7, w.GroupBox3, 80, 104, 1, 50, 1, 5, true, w.Label20},
      {w.ScrollBar8, w.GroupBox3, 80, 160, 1, 50, 1, 5, true, w.Label23},
      {w.ScrollBar9, w.GroupBox4, 72, 96, 1, 10, 1, 5, true, w.Label26},
      {w.ScrollBar10, w.GroupBox4, 72, 120, 1, 50, 25, 20, false, w.Label28},
      {w.ScrollBar11, w.GroupBox4, 72, 144, 1, 100, 50, 20, false, w.Label30},
      {w.ScrollBar12, w.GroupBox5, 72, 24, 0, 255, 0, 20, true, w.Label32},
      {w.ScrollBar13, w.GroupBox5, 72, 72, 0, 255, 0, 20, true, w.Label34},
      {w.ScrollBar16, w.GroupBox6, 72, 24, 0, 30, 0, 5, true, w.Label42},
      {w.ScrollBar17, w.GroupBox6, 72, 80, 0, 100, 0, 20, true, w.Label45},
      {w.ScrollBar18, w.GroupBox7, 72, 24, 0, 255, 255, 20, true, w.Label46},
      {w.ScrollBar19, w.GroupBox7, 72, 48, 0, 255, 150, 20, true, w.Label48},
      {w.ScrollBar20, w.GroupBox8, 72, 80, 1, 20, 1, 2, true, w.Label52},
      {w.ScrollBar21, w.GroupBox8, 72, 104, 0, 255, 255, 20, true, w.Label54},
      {w.ScrollBar22, w.GroupBox8, 72, 128, 0, 255, 0, 20, true, w.Label56},
      {w.ScrollBar23, w.GroupBox9, 72, 112, 0, 100, 50, 20, true, w.Label61},
      {w.ScrollBar24, w.GroupBox10, 80, 48, 1, 255, 1, 5, true, w.Label64},
      {w.ScrollBar25, w.GroupBox10, 80, 72, 1, 255, 1, 5, true, w.Label66},
      {w.ScrollBar26, w.GroupBox10, 80, 96, 0, 100, 50, 20, true, w.Label68},
      {w.ScrollBar27, w.GroupBox11, 72, 248, 1, 50, 20, 20, true, w.Label74},
      {w.ScrollBar28, w.GroupBox11, 72, 272, 0, 100, 50, 20, true, w.Label76},
      {w.ScrollBar29, w.AlphaBlend, 72, 192, 0, 100, 50, 20, true, w.Label80},
  };
  for (const auto& b : bars) {
    // QVERIFY2 takes a plain character pointer, so the name is kept in a local byte array that
    // lives as long as the checks. It tells which row failed.
    const QByteArray name = b.bar->objectName().toLatin1();
    QVERIFY2(b.bar->parentWidget() == b.group, name);
    QVERIFY2(b.bar->geometry() == QRect(b.left, b.top, 177, 16), name);
    QVERIFY2(b.bar->orientation() == Qt::Horizontal, name);
    QVERIFY2(b.bar->minimum() == b.min && b.bar->maximum() == b.max, name);
    QVERIFY2(b.bar->value() == b.start, name);
    QVERIFY2(b.bar->pageStep() == b.large_change && b.bar->singleStep() == 1, name);
    QVERIFY2(b.bar->isEnabled() == b.enabled, name);
    QVERIFY2(b.value->text() == QString("[%1]").arg(b.start), name);
    // The label stands 7 pixels right of the bar: 177 wide plus 7 is 184, so a bar at 80 has its
    // label at 264.
    QVERIFY2(b.value->pos() == QPoint(b.left + 184, b.top), name);
  }
}

// Each row's controls give exactly the component's result on the original,
// drawing the same random numbers, and leave the expected value labels.
void WindowTest::effectGroups() {
  for (const EffectCase& c : EffectCases()) {
    Harness h;
    TQuibrel reference;
    // Taken from the window's own original after start-up, so the reference and the window begin
    // with the same pixels.
    Copy(h.Original(), reference.Picture.Bitmap());
    // Set after the window exists and right before the action, so that just the row's own effects
    // use the generator.
    RandSeed = 2024;
    c.act(h);
    // Has to be read before the next line starts the generator over for the reference.
    const std::uint32_t seed_after_window = RandSeed;
    RandSeed = 2024;
    c.expect(reference);
    QVERIFY2(test::SamePixels(h.Working(), reference.Picture.Bitmap()), c.name);
    // Equal pixels could hide a different use of the generator; equal end states show that as many
    // numbers were drawn on both sides.
    QVERIFY2(RandSeed == seed_after_window, c.name);
    for (const auto& [label, text] : c.labels) QVERIFY2((h.window.*label)->text() == text, c.name);
    QVERIFY2(h.messages.isEmpty() && g_errors.isEmpty(), c.name);
    QVERIFY2(CursorIsDefault(), c.name);
  }
}

void WindowTest::embossEnabling() {
  Harness h;
  D& w = h.window;
  // The rows run in sequence on one window, so each starts from the state the one before left.
  // RadioButton2 comes twice, the second time to show that going back to the plain mode and forth
  // again enables the same controls.
  const struct {
    QRadioButton* mode;
    bool roughness, precision, is_color, is_rusty;
  } rows[] = {{w.RadioButton2, true, false, false, true},
              {w.RadioButton3, false, true, true, false},
              {w.RadioButton1, false, false, true, false},
              {w.RadioButton2, true, false, false, true}};
  // The starting state is checked on its own, before any click, since the handlers of the radio
  // buttons have not run yet. CheckBox2 is ticked although it is disabled, which is why the rugged
  // rusty row of the effect table expects true.
  QVERIFY(!w.ScrollBar10->isEnabled() && !w.ScrollBar11->isEnabled() && w.CheckBox1->isEnabled() &&
          !w.CheckBox2->isEnabled() && w.CheckBox2->isChecked());
  for (const auto& r : rows) {
    Click(r.mode);
    QCOMPARE(w.ScrollBar10->isEnabled(), r.roughness);
    QCOMPARE(w.ScrollBar11->isEnabled(), r.precision);
    QCOMPARE(w.CheckBox1->isEnabled(), r.is_color);
    QCOMPARE(w.CheckBox2->isEnabled(), r.is_rusty);
    // The list's type is spelled out because the pointers have different classes and the loop
    // needs a common one.
    for (QWidget* always : std::initializer_list<QWidget*>{w.RadioButton1, w.RadioButton2, w.RadioButton3,
                                                          w.ComboBox1, w.ScrollBar9})
      QVERIFY(always->isEnabled());
  }
}

void WindowTest::frameEnabling() {
  Harness h;
  D& w = h.window;
  // As in embossEnabling, the rows share a window. RadioButton4 is the starting mode and comes
  // last, so that choosing it has something to disable again.
  const struct {
    QRadioButton* mode;
    bool frame_type, source, destination, feathering;
  } rows[] = {{w.RadioButton5, false, true, true, true},
              {w.RadioButton6, true, false, false, true},
              {w.RadioButton7, false, false, false, true},
              {w.RadioButton4, false, true, false, false}};
  QVERIFY(!w.ComboBox4->isEnabled() && w.Panel11->isEnabled() && !w.Panel12->isEnabled() && !w.CheckBox5->isEnabled());
  for (const auto& r : rows) {
    Click(r.mode);
    QCOMPARE(w.ComboBox4->isEnabled(), r.frame_type);
    QCOMPARE(w.Panel11->isEnabled(), r.source);
    QCOMPARE(w.Panel12->isEnabled(), r.destination);
    QCOMPARE(w.CheckBox5->isEnabled(), r.feathering);
    for (QWidget* always : std::initializer_list<QWidget*>{w.RadioButton4, w.RadioButton5, w.RadioButton6,
                                                          w.RadioButton7, w.ComboBox3, w.ScrollBar27, w.ScrollBar28})
      QVERIFY(always->isEnabled());
  }
  // A disabled swatch does not open the dialog.
  Click(w.Panel12);
  QVERIFY(h.color_presets.empty());
}

// The dialog opens preset to the swatch's colour; a confirmed colour goes to
// the swatch, a cancelled one leaves it.
void WindowTest::swatchesStartFromTheirColour() {
  Harness h;
  D& w = h.window;
  Click(w.RadioButton5);  // enables the destination swatch of the frame group
  const struct {
    TColorPanel* swatch;
    TColor start;
  } swatches[] = {{w.Panel6, kBrushBlue}, {w.Panel7, clWhite},  {w.Panel9, clBlack}, {w.Panel8, clWhite},
                  {w.Panel10, clBlack},   {w.Panel11, clBlack}, {w.Panel12, clWhite}};
  for (const auto& s : swatches) {
    const QByteArray name = s.swatch->objectName().toLatin1();
    QVERIFY2(s.swatch->size() == QSize(25, 17) && s.swatch->pos().x() == 112, name);
    // Emptied for each swatch, so the comparison below also shows that one click opens the dialog
    // once.
    h.color_presets.clear();
    // The cancelled round has to come first, while the swatch still has its starting colour to
    // keep.
    h.next_color.reset();
    Click(s.swatch);
    QVERIFY2(h.color_presets == std::vector<TColor>{s.start} && s.swatch->Color() == s.start, name);
    // A colour with three different parts, so that red and blue taken the wrong way round would
    // show in the palette check.
    h.next_color = RGB(10, 20, 30);
    Click(s.swatch);
    QVERIFY2(s.swatch->Color() == RGB(10, 20, 30), name);
    QVERIFY2(s.swatch->palette().color(QPalette::Window) == QColor(10, 20, 30), name);
  }
}

void WindowTest::customFilter() {
  using Grid = std::array<const char*, 9>;  // row by row: (0,0) (1,0) (2,0) (0,1) ...
  const Grid identity = {"0", "0", "0", "0", "1", "0", "0", "0", "0"};
  // For a rejected row the kernel and divisor are placeholders that are not used; the expected
  // picture is then the original.
  const struct {
    const char* name;
    Grid cells;
    const char* divisor;
    bool rejected;
    std::array<std::int32_t, 9> kernel;  // row by row
    std::int32_t applied_divisor;
    const char* divisor_after;
  } rows[] = {
      {"identity", identity, "1", false, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, "1"},
      {"divisor 0 becomes 1", identity, "0", false, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, "1"},
      {"top-middle cell", {"0", "-1", "0", "0", "1", "0", "0", "0", "0"}, "1", false,
       {0, -1, 0, 0, 1, 0, 0, 0, 0}, 1, "1"},
      {"top-right cell", {"0", "0", "2", "0", "4", "0", "0", "0", "0"}, "+6", false,
       {0, 0, 2, 0, 4, 0, 0, 0, 0}, 6, "+6"},
      {"left-middle cell, negative divisor", {"0", "0", "0", "-1", "-2", "0", "0", "0", "0"},
       "-3", false, {0, 0, 0, -1, -2, 0, 0, 0, 0}, -3, "-3"},
      {"horizontal edges as typed", {"1", "2", "1", "0", "0", "0", "-1", "-2", "-1"}, "1", false,
       {1, 2, 1, 0, 0, 0, -1, -2, -1}, 1, "1"},
      {"empty cell", {"0", "0", "0", "0", "", "0", "0", "0", "0"}, "1", true, {}, 0, "1"},
      {"fraction", {"0", "0", "0", "0", "1.5", "0", "0", "0", "0"}, "1", true, {}, 0, "1"},
      {"letter", {"0", "x", "0", "0", "1", "0", "0", "0", "0"}, "1", true, {}, 0, "1"},
      {"space around a number", {"0", "0", "0", "0", " 1", "0", "0", "0", "0"}, "1", true, {}, 0, "1"},
      {"empty divisor", identity, "", true, {}, 0, ""},
      {"divisor beyond 32 bits", identity, "2147483648", true, {}, 0, "2147483648"},
      {"hexadecimal divisor", identity, "0x1", true, {}, 0, "0x1"},
  };
  for (const auto& r : rows) {
    Harness h;
    h.window.ScrollBar4->setValue(60);  // something to restore from
    // i counts row by row while SetCells takes the column first: i = 5 is column 2, row 1.
    for (int i = 0; i < 9; ++i) h.window.StringGrid1->SetCells(i % 3, i / 3, r.cells[std::size_t(i)]);
    h.window.Edit1->setText(r.divisor);
    Click(h.window.SpeedButton13);
    TQuibrel reference;
    Copy(h.Original(), reference.Picture.Bitmap());
    // For rejected input the reference stays the original although the contrast above had changed
    // the working copy, so the window restores the picture even when it refuses the numbers.
    if (!r.rejected) reference.qb_CustomFilter(r.kernel, r.applied_divisor);
    QVERIFY2(test::SamePixels(h.Working(), reference.Picture.Bitmap()), r.name);
    if (!r.rejected) {
      // The same kernel with rows and columns exchanged must give another picture, or a grid read
      // column by column would pass. In the top-middle row, -1 at index 1 moves to index 3. A
      // kernel that equals its transpose, such as the identity, proves nothing here and is let
      // through.
      TQuibrel transposed;
      Copy(h.Original(), transposed.Picture.Bitmap());
      std::array<std::int32_t, 9> t{};
      for (int i = 0; i < 9; ++i) t[std::size_t(i)] = r.kernel[std::size_t(3 * (i % 3) + i / 3)];
      transposed.qb_CustomFilter(t, r.applied_divisor);
      QVERIFY2(t == r.kernel || !test::SamePixels(h.Working(), transposed.Picture.Bitmap()), r.name);
    }
    // The text changes just for a divisor of 0, which becomes 1. A sign typed in front, as in
    // "+6", stays as it is.
    QVERIFY2(h.window.Edit1->text() == r.divisor_after, r.name);
    QVERIFY2(h.messages == (r.rejected ? QStringList{"Please use only integers!"} : QStringList{}), r.name);
    // A rejected row gives one message and it comes while the wait cursor is still up; an accepted
    // row gives none, so the vector is empty.
    QVERIFY2(h.hourglass_at_message == std::vector<bool>(r.rejected ? 1 : 0, true), r.name);
    QVERIFY2(CursorIsDefault(), r.name);
  }
}

// A divisor whose value is 0 without being the text "0" reaches the
// component; its error is shown by the application's handler, the cursor
// comes back, the original is kept, the working copy shows it unchanged and
// the window goes on working.
void WindowTest::filterErrorReachesTheErrorHandler() {
  for (const char* divisor : {"00", "-0"}) {
    Harness h;
    TBitmap original_before;
    Copy(h.Original(), original_before);
    // Makes the working copy differ from the original, so that finding them equal later shows a
    // restore and not an untouched picture.
    h.window.ScrollBar4->setValue(50);
    h.window.Edit1->setText(divisor);
    Click(h.window.SpeedButton13);
    // The whole list is compared, so an error reported twice fails as well as one with other
    // words.
    QCOMPARE(g_errors, QStringList{"division by zero: the convolution divisor is 0."});
    QVERIFY(test::SamePixels(h.Original(), original_before));
    QVERIFY(test::SamePixels(h.Working(), original_before));
    QCOMPARE(h.window.Edit1->text(), QString(divisor));
    QVERIFY(CursorIsDefault());
    QVERIFY(h.messages.isEmpty());
    // Cleared both for the next divisor and for the check at the end of the loop, which asks
    // whether the window still works without new errors.
    g_errors.clear();
    h.window.ScrollBar4->setValue(10);
    QCOMPARE(h.window.Label14->text(), QString("[10]"));
    QVERIFY(g_errors.isEmpty());
  }
}

void WindowTest::openFittedPictures() {
  QTemporaryDir dir;
  // The longer fit decides: 640 × 480 shrinks to 204 × 153, 800 × 400 is bound by its width to 204
  // × 102, and 153 × 204 by its height, where 153 × 0.75 = 114.75 becomes 115. Pictures that fit
  // already, like 100 × 80, are neither enlarged nor softened. The second picture sits 184 below
  // the first in each row.
  const struct {
    int width, height, fitted_width, fitted_height, left, top, original_top;
    bool softened;
  } rows[] = {{640, 480, 204, 153, 8, 32, 216, true},
              {800, 400, 204, 102, 8, 57, 241, true},
              {153, 204, 115, 153, 53, 32, 216, true},
              {204, 153, 204, 153, 8, 32, 216, false},
              {100, 80, 100, 80, 60, 68, 252, false}};
  for (const auto& r : rows) {
    const QString path = WritePicture(dir, QString("p%1x%2.bmp").arg(r.width).arg(r.height), r.width, r.height, 7);
    const QByteArray name = path.toLatin1();
    Harness h;
    h.next_file = path;
    Click(h.window.SpeedButton15);
    QVERIFY2(h.messages.isEmpty(), name);
    QVERIFY2(h.window.Quibrel1->geometry() == QRect(r.left, r.top, r.fitted_width, r.fitted_height), name);
    QVERIFY2(h.window.tmpimg->geometry() == QRect(r.left, r.original_top, r.fitted_width, r.fitted_height), name);
    // Left and Top are fields beside the widget's own geometry and have to follow it.
    QVERIFY2(h.window.Quibrel1->Left == r.left && h.window.tmpimg->Top == r.original_top, name);
    QVERIFY2(test::SamePixels(h.Working(), h.Original()), name);

    TBitmap loaded, stretched;
    LoadPicture(path.toStdString(), loaded);
    // The expected picture is built step by step here, by stretching and then antialiasing if it
    // was shrunk, instead of calling FitPicture, so the fitting itself is checked.
    stretched.SetSize(r.fitted_width, r.fitted_height);
    stretched.Canvas().StretchDraw(Rect(0, 0, r.fitted_width, r.fitted_height), loaded);
    TQuibrel softened;
    Copy(stretched, softened.Picture.Bitmap());
    if (r.softened) softened.qb_AntiAlias();
    QVERIFY2(test::SamePixels(h.Working(), softened.Picture.Bitmap()), name);

    // Effects now restore the fitted picture.
    h.window.ScrollBar5->setValue(40);
    // The stored geometry and the pictures were right before this; the effect now shows that the
    // fitted picture, not the one from start-up, is what the window restores from.
    TQuibrel reference;
    Copy(h.Original(), reference.Picture.Bitmap());
    reference.qb_Brightness(40);
    QVERIFY2(test::SamePixels(h.Working(), reference.Picture.Bitmap()), name);
    QVERIFY2(h.Working().Width() == r.fitted_width, name);
  }
}

// The content decides the format: a JPEG named .bmp and a PNG open too.
void WindowTest::openByContent() {
  QTemporaryDir dir;
  const QString jpeg_as_bmp = dir.filePath("coffee.bmp");
  QVERIFY(QFile::copy(QString::fromStdString(test::DataPath("pictures/coffee-600x400.jpg")), jpeg_as_bmp));
  const QString png = QString::fromStdString(test::DataPath("pictures/chelsea-451x300.png"));
  for (const QString& path : {jpeg_as_bmp, png}) {
    Harness h;
    h.next_file = path;
    Click(h.window.SpeedButton15);
    QVERIFY(h.messages.isEmpty());
    TBitmap loaded;
    LoadPicture(path.toStdString(), loaded);
    TQuibrel reference;
    // Here FitPicture supplies the expected result, since openFittedPictures has its own check of
    // the arithmetic.
    const FittedSize fitted = FitPicture(reference, loaded);
    QVERIFY(test::SamePixels(h.Working(), reference.Picture.Bitmap()));
    QVERIFY(test::SamePixels(h.Original(), reference.Picture.Bitmap()));
    // Pictures are centred on (110, 108) with halves rounded down. For the 600 × 400 photograph,
    // fitted to 204 × 136, that gives left 8 and top 40.
    QCOMPARE(h.window.Quibrel1->geometry(),
             QRect(110 - fitted.Width / 2, 108 - fitted.Height / 2, fitted.Width, fitted.Height));
  }
}

// A text file, truncated and damaged pictures and a picture over the size
// limit all give the message naming the file, and leave both pictures as they
// were; so does cancelling.
void WindowTest::openInvalidOrCancelled() {
  QTemporaryDir dir;
  const QByteArray jpeg = DataFile("pictures/coffee-600x400.jpg"), png = DataFile("pictures/chelsea-451x300.png");
  QByteArray damaged_jpeg = jpeg, damaged_png = png, wide_png = png;
  damaged_jpeg.replace(jpeg.size() / 2, 2, QByteArray("\xFF\xD9", 2));  // an end-of-picture marker inside the data
  // Flipping bits with an exclusive or changes the byte whatever it held, where a fixed new value
  // might by chance equal the old one.
  damaged_png[png.size() / 2] = char(damaged_png[png.size() / 2] ^ 0x55);
  // In a PNG the width follows the 8-byte signature and the header chunk's 4-byte length and
  // 4-byte type, so it starts at byte 16. It is stored high byte first: 0x00011170 is 70000.
  wide_png.replace(16, 4, QByteArray("\x00\x01\x11\x70", 4));  // 70000 pixels wide
  const QString bad[] = {
      WriteFile(dir, "notes.jpg", "not a picture\n"),
      WriteFile(dir, "empty.bmp", ""),
      WriteFile(dir, "half.jpg", jpeg.left(jpeg.size() / 2)),
      WriteFile(dir, "half.png", png.left(png.size() / 2)),
      WriteFile(dir, "damaged.jpg", damaged_jpeg),
      WriteFile(dir, "damaged.png", damaged_png),
      WriteFile(dir, "wide.png", wide_png),
  };
  std::vector<std::optional<QString>> choices(std::begin(bad), std::end(bad));
  // Adds an empty choice after the files, which makes the open dialog answer as cancelled and
  // expects no message.
  choices.emplace_back();
  for (const std::optional<QString>& choice : choices) {
    Harness h;
    // With an effect applied, the working copy differs from the original, so a failed opening that
    // reset it to the original would be noticed.
    h.window.ScrollBar4->setValue(50);
    TBitmap working_before, original_before;
    Copy(h.Working(), working_before);
    Copy(h.Original(), original_before);
    h.next_file = choice;
    Click(h.window.SpeedButton15);
    // The long-standing first line, then the loader's reason.
    QStringList expected;
    if (choice) {
      std::string reason;
      try {
        // The reason is taken from the loader itself by loading the same file directly, so the
        // test does not fix its wording.
        TBitmap unread;
        LoadPicture(choice->toStdString(), unread);
      } catch (const EPictureError& e) {
        reason = e.what();
      }
      // The message puts the reason on its second line, so a reason that is empty or has a line
      // break of its own would spoil it.
      QVERIFY(!reason.empty() && reason.find('\n') == std::string::npos);
      expected << "The selected file (" + *choice + ") is not valid BMP or JPG file\n" + QString::fromStdString(reason);
    }
    QCOMPARE(h.messages, expected);
    QVERIFY(test::SamePixels(h.Working(), working_before));
    QVERIFY(test::SamePixels(h.Original(), original_before));
    QCOMPARE(h.window.Quibrel1->geometry(), QRect(8, 32, 204, 153));
    QCOMPARE(h.window.tmpimg->geometry(), QRect(8, 216, 204, 153));
  }
}

void WindowTest::header() {
  Harness h;
  // The two header pictures run from a tint to white and from white to a tint. Just the end pixels
  // are checked, on each row.
  const struct {
    TImageControl<TQuibrel>* control;
    QRect place;
    TColor left, right;
  } rows[] = {{h.window.bg, QRect(1, 1, 216, 41), RGB(220, 210, 180), clWhite},
              {h.window.bg2, QRect(376, 1, 206, 41), clWhite, RGB(180, 210, 220)}};
  for (const auto& r : rows) {
    QCOMPARE(r.control->geometry(), r.place);
    const TBitmap& picture = r.control->Picture.Bitmap();
    QCOMPARE(QSize(picture.Width(), picture.Height()), r.place.size());
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      // The last pixel starts 3 × (width - 1) bytes into the row: 645 for a width of 216.
      const std::uint8_t* last = row + 3 * (picture.Width() - 1);
      QCOMPARE(RGB(row[2], row[1], row[0]), r.left);
      QCOMPARE(RGB(last[2], last[1], last[0]), r.right);
    }
  }
  QCOMPARE(h.window.Label39->palette().color(QPalette::WindowText), QColor(0, 128, 192));
  // One label lies a pixel down and right of the other.
  QCOMPARE(h.window.Label39->pos(), h.window.Label1->pos() + QPoint(1, 1));
}

void WindowTest::linkLabels() {
  Harness h;
  Click(h.window.Label78);
  Click(h.window.Label81);
  QCOMPARE(h.urls, (std::vector<QUrl>{QUrl("https://www.example.org/quibrel"), QUrl("mailto:quibrel@example.org")}));
  QCOMPARE(h.window.Label78->text(), QString("https://www.example.org/quibrel"));
  QCOMPARE(h.window.Label81->text(), QString("quibrel@example.org"));
}

// The open dialog lists folders and the files of the chosen type, previews
// the selected picture and returns the chosen file's full path.
void WindowTest::openPictureDialog() {
  QTemporaryDir dir;
  WritePicture(dir, "a.bmp", 20, 10, 1);
  QVERIFY(QFile::copy(QString::fromStdString(test::DataPath("pictures/coffee-600x400.jpg")), dir.filePath("b.JPG")));
  QVERIFY(QFile::copy(QString::fromStdString(test::DataPath("pictures/chelsea-451x300.png")), dir.filePath("d.png")));
  QFile(dir.filePath("c.txt")).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir("sub");
  Harness h;
  TOpenPictureDialog* dialog = h.window.OpenPictureDialog1;
  // The dialog's parts are found by their type, which works as long as the first list widget and
  // the first combo box in it are the file list and the type list.
  auto* list = dialog->findChild<QListWidget*>();
  auto* types = dialog->findChild<QComboBox*>();
  const auto names = [list] {
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    return shown;
  };
  // Giving the dialog a file also takes it to that file's folder, so this decides what is listed.
  dialog->SetFileName(dir.filePath("a.bmp"));
  QStringList choices;
  for (int i = 0; i < types->count(); ++i) choices << types->itemText(i);
  QCOMPARE(choices,
           (QStringList{"All pictures (*.bmp,*.jpg,*.jpeg,*.jpe,*.png,*.webp,*.tif,*.tiff,*.gif,*.heic,*.heif,*.avif,*.hif)",
                        "Bitmaps (*.bmp)", "Jpeg (*.jpg,*.jpeg,*.jpe)", "PNG (*.png)", "WebP (*.webp)",
                        "TIFF (*.tif,*.tiff)", "GIF (*.gif)", "HEIF (*.heic,*.heif,*.avif,*.hif)", "All files (*)"}));
  QStringList all, bitmaps, pngs, every_file, preview;
  bool decoded_later = false;
  // Execute blocks in an event loop of its own, so what happens inside is queued beforehand and
  // runs once that loop turns. Capturing locals by reference works because Execute returns before
  // they go away.
  QTimer::singleShot(0, dialog, [&] {
    all = names();
    // The indexes follow the choices checked above: 3 is PNG, 8 all files and 1 bitmaps. Bitmaps
    // come last so that a.bmp is in the list when it is selected below.
    types->setCurrentIndex(3);
    pngs = names();
    types->setCurrentIndex(8);
    every_file = names();
    types->setCurrentIndex(1);
    bitmaps = names();
    // The size is recognised by " x " in a label's text, the one sign of a finished preview that
    // can be seen from outside.
    const auto size_shown = [dialog] {
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains(" x ")) return true;
      return false;
    };
    list->setCurrentItem(list->findItems("a.bmp", Qt::MatchExactly).value(0));
    decoded_later = !size_shown();  // the picture is decoded away from the dialog
    // qWaitFor keeps the events going while it waits, which the decoded preview needs to reach the
    // label. Running out of time is noted in `preview` rather than checked here, since QVERIFY
    // would leave just the lambda and the dialog would stay open.
    if (!QTest::qWaitFor(size_shown, 10000)) preview << "no preview";
    for (const QLabel* label : dialog->findChildren<QLabel*>()) preview << label->text();
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
  });
  QVERIFY(dialog->Execute());
  // b.JPG is listed although the filter says *.jpg, so the letter case of an extension does not
  // matter. Folders come first and c.txt is left out.
  QCOMPARE(all, (QStringList{"..", "sub", "a.bmp", "b.JPG", "d.png"}));
  QCOMPARE(pngs, (QStringList{"..", "sub", "d.png"}));
  QCOMPARE(every_file, (QStringList{"..", "sub", "a.bmp", "b.JPG", "c.txt", "d.png"}));
  QCOMPARE(bitmaps, (QStringList{"..", "sub", "a.bmp"}));
  QVERIFY(decoded_later);
  QVERIFY(preview.contains("20 x 10"));
  QCOMPARE(dialog->FileName(), QFileInfo(dir.filePath("a.bmp")).absoluteFilePath());

  // Queued so that it runs inside Execute; a reject beforehand would be undone when the dialog is
  // shown.
  QTimer::singleShot(0, dialog, &QDialog::reject);
  QVERIFY(!dialog->Execute());
}

// The size below the preview is the picture's own, upright, also where the
// preview was decoded reduced (JPEG and WebP).
void WindowTest::previewTellsThePicturesSize() {
  QTemporaryDir dir;
  TBitmap noise;
  // 477 is odd, so a height worked out from a picture decoded at half, a quarter or an eighth
  // would miss it.
  test::MakeNoise(noise, 720, 477, 7);
  const std::string jpeg = EncodePicture(noise, TPictureFormat::Jpeg);
  // Orientation 6 is a quarter turn, so the upright picture swaps its sides: 720 × 477 is shown as
  // 477 x 720.
  const std::vector<std::uint8_t> turned = test::WithExif({jpeg.begin(), jpeg.end()}, test::MakeExif(6, false));
  const struct {
    const char* name;
    QByteArray bytes;
    QString size;
  } cases[] = {
      {"picture.jpg", QByteArray::fromStdString(jpeg), "720 x 477"},
      {"turned.jpg", QByteArray(reinterpret_cast<const char*>(turned.data()), qsizetype(turned.size())), "477 x 720"},
      {"picture.webp", QByteArray::fromStdString(EncodePicture(noise, TPictureFormat::WebP)), "720 x 477"},
  };
  Harness h;
  TOpenPictureDialog* dialog = h.window.OpenPictureDialog1;
  auto* list = dialog->findChild<QListWidget*>();
  for (const auto& c : cases) {
    dialog->SetFileName(WriteFile(dir, c.name, c.bytes));
    QString shown;
    QTimer::singleShot(0, dialog, [&] {
      list->setCurrentItem(list->findItems(c.name, Qt::MatchExactly).value(0));
      const auto size_shown = [&] {
        // The check keeps the text it finds as a side effect, so `shown` is filled by the time the
        // wait ends.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
          if (label->text().contains(" x ")) shown = label->text();
        return !shown.isEmpty();
      };
      // A time-out is noted and falls through to reject, because Execute would otherwise not
      // return.
      if (!QTest::qWaitFor(size_shown, 10000)) shown = "no size shown";
      dialog->reject();
    });
    QVERIFY2(!dialog->Execute(), c.name);
    QVERIFY2(shown == c.size, qPrintable(c.name + QString(" shows ") + shown));
  }
}

// Enter in the file name box or on the file list acts once: the question
// whether to replace a file, or the warning that a file is missing, comes
// once, and after "No" the dialog stays open.
void WindowTest::enterActsOnce() {
  QTemporaryDir dir;
  const QString existing = WritePicture(dir, "kept.bmp", 20, 10, 1);
  Harness h;
  // Also used further down to tell the file-list case from the others, by comparing pointers.
  QListWidget* save_list = h.window.SavePictureDialog1->findChild<QListWidget*>();
  const QString replace = "kept.bmp already exists.\nDo you want to replace it?";
  const struct {
    const char* name;
    TOpenPictureDialog* dialog;
    QString file;
    QWidget* typed_in;  // the name box when empty
    QString message;
  } cases[] = {
      {"save, name box", h.window.SavePictureDialog1, existing, nullptr, replace},
      {"save, file list", h.window.SavePictureDialog1, existing, save_list, replace},
      {"open, name box", h.window.OpenPictureDialog1, dir.filePath("gone.bmp"), nullptr, "gone.bmp: file not found."},
  };
  for (const auto& c : cases) {
    // Made before the dialog runs and dropped at the end of the case, so its timer is there when
    // the box comes up and `asked` holds the questions of this case alone.
    MessageAnswerer answerer(QMessageBox::No);
    TOpenPictureDialog* dialog = c.dialog;
    bool open_after = false;
    dialog->SetFileName(c.file);
    QTimer::singleShot(0, dialog, [&] {
      if (c.typed_in == save_list)
        save_list->setCurrentItem(save_list->findItems("kept.bmp", Qt::MatchExactly).value(0));
      // With no widget named, the one that has the focus when the dialog opens takes the key. This
      // makes the case depend on the name box having it from the start.
      QWidget* target = c.typed_in ? c.typed_in : dialog->focusWidget();
      target->setFocus();
      // If a message box comes up, this call returns after the answerer has closed it.
      QTest::keyClick(target, Qt::Key_Return);
      // Read before the reject below, which would hide the dialog in either case.
      open_after = dialog->isVisible();
      dialog->reject();
    });
    QVERIFY2(!dialog->Execute(), c.name);
    QVERIFY2(open_after, c.name);
    // Comparing the whole list is what catches a question asked twice; a check that it contains
    // the message would not.
    QVERIFY2(answerer.asked == QStringList{c.message}, qPrintable(c.name + QString(": ") + answerer.asked.join(" | ")));
  }
}

// After the replace question and the save dialog close, the keyboard focus
// is back on the window, on the control that had it.
void WindowTest::focusComesBackAfterReplacing() {
  QTemporaryDir dir;
  Harness h;
  QVERIFY(h.active);
  // Opening a picture from this folder makes the suggested name photo-preview.png, in the same
  // folder.
  h.window.OpenPicture(WritePicture(dir, "photo.bmp", 40, 30, 2));
  // A small file already has the name that will be suggested, so saving has to ask. Its 4 × 3
  // pixels cannot be taken for the fitted 40 × 30 picture, which makes the comparison after saving
  // meaningful.
  const QString replaced = WritePicture(dir, "photo-preview.png", 4, 3, 3);
  // Brings back the real dialog, which Harness had replaced by a scripted answer.
  h.window.AskSaveName = h.ask_in_dialog;
  MessageAnswerer answerer(QMessageBox::Yes);
  // Must be queued before the button is pressed, since the key press below does not return until
  // the dialog has closed. Enter accepts the suggested name and so leads to the replace question.
  QTimer::singleShot(0, h.window.SavePictureDialog1, [&h] {
    QTest::keyClick(h.window.SavePictureDialog1->focusWidget(), Qt::Key_Return);
  });
  Press(h.window.Button1, {Qt::Key_Space});
  QCOMPARE(answerer.asked.size(), 1);
  TBitmap saved;
  LoadPicture(replaced.toStdString(), saved);
  QVERIFY(test::SamePixels(saved, h.Working()));
  // The window system hands the activation back a little later than the dialogs close, so the test
  // waits for some window to be active before asking which one it is.
  QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 1000));
  QCOMPARE(QApplication::activeWindow(), &h.window);
  QCOMPARE(QApplication::focusWidget(), h.window.Button1);
}

void WindowTest::colorDialog() {
  Harness h;
  TColorDialog* dialog = h.window.ColorDialog1;
  // A caption's "&" marks the shortcut to its field and is not shown; no two
  // captions share a shortcut.
  QSet<QChar> shortcuts;
  // The letter after "&" goes into a set, so two captions with the same letter would leave the
  // count one short. A caption with a mark also needs a buddy, or its shortcut would lead nowhere.
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    const qsizetype mark = label->text().indexOf('&');
    if (mark < 0) continue;
    QVERIFY2(label->buddy(), qPrintable(label->text()));
    shortcuts.insert(label->text().at(mark + 1).toLower());
  }
  QCOMPARE(shortcuts.size(), 4);
  QSet<TColor> basic;
  // The hand cursor tells the cells of the basic colours from other colour panels in the dialog.
  // Collecting their colours in a set means that 48 also proves them different from one another.
  for (const TColorPanel* cell : dialog->findChildren<TColorPanel*>())
    if (cell->cursor().shape() == Qt::PointingHandCursor) basic.insert(cell->Color());
  QCOMPARE(basic.size(), 48);
  // A colour with three different small parts that serves as a marker: the cancelled round below
  // must still return it.
  dialog->SetColor(RGB(1, 2, 3));
  QTimer::singleShot(0, dialog, &QDialog::accept);
  QVERIFY(dialog->Execute());
  QCOMPARE(dialog->Color(), RGB(1, 2, 3));
  QTimer::singleShot(0, dialog, [dialog] {
    // Index 8 opens the second row because a row has eight cells. The click alone must not change
    // the dialog's result, which is what rejecting shows.
    Click(dialog->findChildren<TColorPanel*>().value(8));  // the second row starts with pure red
    dialog->reject();
  });
  QVERIFY(!dialog->Execute());
  QCOMPARE(dialog->Color(), RGB(1, 2, 3));
  QTimer::singleShot(0, dialog, [dialog] {
    // The same click once more, this time confirmed, so the two rounds differ just in how the
    // dialog is closed.
    Click(dialog->findChildren<TColorPanel*>().value(8));
    dialog->accept();
  });
  QVERIFY(dialog->Execute());
  QCOMPARE(dialog->Color(), RGB(255, 0, 0));
  // By keyboard: Alt+B to the basic colours, down a row and right one, Space
  // picks it, Enter on the red field confirms.
  QTimer::singleShot(0, dialog, [dialog] {
    QTest::keyClick(dialog, Qt::Key_B, Qt::AltModifier);
    // The focused widget is asked for anew with each key, because an arrow can move the focus to
    // another cell.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Space}) QTest::keyClick(QApplication::focusWidget(), key);
    QTest::keyClick(dialog, Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QVERIFY(dialog->Execute());
  QCOMPARE(dialog->Color(), RGB(255, 255, 0));
}

// The radio button of `control`'s group that Tab stops at: the checked
// one; any other control stands for itself.
QWidget* CheckedRadioOf(QWidget* control) {
  auto* radio = qobject_cast<QRadioButton*>(control);
  if (!radio) return control;
  // Limited to direct children of the same parent, which is the set of radio buttons that exclude
  // one another.
  for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (sibling->isChecked()) return sibling;
  return control;
}

// The control a focused widget belongs to: itself, or for a cell editor the
// grid it edits.
QWidget* ControlOf(QWidget* widget) {
  // Editors and inner parts that Qt creates have no name or one starting with "qt_", such as a
  // scroll area's viewport. Climbing to the first parent with a name of its own gives the control;
  // null comes back when there is none.
  while (widget && (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")))
    widget = widget->parentWidget();
  return widget;
}

// Tab from the open button visits every enabled control once, in reading
// order (of a group of radio buttons the checked one, the arrows move among
// them), each of the nine filter cells in turn, and comes back to the open
// button; Shift+Tab takes the same way back. Each control of the effects
// panel is scrolled fully into view when it takes focus.
void WindowTest::keyboardOrder() {
  const QStringList forward = {
      "SpeedButton15", "ScrollBar1",  "ScrollBar2",    "ScrollBar3",    "ScrollBar4",    "ScrollBar5",
      "ScrollBar6",    "ScrollBar14", "ScrollBar15",   "SpeedButton1",  "SpeedButton2",  "SpeedButton3",
      "SpeedButton4",  "SpeedButton5", "SpeedButton6", "SpeedButton7",  "SpeedButton8",  "SpeedButton9",
      "SpeedButton10", "SpeedButton11", "SpeedButton12", "StringGrid1", "Edit1",         "SpeedButton13",
      "SpeedButton14", "ScrollBar7",  "ScrollBar8",    "RadioButton1",  "ComboBox1",     "CheckBox1",
      "ScrollBar9",    "ScrollBar12", "ScrollBar13",   "ScrollBar16",   "ScrollBar17",   "CheckBox3",
      "CheckBox4",     "ScrollBar18", "ScrollBar19",   "Panel6",        "Panel7",        "ScrollBar20",
      "ScrollBar21",   "ScrollBar22", "ComboBox2",     "Panel9",        "Panel8",        "ScrollBar23",
      "Panel10",       "ScrollBar24", "ScrollBar25",   "ScrollBar26",   "RadioButton4",  "ComboBox3",
      "Panel11",       "ScrollBar27", "ScrollBar28",   "ScrollBar29",   "Edit2",         "Button1",
      "Button2",       "Label78",     "Label81",       "SpeedButton15"};
  // The list starts and ends with the open button, so its reverse is a full round as well.
  QStringList backward = forward;
  std::reverse(backward.begin(), backward.end());
  // Shift+Tab enters the grid from behind, so its cells begin at (2, 2) and end at (0, 0).
  const struct {
    Qt::Key key;
    const QStringList& expected;
    std::vector<QPoint> cells;  // (column, row) of the grid's current cell at each Tab inside it
  } ways[] = {{Qt::Key_Tab, forward, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
              {Qt::Key_Backtab, backward, {{2, 2}, {1, 2}, {0, 2}, {2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}}};
  for (const auto& way : ways) {
    Harness h;
    D& w = h.window;
    QVERIFY(h.active);
    w.SpeedButton15->setFocus(Qt::OtherFocusReason);
    QStringList visited = {"SpeedButton15"};
    std::vector<QPoint> cells;
    // Stops at the return to the open button. The count keeps a focus that never gets back from
    // looping for ever: a full round takes 63 steps between controls and 8 more inside the grid,
    // 71 in all, and the limit is 128.
    for (int press = 0; press < 2 * forward.size() && (visited.size() == 1 || visited.last() != "SpeedButton15");
         ++press) {
      QTest::keyClick(QApplication::focusWidget(), way.key);
      QWidget* control = ControlOf(QApplication::focusWidget());
      QVERIFY(control);
      if (control == w.StringGrid1)
        cells.emplace_back(w.StringGrid1->currentColumn(), w.StringGrid1->currentRow());
      // A name is added just when it changes, so nine stops in the grid count as one visit. A
      // control reached a second time later on would still be added and fail the comparison.
      if (control->objectName() != visited.last()) visited << control->objectName();
      if (w.Panel->isAncestorOf(control)) {
        // The control's place is translated to the viewport's coordinates, where a part scrolled
        // out of sight lies outside the viewport's own rectangle.
        const QRect shown(control->mapTo(w.ScrollBox1->viewport(), QPoint(0, 0)), control->size());
        QVERIFY2(w.ScrollBox1->viewport()->rect().contains(shown), qPrintable(control->objectName()));
      }
    }
    QCOMPARE(visited, way.expected);
    QCOMPARE(cells, way.cells);
    QVERIFY(test::SamePixels(h.Working(), h.Original()));  // moving the focus changes nothing
  }
}

// The open button shows that it has the focus from the start, before any
// key is pressed; every control Tab reaches looks different with focus.
void WindowTest::focusShows() {
  Harness h;
  D& w = h.window;
  QVERIFY(h.active);
  const QImage open_focused = w.SpeedButton15->grab().toImage();
  w.Label78->setFocus(Qt::OtherFocusReason);
  // The grab with focus was taken before any key press. Moving the focus away has to change the
  // button's look, which shows that the mark was there.
  QVERIFY(w.SpeedButton15->grab().toImage() != open_focused);
  w.setAttribute(Qt::WA_KeyboardFocusChange);  // the person works by keyboard
  const QList<QWidget*> controls = w.findChildren<QWidget*>();
  int shown = 0;
  for (QWidget* control : controls) {
    // Keeps the widgets a person can reach by Tab: enabled, visible, named by the program and,
    // among radio buttons, the checked one. The scroll area and separate windows such as the
    // dialogs are left out.
    if (!(control->focusPolicy() & Qt::TabFocus) || !control->isEnabled() || control->objectName().isEmpty() ||
        control->objectName().startsWith("qt_") || control == w.ScrollBox1 || control->isWindow() ||
        !control->isVisibleTo(&w) || CheckedRadioOf(control) != control)
      continue;
    const QByteArray name = control->objectName().toLatin1();
    (control == w.SpeedButton15 ? static_cast<QWidget*>(w.Label78) : w.SpeedButton15)->setFocus(Qt::OtherFocusReason);
    // Grabbed while another control has the focus, which the line above sees to; the open button
    // itself needs a different one to give it up to.
    const QImage without = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    // The grid passes the focus on to a cell's editor, so a focused descendant counts as well.
    QVERIFY2(control->isAncestorOf(QApplication::focusWidget()) || control->hasFocus(), name);
    QVERIFY2(control->grab().toImage() != without, name);
    ++shown;
  }
  // The same controls as in keyboardOrder: its list has 64 entries with the open button at both
  // ends. Without the count a filter that dropped everything would pass.
  QCOMPARE(shown, 63);
}

// The wheel over a control without focus scrolls the effects panel and
// leaves the control and the picture alone; over a focused control it
// changes the control, as over the panel's empty places it scrolls.
void WindowTest::wheel() {
  const auto turn = [](QWidget* widget, int notches) {
    // The middle of the widget, so the event falls on it whatever its size.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // One notch is 120 units, and a negative angle turns towards the user, which scrolls down. The
    // event goes straight to the widget, so the place of the mouse pointer does not matter.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  };
  Harness h;
  D& w = h.window;
  QVERIFY(h.active);
  QScrollBar* panel = w.ScrollBox1->verticalScrollBar();
  const struct {
    QWidget* control;
    std::function<int()> value;
  } controls[] = {{w.ScrollBar4, [&w] { return w.ScrollBar4->value(); }},
                  {w.ComboBox2, [&w] { return w.ComboBox2->currentIndex(); }},
                  {w.ScrollBar27, [&w] { return w.ScrollBar27->value(); }},
                  {w.ComboBox3, [&w] { return w.ComboBox3->currentIndex(); }}};
  for (const auto& c : controls) {
    const QByteArray name = c.control->objectName().toLatin1();
    w.SpeedButton15->setFocus(Qt::OtherFocusReason);
    // The control is brought into view first, because changing the scroll position later would
    // upset the values read next.
    w.ScrollBox1->ensureWidgetVisible(c.control);
    const int start = c.value(), top = panel->value();
    turn(c.control, 1);
    QVERIFY2(c.value() == start, name);
    QVERIFY2(panel->value() > top, name);
    // Turning back must restore the panel's position exactly, which also leaves it ready for the
    // next part.
    turn(c.control, -1);
    QVERIFY2(c.value() == start && panel->value() == top, name);
    QVERIFY2(test::SamePixels(h.Working(), h.Original()), name);

    c.control->setFocus(Qt::TabFocusReason);
    // Read again after focusing, since taking the focus may itself scroll the panel.
    const int focused_top = panel->value();
    turn(c.control, 1);
    QVERIFY2(c.value() != start, name);
    QVERIFY2(panel->value() == focused_top, name);
    // The new value has to run the effect too, not just move the control.
    QVERIFY2(!test::SamePixels(h.Working(), h.Original()), name);
    // Takes the effect away again, because the next control begins with a check that the working
    // copy still equals the original.
    w.RestoreWorkingImage();
  }
  panel->setValue(0);
  // The turn over the viewport itself, with no control beneath, starts from the top so that any
  // movement down shows.
  turn(w.ScrollBox1->viewport(), 1);
  QVERIFY(panel->value() > 0);
}

// A disabled swatch shows its colour faded, an enabled one shows it whole;
// a disabled scroll bar shows no thumb, so its position does not show.
void WindowTest::disabledLook() {
  Harness h;
  D& w = h.window;
  const auto centre = [](QWidget* widget) {
    // The middle pixel lies in the swatch's fill, away from its border.
    return QColor(widget->grab().toImage().pixel(widget->width() / 2, widget->height() / 2));
  };
  QVERIFY(!w.Panel12->isEnabled() && w.Panel11->isEnabled());
  QCOMPARE(centre(w.Panel11), QColor(Qt::black));
  // Panel12 holds white, so any other colour in the middle is the fading. No exact shade is asked
  // for.
  QVERIFY(centre(w.Panel12) != QColor(Qt::white));
  Click(w.RadioButton5);  // enables the destination swatch
  QCOMPARE(centre(w.Panel12), QColor(Qt::white));

  const auto looks = [](QScrollBar* bar, int value) {
    // Signals are held back so that moving the bar for its picture does not run an effect.
    const QSignalBlocker quiet(bar);
    bar->setValue(value);
    return bar->grab().toImage();
  };
  QVERIFY(!w.ScrollBar10->isEnabled());
  // 1 and 50 are the ends of the bar's range, where a thumb would stand furthest apart. Equal
  // pictures therefore mean that none is drawn.
  QCOMPARE(looks(w.ScrollBar10, 1), looks(w.ScrollBar10, 50));
  Click(w.RadioButton2);  // enables the roughness bar
  QVERIFY(looks(w.ScrollBar10, 1) != looks(w.ScrollBar10, 50));
}

// In every group each control lies inside the frame, below the caption and
// clear of the frame's lines; no two controls overlap or touch side by side;
// buttons and lists are wide enough for their whole caption or item.
void WindowTest::layout() {
  Harness h;
  for (QGroupBox* group : h.window.Panel->findChildren<QGroupBox*>()) {
    QStyleOptionGroupBox option;
    // initFrom copies the general state, but not the caption or the parts of the box. The style
    // needs both to tell where the caption and the contents lie.
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect caption = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The top edge is lowered by 2 pixels, which asks for a little room between the caption and
    // the first control.
    const QRect inside =
        group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, group).adjusted(0, 2, 0, 0);
    const QList<QWidget*> controls = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
      const QByteArray name = control->objectName().toLatin1();
      QVERIFY2(inside.contains(control->geometry()), name);
      QVERIFY2(!caption.intersects(control->geometry()), name);
      // Only these kinds show text that could be cut off. The size hint is the width the widget
      // asks for with its current font and text, so a wider font on another machine can fail here.
      if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) || qobject_cast<QLabel*>(control))
        QVERIFY2(control->width() >= control->sizeHint().width(), name);
      for (QWidget* other : controls)
        if (other != control)
          QVERIFY2(!control->geometry().adjusted(-3, 0, 3, 0).intersects(other->geometry()),
                   name + " and " + other->objectName().toLatin1());
    }
  }
}

namespace {

// The words of the status line after "quibrel --fit INPUT OUTPUT".
QStringList CallWords(const QString& command) {
  // The first four words are the program, --fit, the input and the output, so what follows are the
  // calls: "quibrel --fit a.bmp preview.png contrast:40" gives "contrast:40". This holds for paths
  // without spaces.
  QStringList words = command.split(u' ');
  return words.mid(4);
}

// A folder to run the tool in, where "demo" leads to the project's stored
// pictures, as the status line names them.
struct ToolFolder {
  QTemporaryDir dir;
  // The status line names the stored pictures by paths starting with "demo/", so the link lets the
  // same words work from a temporary folder, where the output can be written.
  ToolFolder() { QFile::link(QStringLiteral(QB_PROJECT_DIR "/demo"), dir.filePath("demo")); }
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Runs `command` in a POSIX shell in the folder, `quibrel` being the
  // tool built with the tests; the shell's output when it fails.
  QString Run(const QString& command) const {
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The built tool's folder goes first, so that it is found ahead of a tool of the same name
    // installed on the machine.
    environment.insert("PATH", QFileInfo(QStringLiteral(QB_TOOL_PATH)).path() + ":" + environment.value("PATH"));
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {"-c", command});
    shell.waitForFinished(60000);
    // Empty means success. A shell still running after a minute has no normal exit with code 0 to
    // show for it and is reported with the command.
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0) return {};
    return "failed: " + command + "\n" + QString::fromLocal8Bit(shell.readAllStandardError());
  }
};

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Waits for a full-size save to end; its message.
QString FinishedSave(Harness& h) {
  // The message comes last, once the save is over. value() gives an empty string when there is
  // none, where operator[] must not be used with the index -1.
  if (!QTest::qWaitFor([&h] { return !h.window.Saving(); }, 60000)) return "still saving";
  return h.messages.value(h.messages.size() - 1);
}

}  // namespace

// For every row of the effect table, the calls under the pictures, parsed as
// the tool parses them and run on the original from the same generator
// state, give the working copy.
void WindowTest::statusLineMeansTheWorkingCopy() {
  const QString here = QDir::currentPath();
  QDir::setCurrent(QStringLiteral(QB_PROJECT_DIR));  // where the picture arguments' paths lead
  for (const EffectCase& c : EffectCases()) {
    Harness h;
    RandSeed = 2024;
    c.act(h);
    const QString command = h.window.Edit2->text();
    QVERIFY2(command.startsWith("quibrel --fit demo/pictures/original-204x153.bmp preview.png"), c.name);
    const QStringList words = CallWords(command);
    // One word per call. An argument with a space in it would split a call in two and fail here
    // before anything is parsed.
    QVERIFY2(std::size_t(words.size()) == h.window.Calls().size(), c.name);
    const std::uint32_t seed_after_window = RandSeed;
    TQuibrel reference;
    Copy(h.Original(), reference.Picture.Bitmap());
    // The same start as before the window's action. Each call then draws its numbers in the order
    // the calls are listed.
    RandSeed = 2024;
    for (const QString& word : words) {
      // The order is fixed: a parsed call holds names of bitmaps, which have to be loaded before
      // the call is applied. Calls without bitmaps take the same way.
      EffectCall call = ParseEffectCall(word.toStdString());
      call.LoadBitmaps();
      call.Apply(reference);
    }
    // A random effect the row runs twice drew its picture from a later
    // state; the row's own table entry checks it.
    if (RandSeed != seed_after_window) continue;
    QVERIFY2(test::SamePixels(h.Working(), reference.Picture.Bitmap()), c.name);
  }
  // The current folder belongs to the process, so it is put back for the slots that follow.
  QDir::setCurrent(here);
}

// The status line's command, run in a shell, writes the working copy, for
// the stored picture and for an opened one; an asymmetric kernel typed into
// the grid is the tool's kernel row by row.
void WindowTest::toolGivesTheWorkingCopy() {
  ToolFolder folder;
  const QString photo = folder.Path("coffee.jpg");
  QVERIFY(QFile::copy(QString::fromStdString(test::DataPath("pictures/coffee-600x400.jpg")), photo));
  // The expected calls are compared word for word, as a person would copy them, before the shell
  // runs them.
  const struct {
    const char* name;
    std::function<void(Harness&)> act;
    const char* calls;
  } rows[] = {
      {"nothing", [](Harness&) {}, ""},
      {"contrast", [](Harness& h) { h.window.ScrollBar4->setValue(40); }, "contrast:40"},
      {"kernel typed row by row",
       [](Harness& h) {
         // The backspace clears the 0 in the cell, so the text becomes 1 and not 01 or 10.
         TypeText(h.window.StringGrid1, "\b1");
         // Eight more cells after the first, each reached by Tab. The kernel differs from its
         // transpose, so a tool reading it column by column would write another picture.
         for (const char* cell : {"2", "1", "0", "0", "0", "-1", "-2", "-1"}) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
           QTest::keyClicks(QApplication::focusWidget(), QString("\b") + cell);
         }
         Click(h.window.SpeedButton13);
       },
       "customfilter:1,2,1,0,0,0,-1,-2,-1,1"},
      {"bitmap frame",
       [](Harness& h) {
         // The mode comes first, since the width bar redraws whatever frame is selected. Moving it
         // afterwards leaves one call with the width 12.
         Click(h.window.RadioButton7);
         h.window.ScrollBar27->setValue(12);
       },
       "addbitmapframe:demo/pictures/texture-64x64.bmp,12,50,gsRoundRect,false"},
      {"both mirrors",
       [](Harness& h) {
         Click(h.window.CheckBox3);
         Click(h.window.CheckBox4);
       },
       "horizontalmirror verticalmirror"},
      {"opened photograph, alpha blend",
       [&photo](Harness& h) {
         // Opening has to come before the blend, as it replaces the original that the effect
         // starts from.
         h.next_file = photo;
         Click(h.window.SpeedButton15);
         h.window.ScrollBar29->setValue(30);
       },
       "alphablend:demo/pictures/overlay-204x153.bmp,30"},
  };
  for (const auto& r : rows) {
    Harness h;
    r.act(h);
    // Checked ahead of the run, so a wrong command is told apart from a tool that draws wrongly.
    QVERIFY2(CallWords(h.window.Edit2->text()).join(u' ') == r.calls, qPrintable(h.window.Edit2->text()));
    const QString failure = folder.Run(h.window.Edit2->text());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    TBitmap written;
    // The tool writes preview.png anew for each row, and the failure check above keeps an old file
    // from being taken for the new one.
    LoadPicture(folder.Path("preview.png").toStdString(), written);
    QVERIFY2(test::SamePixels(written, h.Working()), r.name);
  }
}

// Each format the loader reads has its own choice in the open dialog, is
// among "All pictures", and opens.
void WindowTest::everyFormatOpens() {
  QTemporaryDir dir;
  TBitmap noise;
  test::MakeNoise(noise, 64, 48, 3);
  Harness h;
  const QString filter = h.window.OpenPictureDialog1->Filter();
  // The filter alternates names and patterns between bars, so section 1 is the pattern list of the
  // first choice.
  const QString all = filter.section(u'|', 1, 1);
  for (const TReadableFormat& format : ReadableFormats()) {
    const QString extension = QString::fromLatin1(format.extensions.front());
    const QString path = dir.filePath("picture." + extension);
    try {
      // Throws EPictureError for an extension that can be read but not written. The handler then
      // takes a file from the test data instead, so both kinds of format go through the same
      // checks.
      const TPictureFormat written = PictureFormatOfName(path.toStdString());
      WriteFile(dir, "picture." + extension, QByteArray::fromStdString(EncodePicture(noise, written)));
    } catch (const EPictureError&) {  // a format only read: a sample of the test data
      const QDir samples(QString::fromStdString(test::DataPath("formats")));
      // The pattern leaves out names starting with "fuzz-" and keeps the rest.
      const QStringList sound = samples.entryList({"*." + extension}).filter(QRegularExpression("^(?!fuzz-)"));
      QVERIFY2(!sound.isEmpty(), format.name);
      QVERIFY(QFile::copy(samples.filePath(sound.front()), path));
    }
    QVERIFY2(all.split(u';').contains("*." + extension), format.name);
    // Matches a choice such as "|Jpeg (*.jpg,*.jpeg,*.jpe)|" with the extension anywhere among its
    // patterns. It needs a bar in front, which "All pictures" at the start of the filter lacks, so
    // that choice cannot stand in for the format's own.
    const QRegularExpression own_choice("\\|[^|]+ \\((\\*\\.[a-z]+,)*\\*\\." + extension + "(,\\*\\.[a-z]+)*\\)\\|");
    QVERIFY2(filter.contains(own_choice), format.name);
    // One window opens the formats in turn, so messages of the one before are cleared.
    h.messages.clear();
    h.next_file = path;
    Click(h.window.SpeedButton15);
    QVERIFY2(h.messages.isEmpty(), qPrintable(h.messages.join("; ")));
    TBitmap loaded;
    // The background is the colour of Panel5, so a picture with transparent parts is compared as
    // it looks on that panel.
    LoadPictureOver(path, h.window.Panel5->palette().color(QPalette::Window), loaded);
    TQuibrel reference;
    FitPicture(reference, loaded);
    QVERIFY2(test::SamePixels(h.Original(), reference.Picture.Bitmap()), format.name);
    QVERIFY2(h.window.Edit2->text().contains(QFileInfo(path).absoluteFilePath()), format.name);
  }
}

// "Save full size..." writes, from a worker thread while the window goes on,
// the bytes the full-size command writes: metadata and alpha kept, random
// effects from the generator at 0, as the message says.
void WindowTest::saveFullSize() {
  ToolFolder folder;
  const QString photo = folder.Path("coffee.jpg");
  QVERIFY(QFile::copy(QString::fromStdString(test::DataPath("pictures/coffee-600x400.jpg")), photo));
  TPictureFile transparent;
  test::MakeNoise(transparent.bitmap, 300, 200, 9);
  transparent.alpha.resize(300 * 200);
  // One byte per pixel. Multiplying by 7 and keeping the low 8 bits gives a pattern that runs
  // through the whole range: pixel 37 gets 259 - 256 = 3. A constant alpha could not show a
  // picture mirrored without its transparency.
  for (std::size_t i = 0; i < transparent.alpha.size(); ++i) transparent.alpha[i] = std::uint8_t(i * 7);
  const QString with_alpha = WriteFile(folder.dir, "alpha.png",
                                       QByteArray::fromStdString(EncodePicture(transparent, TPictureFormat::Png)));
  const struct {
    const char* name;
    QString input;  // empty: the stored picture
    std::function<void(Harness&)> act;
    const char* output;
    bool random;
  } rows[] = {
      {"photograph, contrast", photo, [](Harness& h) { h.window.ScrollBar4->setValue(40); }, "full.jpg", false},
      {"alpha, mirrors",
       with_alpha,
       [](Harness& h) {
         Click(h.window.CheckBox3);
         Click(h.window.CheckBox4);
       },
       "full.png", false},
      {"stored, mono noise", QString(), [](Harness& h) { h.window.ScrollBar12->setValue(30); }, "full.bmp", true},
      {"alpha, bitmap frame", with_alpha, [](Harness& h) { Click(h.window.RadioButton7); }, "framed.webp", false},
  };
  for (const auto& r : rows) {
    Harness h;
    if (!r.input.isEmpty()) {
      h.next_file = r.input;
      Click(h.window.SpeedButton15);
    }
    r.act(h);
    const QString saved = folder.Path(r.output);
    // The target is set before the click, which asks for it at once.
    h.next_save = saved;
    Click(h.window.Button2);
    QVERIFY2(h.window.Saving(), r.name);  // the click returned while the save runs
    // These checks have to come straight after the click, before any events run, since the end of
    // the save re-enables the button.
    QVERIFY2(h.window.ProgressDialog1 && h.window.ProgressDialog1->isVisible(), r.name);
    QVERIFY2(!h.window.Button2->isEnabled(), r.name);
    const QString message = FinishedSave(h);
    QVERIFY2(message.startsWith("Saved " + saved), qPrintable(message));
    // The remark about the generator belongs to random effects alone, so it must also be missing
    // in the other rows.
    QVERIFY2(message.contains("generator at 0") == r.random, qPrintable(message));
    QVERIFY2(h.save_captions == QStringList{"Save full size"}, r.name);
    QVERIFY2(h.window.Button2->isEnabled(), r.name);
    const QString tool_output = folder.Path(QString("tool-") + r.output);
    // The command comes from the same window and differs in its output name, which lets both files
    // exist side by side.
    const QString failure = folder.Run(h.window.FullSizeCommand(tool_output));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Whole files are compared, not pixels, so metadata, alpha and the encoder's settings have to
    // agree too.
    QVERIFY2(FileBytes(saved) == FileBytes(tool_output), r.name);
    TPictureFile written;
    LoadPicture(saved.toStdString(), written);
    // Alpha must survive for the input that had it and must not appear for the others.
    QVERIFY2(written.HasAlpha() == (r.input == with_alpha), r.name);
  }
  // A name that tells no format is refused with the reason, and nothing is
  // written.
  Harness h;
  // GIF is among the formats that can be opened but not written, so its extension is refused
  // although the program knows it.
  h.next_save = folder.Path("full.gif");
  Click(h.window.Button2);
  const QString message = FinishedSave(h);
  QVERIFY2(message.startsWith("Not saved: ") && message.contains(".png"), qPrintable(message));
  QVERIFY(!QFile::exists(folder.Path("full.gif")));
}

// Stopped before any of its steps, a save writes nothing.
void WindowTest::saveStopsBetweenSteps() {
  QTemporaryDir dir;
  Harness h;
  h.window.ScrollBar4->setValue(40);
  // Ticking the mirror replaces the contrast set just before, which is why a single call is left
  // in the list below.
  h.window.CheckBox3->setChecked(true);
  QFile stored(kOriginalPicture);
  stored.open(QIODevice::ReadOnly);
  // The stored picture has no file of its own, so the source gets an empty path and the bytes.
  const TPictureSource source{QString(), stored.readAll()};
  const std::string target = dir.filePath("stopped.png").toStdString();
  const std::vector<EffectCall> calls = h.window.Calls();
  QCOMPARE(calls.size(), std::size_t(1));
  // One call makes three steps: reading, the effect and writing. The loop stops at each of them in
  // turn, numbered from 0.
  for (int stop = 0; stop < int(calls.size()) + 2; ++stop) {
    std::vector<std::string> steps;
    bool stopped = false;
    try {
      SaveFullSize(source, target, calls, [&](int number, const std::string& what) {
        steps.push_back(what);
        // Returning false asks the save to stop; it answers by throwing TSaveStopped before the
        // announced step is carried out.
        return number != stop;
      });
    } catch (const TSaveStopped&) {
      stopped = true;
    }
    QVERIFY(stopped);
    // The step that was refused has been announced too, so a stop at 1 leaves two entries.
    QCOMPARE(int(steps.size()), stop + 1);
    // Checked in each round, also for the stop at the last step, where the picture is finished but
    // not yet written.
    QVERIFY(!QFile::exists(QString::fromStdString(target)));
  }
  std::vector<std::string> steps;
  SaveFullSize(source, target, calls, [&](int, const std::string& what) {
    steps.push_back(what);
    return true;
  });
  // The run that nobody stops shows that the loop above covered each step and no more.
  QCOMPARE(steps.size(), std::size_t(3));
  QVERIFY(steps[0].starts_with("reading ") && steps[1].starts_with("horizontalmirror ") &&
          steps[2].starts_with("writing "));
}

// "Save preview..." writes the working copy as it is shown.
void WindowTest::savePreview() {
  QTemporaryDir dir;
  Harness h;
  // Random noise, so a preview drawn again for the file would differ from the one on the screen
  // unless the generator stood at the same place.
  h.window.ScrollBar13->setValue(25);
  h.next_save = dir.filePath("preview.png");
  Click(h.window.Button1);
  QCOMPARE(h.save_captions, QStringList{"Save preview"});
  TBitmap saved;
  LoadPicture(h.next_save->toStdString(), saved);
  QVERIFY(test::SamePixels(saved, h.Working()));
  // An extension that names no picture format gives a message with a first line of its own and
  // then the reason.
  h.next_save = dir.filePath("preview.txt");
  Click(h.window.Button1);
  QCOMPARE(h.messages.size(), 1);
  QVERIFY(h.messages[0].startsWith("The preview was not saved\n"));
  // A cancelled save is silent, so the count stays at the one message from before.
  h.next_save.reset();
  Click(h.window.Button1);
  QCOMPARE(h.messages.size(), 1);
}

// Every control of the effects panel tells, from the declaration, what each
// effect it runs does; the mirrors say which way they turn the picture.
void WindowTest::tooltips() {
  Harness h;
  D& w = h.window;
  // The two pictures do not take the focus, so the search below would miss them and they are named
  // here.
  QList<QWidget*> controls = {w.Image2, w.Image3};
  for (QWidget* control : w.Panel->findChildren<QWidget*>())
    if ((control->focusPolicy() & Qt::TabFocus) && !control->objectName().isEmpty() &&
        !control->objectName().startsWith("qt_"))
      controls << control;
  // Of the 63 controls on the Tab round 57 lie in the panel. Six that start disabled and five
  // radio buttons that are not checked make 68, and the two pictures 70. A new control in the
  // panel changes this number.
  QCOMPARE(controls.size(), 70);
  for (QWidget* control : controls) {
    const QByteArray name = control->objectName().toLatin1();
    const QStringList lines = control->toolTip().split(u'\n');
    QVERIFY2(!control->toolTip().isEmpty(), name);
    for (const QString& line : lines) {
      // Each line reads "name: description". Taking everything after the first ": " keeps a
      // description whole that has a colon itself. FindEffect gives null for an unknown name,
      // which is tested before the description is read.
      const EffectDecl* effect = FindEffect(line.section(": ", 0, 0).toStdString());
      QVERIFY2(effect && line.section(": ", 1) == QString::fromUtf8(effect->description), name);
    }
  }
  QVERIFY(w.CheckBox3->toolTip().contains("upside down"));
  QVERIFY(w.CheckBox4->toolTip().contains("left to right"));
  QVERIFY(w.RadioButton6->toolTip().startsWith("addartisticframe: "));
}

// Ctrl+O opens, Ctrl+S saves at full size, F1 shows the help with the
// version; Escape closes each dialog.
void WindowTest::keys() {
  Harness h;
  QVERIFY(h.active);
  // No file is scripted, so the dialog counts as cancelled and just its opening is noted.
  QTest::keyClick(&h.window, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(h.open_dialogs, 1);
  QTest::keyClick(&h.window, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(h.save_captions, QStringList{"Save full size"});
  // The save was given no name and must not start.
  QVERIFY(!h.window.Saving());
  QTest::keyClick(&h.window, Qt::Key_F1);
  QCOMPARE(h.messages.size(), 1);
  QVERIFY(h.messages[0].startsWith("TQuibrel Demo " QUIBREL_VERSION_STRING "\n"));
  QVERIFY(h.messages[0].contains("Ctrl+O") && h.messages[0].contains("F1"));

  // Here the dialogs run for real, through their own Execute and not through the recorders of the
  // harness.
  const std::pair<QDialog*, std::function<bool()>> dialogs[] = {
      {h.window.OpenPictureDialog1, [&h] { return h.window.OpenPictureDialog1->Execute(); }},
      {h.window.SavePictureDialog1, [&h] { return h.window.SavePictureDialog1->Execute(); }},
      {h.window.ColorDialog1, [&h] { return h.window.ColorDialog1->Execute(); }},
  };
  for (const auto& [dialog, execute] : dialogs) {
    // The key goes to whatever has the focus in the dialog, as it would from a keyboard; the
    // dialog itself is used when nothing has it yet.
    QTimer::singleShot(0, dialog, [dialog] {
      QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    });
    QVERIFY2(!execute(), qPrintable(dialog->objectName()));
    QVERIFY(!dialog->isVisible());
  }
}

// A picture file dropped on the window opens as through the dialog; a drag
// of anything but one local file is refused.
void WindowTest::dropOpens() {
  QTemporaryDir dir;
  const QString path = WritePicture(dir, "dropped.bmp", 320, 240, 5);
  Harness h;
  // Plays a drag as the window system would: the drop follows only if the entry was accepted. The
  // events are sent directly and handled before sendEvent returns, so the local data outlives
  // them.
  const auto drag = [&h](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h.window, &drop);
    return true;
  };
  TBitmap before;
  Copy(h.Original(), before);
  // Two files are refused even though each could be opened. The check that the original is
  // unchanged follows both refusals and has to come before the drag that succeeds.
  QVERIFY(!drag({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));
  QVERIFY(!drag({QUrl("https://www.example.org/picture.jpg")}));
  QVERIFY(test::SamePixels(h.Original(), before));
  QVERIFY(drag({QUrl::fromLocalFile(path)}));
  TBitmap loaded;
  LoadPicture(path.toStdString(), loaded);
  TQuibrel reference;
  FitPicture(reference, loaded);
  QVERIFY(test::SamePixels(h.Original(), reference.Picture.Bitmap()));
  QVERIFY(h.window.Edit2->text().contains(path));
  QVERIFY(h.messages.isEmpty());
}

// On a screen with room the window is whole; on a small one (1366 × 768 at
// scale 2 leaves 683 × 384) it takes what there is, and scrolling reaches
// every part of it, Tab included.
void WindowTest::fitsTheScreen() {
  Harness h;
  D& w = h.window;
  // The surrounding screen must be large enough for the whole window, or the sizes checked below
  // mean nothing; the message gives its size.
  const QRect screen = w.screen()->availableGeometry();
  QVERIFY2(screen.contains(w.frameGeometry()), qPrintable(QString("%1 x %2").arg(screen.width()).arg(screen.height())));
  w.FitInto(QRect(0, 0, 1920, 1040));
  QCOMPARE(w.size(), QSize(589, 471));
  // A maximum of 0 means that there is nothing to scroll.
  QCOMPARE(w.ScrollBox2->verticalScrollBar()->maximum(), 0);
  QCOMPARE(w.ScrollBox2->horizontalScrollBar()->maximum(), 0);

  const QRect small(0, 0, 683, 384);
  w.FitInto(small);
  QVERIFY(w.height() < 471);
  // The position is looked at together with the size, so a window that is small enough but sticks
  // out is caught.
  QVERIFY(small.contains(QRect(w.pos(), w.size())));
  // The new size reaches the layout and the scroll bars through events, so these run before the
  // ranges are read.
  QApplication::processEvents();
  QScrollBar* down = w.ScrollBox2->verticalScrollBar();
  // The range is the part of the content that does not fit, so at its end the last line of the
  // window is in view.
  QCOMPARE(down->maximum(), w.Client->height() - w.ScrollBox2->viewport()->height());
  // Sideways the content may fit, in which case the range is 0 and not negative.
  QCOMPARE(w.ScrollBox2->horizontalScrollBar()->maximum(),
           std::max(0, w.Client->width() - w.ScrollBox2->viewport()->width()));
  // Controls from different parts of the window. ScrollBar29 lies deep in the effects panel, so
  // both scroll areas have to move for it to show.
  for (QWidget* control : std::initializer_list<QWidget*>{w.Button2, w.Label78, w.ScrollBar29}) {
    control->setFocus(Qt::TabFocusReason);
    const QRect shown(control->mapTo(w.ScrollBox2->viewport(), QPoint(0, 0)), control->size());
    QVERIFY2(w.ScrollBox2->viewport()->rect().contains(shown), qPrintable(control->objectName()));
  }
}

}  // namespace qb

namespace {

// Every file below `root`, for the check that nothing was written there.
QStringList FilesBelow(const QString& root) {
  QStringList files;
  // Hidden files are included, since a program's settings usually go to names with a leading dot,
  // such as .config.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

}  // namespace

// Runs the tests with a fresh, empty home and configuration folder, and
// checks after the application has ended that nothing was written there.
int main(int argc, char** argv) {
  // Cache and runtime files go to folders of their own, so what Qt may keep there does not count
  // as written to the home. Configuration stays below the home on purpose and is therefore covered
  // by the check.
  QTemporaryDir home, runtime, cache;
  // The environment has to be set before the application is built, because Qt looks at it while
  // starting.
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  // A platform already chosen by the caller is kept, so the tests can be watched on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int failures = 0;
  {
    qb::TqbApplication app(argc, argv);
    app.SetTitle("TQuibrel Demo");
    // Without this handler an error would not reach g_errors, where the tests look for it.
    app.OnException = [](const QString& message) { qb::g_errors << message; };
    qb::WindowTest test;
    failures = QTest::qExec(&test, argc, argv);
  }
  // The block above has ended and the application with it, so files written as it shuts down are
  // found too.
  const QStringList written = FilesBelow(home.path());
  if (!written.isEmpty()) {
    std::fprintf(stderr, "FAIL: the program wrote %s\n", qPrintable(written.join(", ")));
    // Counted as one more failure, so the exit status is not 0 even when the tests themselves
    // passed.
    ++failures;
  }
  return failures;
}

#include "window_qtest.moc"
