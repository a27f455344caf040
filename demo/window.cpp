#include "demo/window.h"

#include <QDesktopServices>
#include <QFile>
#include <QFocusEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <array>
#include <optional>

#include "component/fit.h"
#include "demo/application.h"
#include "demo/artwork.h"
#include "quibrel/picture_file.h"

namespace qb {

namespace {

// The value of a text of decimal digits with an optional sign that fits in
// 32 bits; nothing for any other text, the empty one included.
std::optional<std::int32_t> IntegerText(const QString& text) {
  static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
  if (!kInteger.match(text).hasMatch()) return std::nullopt;
  bool fits = false;
  const qlonglong value = text.toLongLong(&fits);
  if (!fits || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return std::int32_t(value);
}

// A bar's position as the byte the effects take: its low byte.
std::uint8_t Byte(const QScrollBar* bar) { return std::uint8_t(bar->value()); }

// The checked radio button of the group of an unchecked one; nothing for
// any other control.
QRadioButton* CheckedRadioBeside(QObject* control) {
  auto* radio = qobject_cast<QRadioButton*>(control);
  if (!radio || radio->isChecked() || !radio->autoExclusive()) return nullptr;
  for (QRadioButton* sibling : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
    if (sibling->isChecked()) return sibling;
  return nullptr;
}

// The emboss direction of each item of the direction list.
constexpr std::array<std::uint8_t, 8> kEmbossDirections = {4, 2, 5, 0, 1, 6, 3, 7};

}  // namespace

TqbDemo::TqbDemo() {
  setObjectName("qbDemo");
  setWindowTitle("TQuibrel Demo");
  // A tool window: a small caption with only a close button, not resizable.
  // Closing it still ends the program.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_QuitOnClose);
  setFixedSize(589, 443);
  QFont form_font;
  form_font.setFamilies({"MS Sans Serif", "Liberation Sans"});
  form_font.setPixelSize(11);
  setFont(form_font);
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  ExecuteOpenPictureDialog = [this] { return OpenPictureDialog1->Execute(); };
  ExecuteColorDialog = [this] { return ColorDialog1->Execute(); };
  ShowMessage = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, TqbApplication::Instance().Title(), text, QMessageBox::Ok, this);
    box.exec();
  };
  OpenUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };

  CreateControls();
  ConnectHandlers();
  SetKeyboardOrder();
  FollowFocusAndWheel();
  FormCreate();
}

// Scroll bars run their handler whenever their position changes, whether
// the person or the program moved them; buttons on a click; check boxes and
// lists when their state changes; radio buttons when they become checked.
// The frame group's two lists act on every choice the person makes, the
// item already selected included.
void TqbDemo::ConnectHandlers() {
  using Handler = void (TqbDemo::*)();
  const auto run = [this](Handler handler) {
    return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
  };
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
  connect(Label78, &TLinkLabel::clicked, this, run(&TqbDemo::Label78Click));
  connect(Label81, &TLinkLabel::clicked, this, run(&TqbDemo::Label81Click));

  on_change({ScrollBar1, ScrollBar2, ScrollBar3}, &TqbDemo::ScrollBar1Change);
  on_change({ScrollBar4}, &TqbDemo::ScrollBar4Change);
  on_change({ScrollBar5}, &TqbDemo::ScrollBar5Change);
  on_change({ScrollBar6}, &TqbDemo::ScrollBar6Change);
  on_change({ScrollBar14}, &TqbDemo::ScrollBar14Change);
  on_change({ScrollBar15}, &TqbDemo::ScrollBar15Change);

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
// bottom; the two link labels of the header come last.
void TqbDemo::SetKeyboardOrder() {
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  setTabOrder(ScrollBar29, Label78);
  setTabOrder(Label78, Label81);
  SpeedButton15->setFocus();
}

void TqbDemo::FollowFocusAndWheel() {
  auto* wheel = new TWheelScrollsArea(ScrollBox1);
  for (QWidget* control : Panel->findChildren<QWidget*>()) {
    if (control->focusPolicy() & Qt::TabFocus) control->installEventFilter(this);
    if (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QComboBox*>(control)) wheel->Watch(control);
  }
}

// Tab and Shift+Tab enter a group of radio buttons at its checked button.
bool TqbDemo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusIn) return QWidget::eventFilter(watched, event);
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
    if (QRadioButton* checked = CheckedRadioBeside(watched)) {
      checked->setFocus(reason);
      return false;
    }
  if (reason != Qt::MouseFocusReason) ScrollBox1->ensureWidgetVisible(static_cast<QWidget*>(watched));
  return QWidget::eventFilter(watched, event);
}

void TqbDemo::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowDefaultCursor();
    TqbApplication::Instance().ShowException(error);
  }
}

void TqbDemo::ShowHourGlass() {
  if (!QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TqbDemo::ShowDefaultCursor() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void TqbDemo::RunEffect(const std::function<void()>& effect, std::initializer_list<ValueLabel> labels) {
  ShowHourGlass();
  RestoreWorkingImage();
  effect();
  for (const ValueLabel& label : labels) ShowPosition(label);
  ShowDefaultCursor();
}

void TqbDemo::ShowPosition(const ValueLabel& label) {
  label.first->setText(QStringLiteral("[%1]").arg(label.second->value()));
  label.first->adjustSize();
}

void TqbDemo::ChooseColor(TColorPanel* swatch, void (TqbDemo::*then)()) {
  ColorDialog1->SetColor(swatch->Color());
  if (ExecuteColorDialog()) swatch->SetColor(ColorDialog1->Color());
  (this->*then)();
}

// ---------------------------------------------------------------- Start-up and pictures

void TqbDemo::FormCreate() {
  bg->Canvas().Rectangle(0, 0, bg->Width, bg->Height);
  bg->qb_AddAlphaGradient(RGB(220, 210, 180), clWhite, 100, gsLeft);
  bg2->Canvas().Rectangle(0, 0, bg2->Width, bg2->Height);
  bg2->qb_AddAlphaGradient(clWhite, RGB(180, 210, 220), 100, gsLeft);
  RestoreWorkingImage();
  Quibrel1->qb_ChangeRgb(0, 0, 0);
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) StringGrid1->SetCells(column, row, column == 1 && row == 1 ? "1" : "0");
  {
    const QSignalBlocker quiet1(ComboBox1), quiet2(ComboBox2), quiet3(ComboBox3), quiet4(ComboBox4);
    ComboBox1->setCurrentIndex(3);
    ComboBox2->setCurrentIndex(1);
    ComboBox3->setCurrentIndex(1);
    ComboBox4->setCurrentIndex(1);
  }
  Quibrel1->SetAutoSize(true);
}

// Draws the original over the working copy. The working copy keeps its
// bitmap object and its 24-bit format; a drawing on a control's canvas
// repaints the control.
void TqbDemo::RestoreWorkingImage() {
  Quibrel1->Canvas().Draw(0, 0, tmpimg->Picture.Bitmap());
  Quibrel1->Invalidate();
}

// Opens a picture file (the content decides the format), fits it into
// 204 × 153, centres both picture controls and makes it the new original.
void TqbDemo::SpeedButton15Click() {
  if (!ExecuteOpenPictureDialog()) return;
  const QString path = OpenPictureDialog1->FileName();
  TBitmap loaded;
  try {
    LoadPictureOver(path, Panel5->palette().color(QPalette::Window), loaded);
  } catch (const std::exception&) {
    ShowMessage("The selected file (" + path + ") is not valid BMP or JPG file");
    return;
  }
  const FittedSize fitted = FitPicture(*Quibrel1, loaded);
  const int left = Panel5->width() / 2 - fitted.Width / 2;
  Quibrel1->SetPlace(left, 108 - fitted.Height / 2);
  tmpimg->SetPlace(left, 292 - fitted.Height / 2);
  tmpimg->Picture.Bitmap().Assign(Quibrel1->Picture.Bitmap());
}

void TqbDemo::Label78Click() { OpenUrl(QUrl(kWebAddress)); }

void TqbDemo::Label81Click() { OpenUrl(QUrl("mailto:" + kMailAddress)); }

// ---------------------------------------------------------------- Adjustments

void TqbDemo::ScrollBar1Change() {
  RunEffect([this] { Quibrel1->qb_ChangeRgb(ScrollBar1->value(), ScrollBar2->value(), ScrollBar3->value()); },
            {{Label11, ScrollBar1}, {Label12, ScrollBar2}, {Label13, ScrollBar3}});
}

void TqbDemo::ScrollBar4Change() {
  RunEffect([this] { Quibrel1->qb_Contrast(ScrollBar4->value()); }, {{Label14, ScrollBar4}});
}

void TqbDemo::ScrollBar5Change() {
  RunEffect([this] { Quibrel1->qb_Brightness(ScrollBar5->value()); }, {{Label15, ScrollBar5}});
}

void TqbDemo::ScrollBar6Change() {
  RunEffect([this] { Quibrel1->qb_Saturation(ScrollBar6->value()); }, {{Label16, ScrollBar6}});
}

void TqbDemo::ScrollBar14Change() {
  RunEffect([this] { Quibrel1->qb_Posterize(ScrollBar14->value()); }, {{Label36, ScrollBar14}});
}

void TqbDemo::ScrollBar15Change() {
  RunEffect([this] { Quibrel1->qb_Solarize(ScrollBar15->value()); }, {{Label38, ScrollBar15}});
}

// ---------------------------------------------------------------- Common effects, custom filter, blur

void TqbDemo::SpeedButton1Click(QObject* Sender) {
  TQuibrel& q = *Quibrel1;
  const std::pair<QObject*, std::function<void()>> effects[] = {
      {SpeedButton1, [&q] { q.qb_AntiAlias(); }},     {SpeedButton2, [&q] { q.qb_GrayScale(); }},
      {SpeedButton3, [&q] { q.qb_Laplace(); }},       {SpeedButton4, [&q] { q.qb_Invert(); }},
      {SpeedButton5, [&q] { q.qb_HiPass(); }},        {SpeedButton6, [&q] { q.qb_Sharpen(); }},
      {SpeedButton7, [&q] { q.qb_Soften(); }},        {SpeedButton8, [&q] { q.qb_SoftenLess(); }},
      {SpeedButton9, [&q] { q.qb_FindEdges(2); }},    {SpeedButton10, [&q] { q.qb_EdgeEnhance(); }},
      {SpeedButton11, [&q] { q.qb_DraftOutlines(); }}, {SpeedButton12, [&q] { q.qb_Chalk(); }},
  };
  RunEffect([&] {
    for (const auto& [button, effect] : effects)
      if (button == Sender) effect();
  });
}

// Filters with the grid's weights and the divisor box, after checking that
// all ten texts are integers. The grid is read column by column, so the
// kernel applied is the grid's transpose.
void TqbDemo::SpeedButton13Click() {
  ShowHourGlass();
  RestoreWorkingImage();
  bool all_integers = IntegerText(Edit1->text()).has_value();
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) all_integers = all_integers && IntegerText(StringGrid1->Cells(column, row));
  if (!all_integers) {
    ShowMessage("Please use only integers!");
    ShowDefaultCursor();
    return;
  }
  if (Edit1->text() == "0") Edit1->setText("1");
  const std::int32_t divisor = *IntegerText(Edit1->text());
  std::array<std::int32_t, 9> kernel{};
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) kernel[std::size_t(3 * column + row)] = *IntegerText(StringGrid1->Cells(column, row));
  Quibrel1->qb_CustomFilter(kernel, divisor);
  ShowDefaultCursor();
}

void TqbDemo::SpeedButton14Click() {
  RunEffect([this] { Quibrel1->qb_Blur(); });
}

void TqbDemo::ScrollBar7Change() {
  RunEffect([this] { Quibrel1->qb_GaussianBlur(Byte(ScrollBar7)); }, {{Label20, ScrollBar7}});
}

void TqbDemo::ScrollBar8Change() {
  RunEffect([this] { Quibrel1->qb_SplitBlur(Byte(ScrollBar8)); }, {{Label23, ScrollBar8}});
}

// ---------------------------------------------------------------- Emboss, noise, transformations, drawing

void TqbDemo::ScrollBar9Change() {
  RunEffect(
      [this] {
        const std::uint8_t direction = kEmbossDirections.at(std::size_t(ComboBox1->currentIndex()));
        if (RadioButton1->isChecked())
          Quibrel1->qb_Emboss(Byte(ScrollBar9), direction, CheckBox1->isChecked());
        else if (RadioButton2->isChecked())
          Quibrel1->qb_RuggedRustyEmboss(direction, ScrollBar9->value(), ScrollBar10->value(), CheckBox2->isChecked());
        else if (RadioButton3->isChecked())
          Quibrel1->qb_TopographicalEmboss(direction, CheckBox1->isChecked(), Byte(ScrollBar9), ScrollBar11->value());
      },
      {{Label26, ScrollBar9}, {Label28, ScrollBar10}, {Label30, ScrollBar11}});
}

// Enables the controls the checked emboss mode uses, then embosses.
void TqbDemo::RadioButton1Click() {
  const bool rugged = RadioButton2->isChecked(), topographical = RadioButton3->isChecked();
  ScrollBar10->setEnabled(rugged);
  ScrollBar11->setEnabled(topographical);
  CheckBox1->setEnabled(!rugged);
  CheckBox2->setEnabled(rugged);
  ScrollBar9Change();
}

void TqbDemo::CheckBox1Click() { ScrollBar9Change(); }

void TqbDemo::CheckBox2Click() { ScrollBar9Change(); }

void TqbDemo::ComboBox1Change() { ScrollBar9Change(); }

void TqbDemo::ScrollBar12Change() {
  RunEffect([this] { Quibrel1->qb_AddMonoNoise(ScrollBar12->value()); }, {{Label32, ScrollBar12}});
}

void TqbDemo::ScrollBar13Change() {
  RunEffect([this] { Quibrel1->qb_AddColorNoise(ScrollBar13->value()); }, {{Label34, ScrollBar13}});
}

void TqbDemo::ScrollBar16Change() {
  RunEffect([this] { Quibrel1->qb_Mosaic(ScrollBar16->value()); }, {{Label42, ScrollBar16}});
}

void TqbDemo::ScrollBar17Change() {
  RunEffect([this] { Quibrel1->qb_Spray(Byte(ScrollBar17)); }, {{Label45, ScrollBar17}});
}

void TqbDemo::CheckBox3Click() {
  RunEffect([this] {
    if (CheckBox3->isChecked()) Quibrel1->qb_HorizontalMirror();
    if (CheckBox4->isChecked()) Quibrel1->qb_VerticalMirror();
  });
}

void TqbDemo::ScrollBar18Change() {
  RunEffect([this] { Quibrel1->qb_PencilDrawing(Byte(ScrollBar18), Byte(ScrollBar19)); },
            {{Label46, ScrollBar18}, {Label48, ScrollBar19}});
}

void TqbDemo::ScrollBar20Change() {
  RunEffect(
      [this] {
        Quibrel1->qb_MonoBrushDrawing(Panel6->Color(), Panel7->Color(), Byte(ScrollBar20), Byte(ScrollBar21),
                                      Byte(ScrollBar22));
      },
      {{Label52, ScrollBar20}, {Label54, ScrollBar21}, {Label56, ScrollBar22}});
}

void TqbDemo::Panel6Click() { ChooseColor(Panel6, &TqbDemo::ScrollBar20Change); }

void TqbDemo::Panel7Click() { ChooseColor(Panel7, &TqbDemo::ScrollBar20Change); }

// ---------------------------------------------------------------- Alpha gradient, interlace, frames, alpha blend

void TqbDemo::ScrollBar23Change() {
  RunEffect(
      [this] {
        Quibrel1->qb_AddAlphaGradient(Panel9->Color(), Panel8->Color(), Byte(ScrollBar23),
                                      TGradientShape(ComboBox2->currentIndex()));
      },
      {{Label61, ScrollBar23}});
}

void TqbDemo::Panel9Click() { ChooseColor(Panel9, &TqbDemo::ScrollBar23Change); }

void TqbDemo::Panel8Click() { ChooseColor(Panel8, &TqbDemo::ScrollBar23Change); }

void TqbDemo::ScrollBar24Change() {
  RunEffect([this] { Quibrel1->qb_Interlaced(Panel10->Color(), Byte(ScrollBar24), Byte(ScrollBar25), Byte(ScrollBar26)); },
            {{Label64, ScrollBar24}, {Label66, ScrollBar25}, {Label68, ScrollBar26}});
}

void TqbDemo::Panel10Click() { ChooseColor(Panel10, &TqbDemo::ScrollBar24Change); }

// Frames the picture in the checked mode, enabling the controls that mode
// uses. The value labels are written before the frame is drawn.
void TqbDemo::RadioButton4Click() {
  const auto shape = TGradientShape(ComboBox3->currentIndex());
  const int frame_type = ComboBox4->currentIndex();
  ShowHourGlass();
  RestoreWorkingImage();
  ShowPosition({Label74, ScrollBar27});
  ShowPosition({Label76, ScrollBar28});
  const std::int32_t width = ScrollBar27->value();
  const std::uint8_t alpha = Byte(ScrollBar28);
  const bool feathering = CheckBox5->isChecked();
  const auto enable = [this](bool frame_type_list, bool source, bool destination, bool feather) {
    ComboBox4->setEnabled(frame_type_list);
    Panel11->setEnabled(source);
    Panel12->setEnabled(destination);
    CheckBox5->setEnabled(feather);
  };
  if (RadioButton4->isChecked()) {
    enable(false, true, false, false);
    Quibrel1->qb_AddSimpleFrame(width, alpha, Panel11->Color(), shape);
  } else if (RadioButton5->isChecked()) {
    enable(false, true, true, true);
    Quibrel1->qb_AddGradientFrame(width, alpha, Panel11->Color(), Panel12->Color(), shape, feathering);
  } else if (RadioButton6->isChecked()) {
    enable(true, false, false, true);
    Quibrel1->qb_AddArtisticFrame(width, alpha, shape, TFrameType(frame_type), feathering);
  } else if (RadioButton7->isChecked()) {
    enable(false, false, false, true);
    Quibrel1->qb_AddBitmapFrame(Image2->Picture.Bitmap(), width, alpha, shape, feathering);
  }
  ShowDefaultCursor();
}

void TqbDemo::Panel11Click() { ChooseColor(Panel11, &TqbDemo::RadioButton4Click); }

void TqbDemo::Panel12Click() { ChooseColor(Panel12, &TqbDemo::RadioButton4Click); }

void TqbDemo::ScrollBar29Change() {
  RunEffect([this] { Quibrel1->qb_AlphaBlend(Image3->Picture.Bitmap(), Byte(ScrollBar29)); }, {{Label80, ScrollBar29}});
}

}  // namespace qb
