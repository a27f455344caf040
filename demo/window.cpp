/*
 * Runs the demonstration window: a signal from a control leads through Guarded to a handler, which
 * turns the controls' current values into effect calls and applies them to the working copy.
 * Effects do not build on earlier ones, because the handlers first draw the original in tmpimg
 * over Quibrel1. The list calls_ records what has been applied since then; the command line shown
 * in Edit2 and the full-size save are both made from it. Opening a picture replaces both images
 * and empties that list. A full-size save runs on a worker thread with its own copies and reports
 * back through a future watcher.
 */
#include "demo/window.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPromise>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QtConcurrent>
#include <array>
#include <optional>

#include "component/fit.h"
#include "demo/application.h"
#include "demo/artwork.h"
#include "demo/full_size_save.h"
#include "quibrel/picture_file.h"
#include "quibrel/version.h"

namespace qb {

namespace {

// The value of a text of decimal digits with an optional sign that fits in
// 32 bits; nothing for any other text, the empty one included.
std::optional<std::int32_t> IntegerText(const QString& text) {
  static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
  // The pattern is needed besides the conversion, which would also accept blanks around the
  // digits. An empty text fails here because at least one digit is required.
  if (!kInteger.match(text).hasMatch()) return std::nullopt;
  bool fits = false;
  const qlonglong value = text.toLongLong(&fits);
  // The conversion works in 64 bits, so 3000000000 converts without error and is turned away only
  // by this range test.
  if (!fits || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return std::int32_t(value);
}

// A bar's position as the byte the effects take: its low byte.
std::uint8_t Byte(const QScrollBar* bar) { return std::uint8_t(bar->value()); }

// The checked radio button of the group of an unchecked one; nothing for
// any other control.
QRadioButton* CheckedRadioBeside(QObject* control) {
  auto* radio = qobject_cast<QRadioButton*>(control);
  // A button that is checked already yields nothing. That is what ends the focus move in
  // eventFilter: the second focus event, for the checked button, finds no other button to go to.
  if (!radio || radio->isChecked() || !radio->autoExclusive()) return nullptr;
  // Auto-exclusive radio buttons form a group by sharing a parent widget, so only direct children
  // of that parent are searched.
  for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (sibling->isChecked()) return sibling;
  return nullptr;
}

// The emboss direction of each item of the direction list.
constexpr std::array<TCompassDirection, 8> kEmbossDirections = {cdUpLeft, cdUp,       cdUpRight, cdLeft,
                                                                 cdRight,  cdDownLeft, cdDown,    cdDownRight};

}  // namespace

// The order of the calls at the end matters. CreateControls must come first, as the other steps
// use the controls it makes. ConnectHandlers runs before FormCreate, so changes FormCreate makes
// to the controls would already trigger effects unless it blocks their signals.
TqbDemo::TqbDemo() {
  setObjectName("qbDemo");
  setWindowTitle("TQuibrel Demo");
  // A tool window: a small caption with only a close button, not resizable.
  // Closing it still ends the program.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_QuitOnClose);
  QFont form_font;
  form_font.setFamilies({"MS Sans Serif", "Liberation Sans"});
  form_font.setPixelSize(11);
  setFont(form_font);

  // The handlers reach the dialogs, the message box and the desktop's link opener through these
  // stored functions and depend only on what they return.
  ExecuteOpenPictureDialog = [this] { return OpenPictureDialog1->Execute(); };
  ExecuteColorDialog = [this] { return ColorDialog1->Execute(); };
  ShowMessage = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, TqbApplication::Instance().Title(), text, QMessageBox::Ok, this);
    box.exec();
  };
  OpenUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
  // An empty string stands for a cancelled dialog; both save handlers test for it before doing
  // anything else.
  AskSaveName = [this](const QString& caption, const QString& suggested) {
    SavePictureDialog1->setWindowTitle(caption);
    SavePictureDialog1->SetFileName(suggested);
    return SavePictureDialog1->Execute() ? SavePictureDialog1->FileName() : QString();
  };

  CreateControls();
  ConnectHandlers();
  SetKeyboardOrder();
  FollowFocusAndWheel();
  SetTooltips();
  SetShortcuts();
  FormCreate();
  // This first fit works without knowing the window's frame. showEvent repeats it once the frame
  // can be measured.
  if (const QScreen* screen = this->screen()) FitInto(screen->availableGeometry());
}

// Scroll bars run their handler whenever their position changes, whether
// the person or the program moved them; buttons on a click; check boxes and
// lists when their state changes; radio buttons when they become checked.
// The frame group's two lists act on every choice the person makes, the
// item already selected included.
void TqbDemo::ConnectHandlers() {
  using Handler = void (TqbDemo::*)();
  // Wraps a handler without parameters as a slot, which lets signals with different arguments
  // share it. The inner lambda copies the handler pointer because it is called long after this
  // function has returned. Going through Guarded keeps exceptions out of Qt's event loop.
  const auto run = [this](Handler handler) {
    return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
  };
  // Choosing another radio button emits toggled twice, once for the button going off and once for
  // the one going on. Reacting only to the second runs the effect once per choice.
  const auto when_checked = [this](Handler handler) {
    return [this, handler](bool checked) {
      if (checked) Guarded([this, handler] { (this->*handler)(); });
    };
  };
  const auto on_change = [&](std::initializer_list<QScrollBar*> bars, Handler handler) {
    for (QScrollBar* bar : bars) connect(bar, &QScrollBar::valueChanged, this, run(handler));
  };
  const auto on_list = [&](QComboBox* list, Handler handler) {
    connect(list, &QComboBox::currentIndexChanged, this, run(handler));
  };
  const auto on_choice = [&](QComboBox* list, Handler handler) {
    connect(list, &QComboBox::activated, this, run(handler));
  };
  const auto on_box = [&](QCheckBox* box, Handler handler) { connect(box, &QCheckBox::toggled, this, run(handler)); };
  const auto on_swatch = [&](TColorPanel* swatch, Handler handler) {
    connect(swatch, &TColorPanel::clicked, this, run(handler));
  };

  connect(SpeedButton15, &QToolButton::clicked, this, run(&TqbDemo::SpeedButton15Click));
  connect(Button1, &QPushButton::clicked, this, run(&TqbDemo::Button1Click));
  connect(Button2, &QPushButton::clicked, this, run(&TqbDemo::Button2Click));
  connect(Label78, &TLinkLabel::clicked, this, run(&TqbDemo::Label78Click));
  connect(Label81, &TLinkLabel::clicked, this, run(&TqbDemo::Label81Click));

  on_change({ScrollBar1, ScrollBar2, ScrollBar3}, &TqbDemo::ScrollBar1Change);
  on_change({ScrollBar4}, &TqbDemo::ScrollBar4Change);
  on_change({ScrollBar5}, &TqbDemo::ScrollBar5Change);
  on_change({ScrollBar6}, &TqbDemo::ScrollBar6Change);
  on_change({ScrollBar14}, &TqbDemo::ScrollBar14Change);
  on_change({ScrollBar15}, &TqbDemo::ScrollBar15Change);

  // These buttons share one handler, which has to know the button that was clicked, so each
  // connection carries its own button instead of using run.
  for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6,
                              SpeedButton7, SpeedButton8, SpeedButton9, SpeedButton10, SpeedButton11, SpeedButton12})
    connect(button, &QToolButton::clicked, this, [this, button] { Guarded([this, button] { SpeedButton1Click(button); }); });
  connect(SpeedButton13, &QToolButton::clicked, this, run(&TqbDemo::SpeedButton13Click));
  connect(SpeedButton14, &QToolButton::clicked, this, run(&TqbDemo::SpeedButton14Click));
  on_change({ScrollBar7}, &TqbDemo::ScrollBar7Change);
  on_change({ScrollBar8}, &TqbDemo::ScrollBar8Change);

  on_change({ScrollBar9, ScrollBar10, ScrollBar11}, &TqbDemo::ScrollBar9Change);
  for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3})
    connect(button, &QRadioButton::toggled, this, when_checked(&TqbDemo::RadioButton1Click));
  on_box(CheckBox1, &TqbDemo::CheckBox1Click);
  on_box(CheckBox2, &TqbDemo::CheckBox2Click);
  on_list(ComboBox1, &TqbDemo::ComboBox1Change);
  on_change({ScrollBar12}, &TqbDemo::ScrollBar12Change);
  on_change({ScrollBar13}, &TqbDemo::ScrollBar13Change);
  on_change({ScrollBar16}, &TqbDemo::ScrollBar16Change);
  on_change({ScrollBar17}, &TqbDemo::ScrollBar17Change);
  on_box(CheckBox3, &TqbDemo::CheckBox3Click);
  on_box(CheckBox4, &TqbDemo::CheckBox3Click);
  on_change({ScrollBar18, ScrollBar19}, &TqbDemo::ScrollBar18Change);
  on_change({ScrollBar20, ScrollBar21, ScrollBar22}, &TqbDemo::ScrollBar20Change);
  on_swatch(Panel6, &TqbDemo::Panel6Click);
  on_swatch(Panel7, &TqbDemo::Panel7Click);

  on_list(ComboBox2, &TqbDemo::ScrollBar23Change);
  on_swatch(Panel9, &TqbDemo::Panel9Click);
  on_swatch(Panel8, &TqbDemo::Panel8Click);
  on_change({ScrollBar23}, &TqbDemo::ScrollBar23Change);
  on_swatch(Panel10, &TqbDemo::Panel10Click);
  on_change({ScrollBar24, ScrollBar25, ScrollBar26}, &TqbDemo::ScrollBar24Change);
  for (QRadioButton* button : {RadioButton4, RadioButton5, RadioButton6, RadioButton7})
    connect(button, &QRadioButton::toggled, this, when_checked(&TqbDemo::RadioButton4Click));
  // The plain wrapper is used here, not when_checked, because clearing the feathering box must
  // redraw the frame just as setting it does.
  on_box(CheckBox5, &TqbDemo::RadioButton4Click);
  on_choice(ComboBox3, &TqbDemo::RadioButton4Click);
  on_choice(ComboBox4, &TqbDemo::RadioButton4Click);
  on_swatch(Panel11, &TqbDemo::Panel11Click);
  on_swatch(Panel12, &TqbDemo::Panel12Click);
  on_change({ScrollBar27, ScrollBar28}, &TqbDemo::RadioButton4Click);
  on_change({ScrollBar29}, &TqbDemo::ScrollBar29Change);
}

// Tab follows the order the controls were made in: the open button, which
// has the focus when the window opens, then the effects panel from top to
// bottom and the status line; the two link labels of the header come last.
void TqbDemo::SetKeyboardOrder() {
  // The scroll area itself is no stop of Tab; only the controls inside it are.
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  // Each call places its second widget right after its first, so the chain is built front to back
  // and each pair starts with the widget the previous pair placed.
  setTabOrder(ScrollBar29, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Label78);
  setTabOrder(Label78, Label81);
  SpeedButton15->setFocus();
}

void TqbDemo::FollowFocusAndWheel() {
  auto* wheel = new TWheelScrollsArea(ScrollBox1);
  for (QWidget* control : Client->findChildren<QWidget*>()) {
    // The search goes through all levels below Client but happens once, so a control created later
    // would need its event filter installed separately.
    if (control->focusPolicy() & Qt::TabFocus) control->installEventFilter(this);
    // Sliders and combo boxes take wheel turns as changes of value, and here a change of value
    // reruns an effect. Those inside Panel are therefore handed to the wheel watcher.
    if (Panel->isAncestorOf(control) && (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QComboBox*>(control)))
      wheel->Watch(control);
  }
}

// Tab and Shift+Tab enter a group of radio buttons at its checked button.
bool TqbDemo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn) return QWidget::eventFilter(watched, event);
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
    if (QRadioButton* checked = CheckedRadioBeside(watched)) {
      // Setting the focus sends a new focus event, which passes through this filter again for the
      // checked button and does the scrolling there. This pass therefore returns without scrolling
      // to the unchecked button.
      checked->setFocus(reason);
      return false;
    }
  // A control that got the focus from a click is already in view, and scrolling then would move it
  // from under the pointer.
  if (reason != Qt::MouseFocusReason) {
    auto* control = static_cast<QWidget*>(watched);
    // The inner area scrolls first, and only for controls inside Panel, so that the outer area
    // then works with the control's settled place.
    if (Panel->isAncestorOf(control)) ScrollBox1->ensureWidgetVisible(control);
    ScrollBox2->ensureWidgetVisible(control);
  }
  return QWidget::eventFilter(watched, event);
}

// Once the window manager has framed the window, its real frame decides
// how much of the screen the window may take.
void TqbDemo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The delay gives the window manager time to add the frame. If the margins are still null, the
  // fit made in the constructor stays. Naming this window as the context drops the timer if the
  // window is destroyed first.
  QTimer::singleShot(200, this, [this] {
    if (const QScreen* screen = this->screen(); screen && !FrameMargins().isNull())
      FitInto(screen->availableGeometry());
  });
}

// The place where exceptions from handlers end. A handler that throws skips its own
// ShowDefaultCursor, so the cursor is put back here, before the error is shown; otherwise the wait
// cursor would stay over the message and the window.
void TqbDemo::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowDefaultCursor();
    TqbApplication::Instance().ShowException(error);
  }
}

// Qt keeps override cursors on a stack. Pushing only when the stack is empty keeps repeated calls
// from piling up cursors.
void TqbDemo::ShowHourGlass() {
  if (!QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

// Empties the whole cursor stack, so it also works when no hourglass is shown or when it is called
// twice, as happens when Guarded cleans up.
void TqbDemo::ShowDefaultCursor() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// Applies the calls to a fresh copy of the original, so values replace each other instead of
// adding up: moving a contrast bar from 10 to 20 gives contrast 20, not 30. With an empty list the
// plain original is left on show. An exception leaves the cursor to Guarded.
void TqbDemo::RunEffect(const std::vector<EffectCall>& calls, std::initializer_list<ValueLabel> labels) {
  ShowHourGlass();
  RestoreWorkingImage();
  for (const EffectCall& call : calls) ApplyCall(call);
  for (const ValueLabel& label : labels) ShowPosition(label);
  ShowDefaultCursor();
}

// The call is recorded only after it has run, so an effect that throws does not appear in the
// command or in a later full-size save.
void TqbDemo::ApplyCall(const EffectCall& call) {
  call.Apply(*Quibrel1);
  calls_.push_back(call);
  ShowCommand();
}

void TqbDemo::ShowPosition(const ValueLabel& label) {
  // Shows the bar's full position, for example [-20], also where the effect is given only its low
  // byte. The label is then resized because the text's length changes.
  label.first->setText(QStringLiteral("[%1]").arg(label.second->value()));
  label.first->adjustSize();
}

// The follow-up handler runs after a cancelled dialog too, with the swatch's old colour, so
// clicking a swatch always selects its effect.
void TqbDemo::ChooseColor(TColorPanel* swatch, void (TqbDemo::*then)()) {
  ColorDialog1->SetColor(swatch->Color());
  if (ExecuteColorDialog()) swatch->SetColor(ColorDialog1->Color());
  (this->*then)();
}

// ---------------------------------------------------------------- Start-up and pictures

void TqbDemo::FormCreate() {
  // The two backgrounds are painted by direct calls, not through ApplyCall, because they belong to
  // the window's decoration and must not show up in the command line.
  bg->Canvas().Rectangle(0, 0, bg->Width, bg->Height);
  bg->qb_AddAlphaGradient(RGB(220, 210, 180), clWhite, 100, gsLeft);
  bg2->Canvas().Rectangle(0, 0, bg2->Width, bg2->Height);
  bg2->qb_AddAlphaGradient(clWhite, RGB(180, 210, 220), 100, gsLeft);
  RestoreWorkingImage();
  // Called directly for the same reason: calls_ stays empty, and the command at start-up names no
  // effect.
  Quibrel1->qb_ChangeRgb(0, 0, 0);
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) StringGrid1->SetCells(column, row, column == 1 && row == 1 ? "1" : "0");
  {
    // The handlers are already connected, and a new index in ComboBox1 or ComboBox2 would start an
    // emboss or a gradient. The other two lists react only to choices by the person, which setting
    // an index does not count as.
    const QSignalBlocker quiet1(ComboBox1), quiet2(ComboBox2), quiet3(ComboBox3), quiet4(ComboBox4);
    // Item 3 is cdLeft in kEmbossDirections, counted from 0.
    ComboBox1->setCurrentIndex(3);
    ComboBox2->setCurrentIndex(1);
    ComboBox3->setCurrentIndex(1);
    ComboBox4->setCurrentIndex(1);
  }
  Quibrel1->SetAutoSize(true);
}

// Draws the original over the working copy. The working copy keeps its
// bitmap object and its 24-bit format; a drawing on a control's canvas
// repaints the control. The working copy then means no call.
void TqbDemo::RestoreWorkingImage() {
  Quibrel1->Canvas().Draw(0, 0, tmpimg->Picture.Bitmap());
  Quibrel1->Invalidate();
  // Clearing here, together with the redraw, keeps the list and the pixels in step: calls_
  // describes what was done to the original since this point.
  calls_.clear();
  ShowCommand();
}

void TqbDemo::SpeedButton15Click() {
  if (ExecuteOpenPictureDialog()) OpenPicture(OpenPictureDialog1->FileName());
}

// Opens a picture file (the content decides the format), fits it into
// 204 × 153, centres both picture controls and makes it the new original.
void TqbDemo::OpenPicture(const QString& path) {
  // Loading into a local bitmap means that a file that cannot be read leaves the current picture,
  // its original, its path and its calls as they were.
  TBitmap loaded;
  try {
    LoadPictureOver(path, Panel5->palette().color(QPalette::Window), loaded);
  } catch (const std::exception& error) {
    ShowMessage("The selected file (" + path + ") is not valid BMP or JPG file\n" + QString::fromUtf8(error.what()));
    return;
  }
  const FittedSize fitted = FitPicture(*Quibrel1, loaded);
  // Both pictures share the left edge that centres them in the panel, and their middles lie at
  // heights 108 and 292. With a fitted height of 153 the halves are 76, so the tops are at 32 and
  // 216.
  const int left = Panel5->width() / 2 - fitted.Width / 2;
  Quibrel1->SetPlace(left, 108 - fitted.Height / 2);
  tmpimg->SetPlace(left, 292 - fitted.Height / 2);
  // The original is taken from the fitted result, before any effect runs on it, so restoring later
  // needs no scaling and both bitmaps have the same size.
  tmpimg->Picture.Bitmap().Assign(Quibrel1->Picture.Bitmap());
  // The absolute path keeps the shown command and the full-size save pointing at the same file if
  // the current folder changes. An empty source_path_ means that the built-in picture is in use.
  source_path_ = QFileInfo(path).absoluteFilePath();
  calls_.clear();
  ShowCommand();
}

void TqbDemo::Label78Click() { OpenUrl(QUrl(kWebAddress)); }

void TqbDemo::Label81Click() { OpenUrl(QUrl("mailto:" + kMailAddress)); }

// ---------------------------------------------------------------- Adjustments

namespace {

// Numbers, colours, switches and enumeration values all travel as one 64-bit integer.
EffectArg Value(std::int64_t value) {
  EffectArg arg;
  arg.value = value;
  return arg;
}

// A picture argument: the bitmap itself, as the effect changes it in place.
EffectArg PictureOf(TBitmap& bitmap) {
  EffectArg arg;
  // This form of shared_ptr points at the bitmap without owning it, so dropping the argument never
  // deletes a control's picture. The bitmap must outlive the call that refers to it, and
  // WithOwnPictures has to replace the pointer before a call goes to another thread.
  arg.bitmap = std::shared_ptr<TBitmap>(std::shared_ptr<TBitmap>(), &bitmap);
  return arg;
}

}  // namespace

// Three bars share this handler, and moving one reads all three, since the effect starts from the
// original and needs the complete set of values.
void TqbDemo::ScrollBar1Change() {
  RunEffect({MakeCall("ChangeRgb", {Value(ScrollBar1->value()), Value(ScrollBar2->value()), Value(ScrollBar3->value())})},
            {{Label11, ScrollBar1}, {Label12, ScrollBar2}, {Label13, ScrollBar3}});
}

void TqbDemo::ScrollBar4Change() {
  RunEffect({MakeCall("Contrast", {Value(ScrollBar4->value())})}, {{Label14, ScrollBar4}});
}

void TqbDemo::ScrollBar5Change() {
  RunEffect({MakeCall("Brightness", {Value(ScrollBar5->value())})}, {{Label15, ScrollBar5}});
}

void TqbDemo::ScrollBar6Change() {
  RunEffect({MakeCall("Saturation", {Value(ScrollBar6->value())})}, {{Label16, ScrollBar6}});
}

void TqbDemo::ScrollBar14Change() {
  RunEffect({MakeCall("Posterize", {Value(ScrollBar14->value())})}, {{Label36, ScrollBar14}});
}

void TqbDemo::ScrollBar15Change() {
  RunEffect({MakeCall("Solarize", {Value(ScrollBar15->value())})}, {{Label38, ScrollBar15}});
}

// ---------------------------------------------------------------- Common effects, custom filter, blur

void TqbDemo::SpeedButton1Click(QObject* Sender) {
  // All twelve calls are built on each click and the one paired with the sender is kept. A sender
  // that is not in the table leaves the list empty, and RunEffect then just restores the original.
  const std::pair<QObject*, EffectCall> effects[] = {
      {SpeedButton1, MakeCall("AntiAlias", {})},         {SpeedButton2, MakeCall("GrayScale", {})},
      {SpeedButton3, MakeCall("Laplace", {})},           {SpeedButton4, MakeCall("Invert", {})},
      {SpeedButton5, MakeCall("HiPass", {})},            {SpeedButton6, MakeCall("Sharpen", {})},
      {SpeedButton7, MakeCall("Soften", {})},            {SpeedButton8, MakeCall("SoftenLess", {})},
      {SpeedButton9, MakeCall("FindEdges", {Value(cdUp)})}, {SpeedButton10, MakeCall("EdgeEnhance", {})},
      {SpeedButton11, MakeCall("DraftOutlines", {})},    {SpeedButton12, MakeCall("Chalk", {})},
  };
  std::vector<EffectCall> calls;
  for (const auto& [button, call] : effects)
    if (button == Sender) calls.push_back(call);
  RunEffect(calls);
}

// Filters with the grid's weights, row by row from the top-left, and the
// divisor box, after checking that all ten texts are integers.
void TqbDemo::SpeedButton13Click() {
  // The steps of RunEffect are written out here because the texts are checked between restoring
  // and applying. After a refused input the window shows the plain original and a command without
  // calls.
  ShowHourGlass();
  RestoreWorkingImage();
  // The dereferences further down rely on this check: IntegerText returns nothing for a text it
  // refuses.
  bool all_integers = IntegerText(Edit1->text()).has_value();
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) all_integers = all_integers && IntegerText(StringGrid1->Cells(column, row));
  if (!all_integers) {
    ShowMessage("Please use only integers!");
    ShowDefaultCursor();
    return;
  }
  // The box is changed as well, so the divisor shown is the one the call receives.
  if (Edit1->text() == "0") Edit1->setText("1");
  EffectArg kernel;
  // The grid is addressed by column first, the kernel by row first. The cell in column 2 of row 1
  // becomes weight 3 * 1 + 2 = 5.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      kernel.kernel[std::size_t(3 * row + column)] = *IntegerText(StringGrid1->Cells(column, row));
  ApplyCall(MakeCall("CustomFilter", {kernel, Value(*IntegerText(Edit1->text()))}));
  ShowDefaultCursor();
}

void TqbDemo::SpeedButton14Click() { RunEffect({MakeCall("Blur", {})}); }

// The effect takes a byte: positions from 0 to 255 arrive unchanged, while 256 would arrive as 0.
void TqbDemo::ScrollBar7Change() {
  RunEffect({MakeCall("GaussianBlur", {Value(Byte(ScrollBar7))})}, {{Label20, ScrollBar7}});
}

void TqbDemo::ScrollBar8Change() {
  RunEffect({MakeCall("SplitBlur", {Value(Byte(ScrollBar8))})}, {{Label23, ScrollBar8}});
}

// ---------------------------------------------------------------- Emboss, noise, transformations, drawing

void TqbDemo::ScrollBar9Change() {
  // An empty selection has index -1, which becomes a huge number as an unsigned index. The checked
  // access then throws, and Guarded reports it, instead of reading outside the table.
  const EffectArg direction = Value(kEmbossDirections.at(std::size_t(ComboBox1->currentIndex())));
  std::vector<EffectCall> calls;
  // The three effects take their arguments in different orders, and ScrollBar9 goes to the second
  // one at full value but to the other two as a byte.
  if (RadioButton1->isChecked())
    calls.push_back(MakeCall("Emboss", {Value(Byte(ScrollBar9)), direction, Value(CheckBox1->isChecked())}));
  else if (RadioButton2->isChecked())
    calls.push_back(MakeCall("RuggedRustyEmboss", {direction, Value(ScrollBar9->value()), Value(ScrollBar10->value()),
                                                   Value(CheckBox2->isChecked())}));
  else if (RadioButton3->isChecked())
    calls.push_back(MakeCall("TopographicalEmboss", {direction, Value(CheckBox1->isChecked()), Value(Byte(ScrollBar9)),
                                                     Value(ScrollBar11->value())}));
  // All three labels are refreshed whatever the mode, so they also match bars that are disabled at
  // the moment.
  RunEffect(calls, {{Label26, ScrollBar9}, {Label28, ScrollBar10}, {Label30, ScrollBar11}});
}

// Enables the controls the checked emboss mode uses, then embosses.
void TqbDemo::RadioButton1Click() {
  const bool rugged = RadioButton2->isChecked(), topographical = RadioButton3->isChecked();
  ScrollBar10->setEnabled(rugged);
  ScrollBar11->setEnabled(topographical);
  // CheckBox1 serves two of the three modes, so it is off only for the rugged one. Enabling a
  // control emits no change signal, so the effect runs once, from the call at the end.
  CheckBox1->setEnabled(!rugged);
  CheckBox2->setEnabled(rugged);
  ScrollBar9Change();
}

void TqbDemo::CheckBox1Click() { ScrollBar9Change(); }

void TqbDemo::CheckBox2Click() { ScrollBar9Change(); }

void TqbDemo::ComboBox1Change() { ScrollBar9Change(); }

void TqbDemo::ScrollBar12Change() {
  RunEffect({MakeCall("AddMonoNoise", {Value(ScrollBar12->value())})}, {{Label32, ScrollBar12}});
}

void TqbDemo::ScrollBar13Change() {
  RunEffect({MakeCall("AddColorNoise", {Value(ScrollBar13->value())})}, {{Label34, ScrollBar13}});
}

void TqbDemo::ScrollBar16Change() {
  RunEffect({MakeCall("Mosaic", {Value(ScrollBar16->value())})}, {{Label42, ScrollBar16}});
}

void TqbDemo::ScrollBar17Change() {
  RunEffect({MakeCall("Spray", {Value(Byte(ScrollBar17))})}, {{Label45, ScrollBar17}});
}

// Both boxes are read whichever one changed. With both set, two calls run and appear in the
// command in this order; with neither set, the original comes back.
void TqbDemo::CheckBox3Click() {
  std::vector<EffectCall> calls;
  if (CheckBox3->isChecked()) calls.push_back(MakeCall("HorizontalMirror", {}));
  if (CheckBox4->isChecked()) calls.push_back(MakeCall("VerticalMirror", {}));
  RunEffect(calls);
}

void TqbDemo::ScrollBar18Change() {
  RunEffect({MakeCall("PencilDrawing", {Value(Byte(ScrollBar18)), Value(Byte(ScrollBar19))})},
            {{Label46, ScrollBar18}, {Label48, ScrollBar19}});
}

// The two colours come from the swatches, so this handler also serves as the follow-up step when
// either swatch is clicked.
void TqbDemo::ScrollBar20Change() {
  RunEffect({MakeCall("MonoBrushDrawing", {Value(Panel6->Color()), Value(Panel7->Color()), Value(Byte(ScrollBar20)),
                                           Value(Byte(ScrollBar21)), Value(Byte(ScrollBar22))})},
            {{Label52, ScrollBar20}, {Label54, ScrollBar21}, {Label56, ScrollBar22}});
}

void TqbDemo::Panel6Click() { ChooseColor(Panel6, &TqbDemo::ScrollBar20Change); }

void TqbDemo::Panel7Click() { ChooseColor(Panel7, &TqbDemo::ScrollBar20Change); }

// ---------------------------------------------------------------- Alpha gradient, interlace, frames, alpha blend

void TqbDemo::ScrollBar23Change() {
  RunEffect({MakeCall("AddAlphaGradient", {Value(Panel9->Color()), Value(Panel8->Color()), Value(Byte(ScrollBar23)),
                                           Value(ComboBox2->currentIndex())})},
            {{Label61, ScrollBar23}});
}

void TqbDemo::Panel9Click() { ChooseColor(Panel9, &TqbDemo::ScrollBar23Change); }

void TqbDemo::Panel8Click() { ChooseColor(Panel8, &TqbDemo::ScrollBar23Change); }

void TqbDemo::ScrollBar24Change() {
  RunEffect({MakeCall("Interlaced", {Value(Panel10->Color()), Value(Byte(ScrollBar24)), Value(Byte(ScrollBar25)),
                                     Value(Byte(ScrollBar26))})},
            {{Label64, ScrollBar24}, {Label66, ScrollBar25}, {Label68, ScrollBar26}});
}

void TqbDemo::Panel10Click() { ChooseColor(Panel10, &TqbDemo::ScrollBar24Change); }

// Frames the picture in the checked mode, enabling the controls that mode
// uses. The value labels are written before the frame is drawn.
void TqbDemo::RadioButton4Click() {
  // As with the gradient, the positions in these two lists are the effect's own numbers, so
  // reordering the items would change which shape or frame type is drawn.
  const EffectArg shape = Value(std::uint8_t(ComboBox3->currentIndex()));
  const EffectArg frame_type = Value(std::uint8_t(ComboBox4->currentIndex()));
  ShowHourGlass();
  RestoreWorkingImage();
  ShowPosition({Label74, ScrollBar27});
  ShowPosition({Label76, ScrollBar28});
  const EffectArg width = Value(ScrollBar27->value()), alpha = Value(Byte(ScrollBar28));
  const EffectArg feathering = Value(CheckBox5->isChecked());
  // Sets all four controls each time, so nothing stays enabled or disabled from the mode chosen
  // before.
  const auto enable = [this](bool frame_type_list, bool source, bool destination, bool feather) {
    ComboBox4->setEnabled(frame_type_list);
    Panel11->setEnabled(source);
    Panel12->setEnabled(destination);
    CheckBox5->setEnabled(feather);
  };
  if (RadioButton4->isChecked()) {
    enable(false, true, false, false);
    ApplyCall(MakeCall("AddSimpleFrame", {width, alpha, Value(Panel11->Color()), shape}));
  } else if (RadioButton5->isChecked()) {
    enable(false, true, true, true);
    ApplyCall(MakeCall("AddGradientFrame",
                       {width, alpha, Value(Panel11->Color()), Value(Panel12->Color()), shape, feathering}));
  } else if (RadioButton6->isChecked()) {
    enable(true, false, false, true);
    ApplyCall(MakeCall("AddArtisticFrame", {width, alpha, shape, frame_type, feathering}));
  } else if (RadioButton7->isChecked()) {
    enable(false, false, false, true);
    // The argument only refers to the picture held by Image2, so recording the call in calls_
    // makes no copy of its pixels.
    ApplyCall(MakeCall("AddBitmapFrame", {PictureOf(Image2->Picture.Bitmap()), width, alpha, shape, feathering}));
  }
  ShowDefaultCursor();
}

void TqbDemo::Panel11Click() { ChooseColor(Panel11, &TqbDemo::RadioButton4Click); }

void TqbDemo::Panel12Click() { ChooseColor(Panel12, &TqbDemo::RadioButton4Click); }

// Image3 holds the picture to blend in and, like the frame's picture, is borrowed and not copied.
void TqbDemo::ScrollBar29Change() {
  RunEffect({MakeCall("AlphaBlend", {PictureOf(Image3->Picture.Bitmap()), Value(Byte(ScrollBar29))})},
            {{Label80, ScrollBar29}});
}

// ---------------------------------------------------------------- Keeping the result

QString TqbDemo::SourceArgument() const { return source_path_.isEmpty() ? kOriginalPicturePath : source_path_; }

// Asks for --fit because the recorded calls ran on the fitted picture; FullSizeCommand leaves it
// out.
QString TqbDemo::PreviewCommand() const { return ToolCommand(true, SourceArgument(), "preview.png", calls_); }

QString TqbDemo::FullSizeCommand(const QString& output) const {
  return ToolCommand(false, SourceArgument(), output, calls_);
}

void TqbDemo::ShowCommand() {
  Edit2->setText(PreviewCommand());
  // Setting a text puts the cursor at its end; moving it back shows a long command from its
  // beginning.
  Edit2->setCursorPosition(0);
}

// A name beside the opened picture: its base name with `ending` added.
QString TqbDemo::SuggestedName(const QString& ending) const {
  // Only the last suffix is dropped: photo.v2.jpg with -preview.png gives photo.v2-preview.png in
  // the same folder. Without an opened file the name starts with original, in the current folder.
  const QFileInfo source(source_path_.isEmpty() ? QDir::current().filePath("original.bmp") : source_path_);
  return source.dir().filePath(source.completeBaseName() + ending);
}

void TqbDemo::Button1Click() {
  const QString path = AskSaveName("Save preview", SuggestedName("-preview.png"));
  if (path.isEmpty()) return;
  try {
    // Writes the working copy as it stands. No effect runs again, so the file keeps the very
    // random draw that is on the screen, unlike a full-size save.
    SavePicture(QFile::encodeName(path).toStdString(), Quibrel1->Picture.Bitmap());
  } catch (const std::exception& error) {
    ShowMessage("The preview was not saved\n" + QString::fromUtf8(error.what()));
  }
}

namespace {

// Saves as SaveFullSize does; the sentence that tells how it ended.
QString SaveOutcome(const TPictureSource& source, const std::string& target, const std::vector<EffectCall>& calls,
                    const QString& path, const TSaveStep& step) {
  // Each way of ending becomes a sentence, so the worker always has a result to hand back.
  // TSaveStopped needs its own handler because it is not a std::exception, and bad_alloc must
  // stand before the general one, which would otherwise catch it.
  try {
    const TSavedPicture saved = SaveFullSize(source, target, calls, step);
    QString message = QStringLiteral("Saved %1 (%2 x %3).").arg(path).arg(saved.width).arg(saved.height);
    if (saved.random)
      message += "\nThe random effects drew their numbers from the generator at 0, as the quibrel tool draws "
                 "them for each picture: the saved picture shows another draw than the preview.";
    return message;
  } catch (const TSaveStopped&) {
    return "Stopped: " + path + " was not written.";
  } catch (const std::bad_alloc&) {
    return "Not saved: out of memory.";
  } catch (const std::exception& error) {
    return "Not saved: " + QString::fromUtf8(error.what());
  }
}

}  // namespace

// Starts saving the opened picture at its full size with the current calls
// on a worker thread; the window goes on working, a progress window shows
// each step and can stop the save before the next one.
void TqbDemo::Button2Click() {
  // The disabled button does not cover the keyboard shortcut, which calls this handler directly,
  // so a running save is tested for here.
  if (Saving()) return;
  const QString suffix = QFileInfo(SourceArgument()).suffix().toLower();
  QString ending = "-quibrel.png";
  try {
    // Used only as a test: a suffix without a known picture format throws, and the ending stays
    // .png. A suffix that passes is kept, so photo.bmp would suggest photo-quibrel.bmp.
    PictureFormatOfName("picture." + suffix.toStdString());
    ending = "-quibrel." + suffix;
  } catch (const EPictureError&) {
  }
  const QString path = AskSaveName("Save full size", SuggestedName(ending));
  if (path.isEmpty()) return;
  TPictureSource source{source_path_, {}};
  if (source_path_.isEmpty()) {
    QFile stored(kOriginalPicture);
    stored.open(QIODevice::ReadOnly);
    source.stored = stored.readAll();
  }
  // The recorded calls may point at pictures inside the window's controls. They are copied here,
  // on the window's own thread, before the worker starts.
  const std::vector<EffectCall> calls = WithOwnPictures(calls_);
  const std::string target = QFile::encodeName(path).toStdString();
  // Reading and writing count as one step each, so two calls make 4 steps, numbered 0 to 3.
  const int steps = int(calls.size()) + 2;

  ProgressDialog1 = new QProgressDialog("Reading...", "Cancel", 0, steps, this);
  ProgressDialog1->setWindowTitle("Save full size");
  ProgressDialog1->setWindowModality(Qt::NonModal);
  ProgressDialog1->setMinimumDuration(0);
  // With these two settings off, the progress window does not close or reset by itself; the
  // finished handler below removes it.
  ProgressDialog1->setAutoClose(false);
  ProgressDialog1->setAutoReset(false);
  auto* watcher = new QFutureWatcher<QString>(this);
  // The flag is shared by the window and the worker, so it lives until both have let go of it. It
  // is atomic because one thread sets it while the other reads it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  save_ = watcher;
  stop_ = stop;
  // Cancelling only sets the flag. The save ends when the worker asks before its next step, and
  // then finishes the usual way with a message.
  connect(ProgressDialog1, &QProgressDialog::canceled, this, &TqbDemo::CancelSave);
  connect(watcher, &QFutureWatcher<QString>::progressValueChanged, ProgressDialog1, &QProgressDialog::setValue);
  connect(watcher, &QFutureWatcher<QString>::progressTextChanged, ProgressDialog1, &QProgressDialog::setLabelText);
  // The state is cleared and the button enabled before the message appears, because the message
  // box runs its own event loop, in which a new save may be started.
  connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
    if (ProgressDialog1) ProgressDialog1->deleteLater();
    save_ = nullptr;
    stop_.reset();
    Button2->setEnabled(true);
    watcher->deleteLater();
    ShowMessage(watcher->result());
  });
  // Everything is captured by value and the window itself is not captured, so opening another
  // picture or running other effects meanwhile does not alter this save. Progress reaches the
  // widgets through the watcher, on the window's thread.
  watcher->setFuture(QtConcurrent::run([source, target, calls, path, steps, stop](QPromise<QString>& promise) {
    promise.setProgressRange(0, steps);
    const TSaveStep step = [&promise, &stop](int number, const std::string& what) {
      promise.setProgressValueAndText(number, QString::fromStdString(what) + "...");
      // A false return makes SaveFullSize throw TSaveStopped before the step just announced
      // begins.
      return !*stop;
    };
    promise.addResult(SaveOutcome(source, target, calls, path, step));
  }));
  // Even a very quick save cannot enable the button before this line: the finished signal is
  // delivered by the event loop, after this handler has returned.
  Button2->setEnabled(false);
  ProgressDialog1->show();
}

bool TqbDemo::Saving() const { return save_ != nullptr; }

void TqbDemo::CancelSave() {
  if (stop_) *stop_ = true;
}

// A save still running stops before its next step; the window waits for it.
TqbDemo::~TqbDemo() {
  CancelSave();
  // The worker never touches the window's controls, so blocking this thread here cannot hold it
  // up. The step in progress still runs to its end first, which can take a while for a large
  // picture.
  if (save_) save_->waitForFinished();
}

// ---------------------------------------------------------------- Help, keys and dropped files

QString TqbDemo::AboutText() {
  // The keys are listed by hand, so a change in SetShortcuts needs the same change in this text.
  return QStringLiteral(
             "TQuibrel Demo %1\n\n"
             "The window shows what each effect of the quibrel library does, on a picture fitted into "
             "204 x 153 pixels. The line under the pictures is the quibrel command that makes the same "
             "picture from the file; \"Save full size...\" runs those effects on the whole file.\n\n"
             "Ctrl+O  open a picture (or drop a picture file on the window)\n"
             "Ctrl+S  save the picture at its full size\n"
             "Escape  close a dialog\n"
             "F1  this help")
      .arg(QStringLiteral(QUIBREL_VERSION_STRING));
}

void TqbDemo::SetShortcuts() {
  // Each shortcut is an action that appears in no menu. Adding it to the window makes it work
  // whichever control has the focus, and the handler goes through Guarded as the signals of the
  // controls do.
  const auto shortcut = [this](const QKeySequence& keys, void (TqbDemo::*handler)()) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    addAction(action);
  };
  shortcut(QKeySequence::Open, &TqbDemo::SpeedButton15Click);
  shortcut(QKeySequence::Save, &TqbDemo::Button2Click);
  shortcut(QKeySequence::HelpContents, &TqbDemo::ShowAbout);
  // Without this, Qt would not deliver the two drag events handled below.
  setAcceptDrops(true);
}

void TqbDemo::ShowAbout() { ShowMessage(AboutText()); }

namespace {

// The one local file a drag carries; empty for anything else.
QString DroppedFile(const QMimeData* data) {
  // The tests run from left to right, so front() is reached only when there is exactly one
  // address. Two files, a web link or dragged text all give an empty path.
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile()) return {};
  return data->urls().front().toLocalFile();
}

}  // namespace

void TqbDemo::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that is not accepted here shows the person that it cannot be dropped, and no drop
  // follows.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TqbDemo::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Events do not pass through the wrappers made in ConnectHandlers, so the guard is put in by
  // hand. OpenPicture reports a file that fails to load itself; this catches errors from its later
  // steps.
  Guarded([this, &path] { OpenPicture(path); });
}

}  // namespace qb
