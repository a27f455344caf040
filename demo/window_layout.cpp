// The window's controls: places, sizes, captions, ranges and start values.
// Positions are left, top inside the parent; sizes are width × height.
#include <QFont>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <type_traits>
#include <vector>

#include "demo/artwork.h"
#include "demo/window.h"
#include "quibrel/picture_file.h"

namespace qb {

namespace {

// Creates a control of the member's type in `parent`, named like the member.
#define QB_NEW(member, parent) (member = Make<std::remove_pointer_t<decltype(member)>>(parent, #member))

// The new control belongs to `parent` in Qt's object tree, so nothing here keeps it for deletion.
// QB_NEW passes the member's own spelling as `name`: for Label1 the object name is "Label1", and
// renaming the member renames the object with it.
template <class Control>
Control* Make(QWidget* parent, const char* name) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

// A raised or lowered panel.
void SetPanel(QFrame* panel, int left, int top, int width, int height, QFrame::Shadow bevel) {
  // A frame style is one number made of a shape and a shadow, so both go in together. The line
  // width of 1 set next is part of the layout: children of these panels are placed clear of that
  // line.
  panel->setFrameStyle(QFrame::Panel | bevel);
  panel->setLineWidth(1);
  panel->setGeometry(left, top, width, height);
}

// A label takes the size of its caption.
QLabel* SetLabel(QLabel* label, int left, int top, const QString& caption) {
  label->setText(caption);
  label->move(left, top);
  // The size is worked out from the text and the font in force now, so a caller that wants another
  // font sets it before calling. The label does not grow by itself afterwards: a longer text, such
  // as "[-255]" in place of "[0]", needs a new adjustSize.
  label->adjustSize();
  return label;
}

void SetBevel(TBevel* bevel, TBevel::Shape shape, int left, int top, int width, int height) {
  bevel->SetShape(shape);
  bevel->setGeometry(left, top, width, height);
}

// A horizontal scroll bar, 16 high, with a small step of 1.
void SetScrollBar(QScrollBar* bar, int left, int top, int width, int min, int max, int position, int large_change,
                  bool enabled = true) {
  bar->setOrientation(Qt::Horizontal);
  bar->setGeometry(left, top, width, 16);
  // The range goes in before the position, because a scroll bar forces its value into the current
  // range. A new bar runs from 0 to 99, so a start position of 255 set first would be cut to 99
  // and stay there.
  bar->setRange(min, max);
  bar->setValue(position);
  bar->setSingleStep(1);
  bar->setPageStep(large_change);
  bar->setEnabled(enabled);
}

void SetSpeedButton(QToolButton* button, int left, int top, int width, int height, const QString& caption) {
  button->setText(caption);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setGeometry(left, top, width, height);
}

void SetGroupBox(QGroupBox* group, int top, int height, const QString& caption) {
  group->setTitle(caption);
  // Left 8 and width 297 leave 8 free at the right of the 313 wide effects panel. The groups are
  // stacked by hand, with 7 between one's bottom and the next one's top: the first ends at 8 + 345
  // = 353 and the second starts at 360. A changed height therefore means moving every group below
  // it.
  group->setGeometry(8, top, 297, height);
}

// A radio button, 16 high, so that a column of them at steps of 16 does not
// overlap.
void SetRadioButton(QRadioButton* button, int left, int top, int width, const QString& caption, bool checked = false) {
  button->setText(caption);
  button->setGeometry(left, top, width, 16);
  // Radio buttons with the same parent exclude each other, so checking one clears the others in
  // its group box. Each set needs a parent of its own and one button checked at the start.
  button->setChecked(checked);
}

void SetCheckBox(QCheckBox* box, int left, int top, int width, const QString& caption, bool checked, bool enabled) {
  box->setText(caption);
  box->setGeometry(left, top, width, 17);
  box->setChecked(checked);
  box->setEnabled(enabled);
}

// A drop-down list (no free text); nothing is selected until start-up
// selects an item. The wheel does not give it focus.
void SetList(QComboBox* list, int left, int top, int width, const QStringList& items, bool enabled = true) {
  list->addItems(items);
  list->setFocusPolicy(Qt::StrongFocus);
  // Adding items to an empty list selects the first of them, so the selection is cleared after
  // addItems and not before it.
  list->setCurrentIndex(-1);
  list->setGeometry(left, top, width, 21);
  list->setEnabled(enabled);
}

// A colour swatch, 25 × 17.
void SetSwatch(TColorPanel* swatch, int left, int top, TColor color, bool enabled = true) {
  swatch->setGeometry(left, top, 25, 17);
  swatch->SetColor(color);
  swatch->setEnabled(enabled);
}

// List items from the component's names of an enumeration, in value order.
template <std::size_t N>
QStringList Items(const char* const (&names)[N]) {
  // Taking the array by reference keeps its length, which the loop needs; a plain pointer would
  // not do. Nothing is sorted or left out, so an item's index in the list is its index in the
  // table of names.
  QStringList items;
  for (const char* name : names) items << QString::fromLatin1(name);
  return items;
}

// The caption of a format's choice in the open dialog: the loader's name of
// the format, but the long-standing captions of the first two.
QString FormatCaption(const TReadableFormat& format) {
  // The comparison is exact and only these two names are replaced; a format the loader adds later
  // appears under its own name without a change here.
  const QString name = QString::fromLatin1(format.name);
  if (name == "BMP") return QStringLiteral("Bitmaps");
  if (name == "JPEG") return QStringLiteral("Jpeg");
  return name;
}

// One choice of the open dialog's filter: "description (*.a,*.b)|*.a;*.b".
QString FilterChoice(const QString& description, const QStringList& extensions) {
  QStringList patterns;
  // Extensions come without their dot. With "Jpeg" and the extensions jpg and jpeg the result is
  // "Jpeg (*.jpg,*.jpeg)|*.jpg;*.jpeg": commas in the part for reading, semicolons in the part for
  // matching.
  for (const QString& extension : extensions) patterns << "*." + extension;
  return description + " (" + patterns.join(u',') + ")|" + patterns.join(u';');
}

// "All pictures" first, then each format the loader reads, then every file
// (the content, not the name, decides whether a file opens).
QString PictureFilter() {
  QStringList all;
  QStringList choices;
  for (const TReadableFormat& format : ReadableFormats()) {
    QStringList extensions;
    for (const char* extension : format.extensions) extensions << QString::fromLatin1(extension);
    // The extensions are collected here for the "All pictures" choice, which can be built only
    // after the loop has seen each format and is then put in front.
    all << extensions;
    choices << FilterChoice(FormatCaption(format), extensions);
  }
  choices.prepend(FilterChoice("All pictures", all));
  choices << QStringLiteral("All files (*)|*");
  // Each choice already holds one bar between its description and its patterns, so joining with
  // the same sign gives a flat list in which descriptions and patterns alternate. Two formats make
  // four choices and eight parts. A description containing a bar would shift all the parts after
  // it.
  return choices.join(u'|');
}

}  // namespace

// Everything lies in one client area of 589 × 471 inside a scrolling area
// that fills the window; it scrolls only when the screen is too small for
// the whole window.
void TqbDemo::CreateControls() {
  // The order of the calls below matters. Client must exist before the header, the picture column
  // and the status line, which are placed in it, and CreatePictureColumn must run before the six
  // group functions, because it creates the Panel passed to them.
  QB_NEW(ScrollBox2, this)->setFrameShape(QFrame::NoFrame);
  ScrollBox2->setFocusPolicy(Qt::NoFocus);
  // Made without a parent because setWidget below takes ownership and puts it into the scrolling
  // area's viewport.
  Client = new QWidget;
  Client->setObjectName("Client");
  // The height is the sum of the three strips: 49 for the header, 394 for the pictures and
  // effects, 28 for the status line. The scrolling area leaves its widget's size alone by default,
  // and FitInto reads this size to work out the window's, so a strip that changes height has to be
  // reflected here.
  Client->resize(589, 471);
  ScrollBox2->setWidget(Client);
  CreateHeader();
  CreatePictureColumn();
  CreateAdjustments(Panel);
  CreateCommonEffectsAndBlur(Panel);
  CreateEmbossNoiseAndTransformations(Panel);
  CreateDrawing(Panel);
  CreateGradientAndInterlace(Panel);
  CreateFrameAndBlend(Panel);
  CreateStatusLine();
  QB_NEW(ColorDialog1, this);
  QB_NEW(OpenPictureDialog1, this);
  OpenPictureDialog1->SetFilter(PictureFilter());
  // QB_NEW passes nothing but the parent, and this dialog also needs its purpose, so it is created
  // directly and given its object name by hand.
  SavePictureDialog1 = new TOpenPictureDialog(this, TOpenPictureDialog::Purpose::Save);
  SavePictureDialog1->setObjectName("SavePictureDialog1");
  SavePictureDialog1->SetFilter(PictureFilter());
}

// The header: a raised panel with a border of 2 holding a white, lowered
// panel; the two gradient controls lie at its left and right inside the
// bevel, behind the emblem and the labels.
void TqbDemo::CreateHeader() {
  SetPanel(QB_NEW(Panel1, Client), 0, 0, 589, 49, QFrame::Raised);
  // The inset of 3 is the outer panel's line of 1 plus the border of 2, taken off on both sides:
  // 589 - 6 = 583 and 49 - 6 = 43.
  SetPanel(QB_NEW(Panel3, Panel1), 3, 3, 583, 43, QFrame::Sunken);
  QPalette white = Panel3->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel3->setPalette(white);
  // A child widget does not paint its palette's window colour by default; without this the white
  // set above would not show.
  Panel3->setAutoFillBackground(true);
  // Siblings created later are drawn above earlier ones. Both gradient controls are therefore
  // created before the emblem and the labels; created after them, they would cover them.
  QB_NEW(bg, Panel3)->SetBounds(1, 1, 216, 41);
  // The inside of the bevel is 583 - 2 = 581 wide and starts at 1, so a control 206 wide that ends
  // at its right edge starts at 1 + 581 - 206 = 376.
  QB_NEW(bg2, Panel3)->SetBounds(1 + 581 - 206, 1, 206, 41);
  QB_NEW(Image1, Panel3)->setGeometry(8, 6, 32, 32);
  Image1->setPixmap(DrawEmblem());

  QFont title;
  title.setFamilies({"Times New Roman", "Liberation Serif"});
  // The size is in pixels, not points, so the title keeps its height in this fixed layout whatever
  // the screen's resolution.
  title.setPixelSize(29);
  title.setBold(true);
  const QString caption = QStringLiteral("TQuibrel 1.00 - DEMO");
  QB_NEW(Label1, Panel3)->setFont(title);
  SetLabel(Label1, 47, 4, caption);
  // The same caption a second time, one pixel further right and down. It is created after Label1
  // and so lies over it, and as labels have no background of their own, the black text stays
  // visible as an edge behind the blue one.
  QB_NEW(Label39, Panel3)->setFont(title);
  QPalette blue = Label39->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 128, 192));
  Label39->setPalette(blue);
  SetLabel(Label39, 48, 5, caption);

  QFont link = font();
  link.setBold(true);
  link.setUnderline(true);
  QB_NEW(Label78, Panel3)->setFont(link);
  SetLabel(Label78, 384, 8, kWebAddress);
  QB_NEW(Label81, Panel3)->setFont(link);
  SetLabel(Label81, 384, 24, kMailAddress);
  // The casts give the braced list one element type, which the loop needs, since Label1 is a
  // QLabel and the other two are TLinkLabels. Label39 is left out because it has its blue already.
  // Each palette is copied and changed in one role, so the other colours stay.
  for (QLabel* label : {Label1, static_cast<QLabel*>(Label78), static_cast<QLabel*>(Label81)}) {
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
  }
  Label78->setCursor(Qt::PointingHandCursor);
  Label81->setCursor(Qt::PointingHandCursor);
}

// Below the header: a raised panel with a border of 2 holding a lowered
// panel with a border of 4; in it the picture column at the left and the
// effects column filling the rest.
void TqbDemo::CreatePictureColumn() {
  SetPanel(QB_NEW(Panel2, Client), 0, 49, 589, 394, QFrame::Raised);
  SetPanel(QB_NEW(Panel4, Panel2), 3, 3, 583, 388, QFrame::Sunken);
  // The inset of 5 is the lowered panel's line of 1 plus its border of 4. The two columns share
  // the remaining 583 - 10 = 573: 220 here and 353 for the effects, which start at 5 + 220 = 225.
  // Widening one means narrowing and moving the other.
  QB_NEW(Panel5, Panel4)->setGeometry(5, 5, 220, 378);
  SetLabel(QB_NEW(Label3, Panel5), 8, 8, "TQuibrel");
  SetSpeedButton(QB_NEW(SpeedButton15, Panel5), 184, 4, 25, 25, QString());
  // Comes after SetSpeedButton, which sets every button to show text only; in the other order the
  // icon would not appear.
  SpeedButton15->setToolButtonStyle(Qt::ToolButtonIconOnly);
  SpeedButton15->setIcon(DrawOpenGlyph());
  SpeedButton15->setToolTip("Open image...");
  // The box is one pixel larger on each side than the picture it surrounds: 7, 31 and 206 × 155
  // around 8, 32 and 204 × 153. The two have to be moved and resized together, as do the pair for
  // the original below.
  SetBevel(QB_NEW(Bevel13, Panel5), TBevel::Shape::Box, 7, 31, 206, 155);
  QB_NEW(Quibrel1, Panel5)->SetBounds(8, 32, 204, 153);
  SetLabel(QB_NEW(Label2, Panel5), 8, 192, "Original Image");
  SetBevel(QB_NEW(Bevel14, Panel5), TBevel::Shape::Box, 7, 215, 206, 155);
  QB_NEW(tmpimg, Panel5)->SetBounds(8, 216, 204, 153);
  LoadStoredPicture(kOriginalPicture, tmpimg->Picture.Bitmap());
  tmpimg->SetAutoSize(true);

  // This frame has no member. Panel4 owns it, and it is reached only through the controls placed
  // in it.
  auto* effects = new QFrame(Panel4);
  effects->setGeometry(225, 5, 353, 378);
  SetLabel(QB_NEW(Label4, effects), 8, 8, "Effects");
  QB_NEW(ScrollBox1, effects)->setGeometry(8, 24, 337, 345);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget;
  // The effects panel with a margin of 2 all round, 317 × 2460. Of the 337 wide scrolling area
  // this leaves 20 for its frame and the vertical bar, and with the horizontal bar switched off
  // there is no bar to reach wider content. The panel's height of 2456 must cover the last group,
  // which ends at 2216 + 225 = 2441.
  content->resize(2 + 313 + 2, 2 + 2456 + 2);
  QB_NEW(Panel, content)->setGeometry(2, 2, 313, 2456);
  ScrollBox1->setWidget(content);
}

// Places are relative to the group box, not to the panel. A row has its caption at 8, its bar from
// 80 to 257 and its value label at 264. The text in brackets repeats the bar's start position by
// hand, so a new start position has to be entered in both calls.
void TqbDemo::CreateAdjustments(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox1, panel), 8, 345, "Adjustments");
  QWidget* g = GroupBox1;
  SetLabel(QB_NEW(Label6, g), 8, 24, "Red");
  SetScrollBar(QB_NEW(ScrollBar1, g), 80, 24, 177, -255, 255, 0, 20);
  SetLabel(QB_NEW(Label11, g), 264, 24, "[0]");
  SetLabel(QB_NEW(Label7, g), 8, 48, "Green");
  SetScrollBar(QB_NEW(ScrollBar2, g), 80, 48, 177, -255, 255, 0, 20);
  SetLabel(QB_NEW(Label12, g), 264, 48, "[0]");
  SetLabel(QB_NEW(Label8, g), 8, 72, "Blue");
  SetScrollBar(QB_NEW(ScrollBar3, g), 80, 72, 177, -255, 255, 0, 20);
  SetLabel(QB_NEW(Label13, g), 264, 72, "[0]");
  SetBevel(QB_NEW(Bevel1, g), TBevel::Shape::TopLine, 8, 104, 281, 9);
  SetLabel(QB_NEW(Label5, g), 8, 120, "Contrast");
  SetScrollBar(QB_NEW(ScrollBar4, g), 80, 120, 177, -255, 255, 0, 20);
  SetLabel(QB_NEW(Label14, g), 264, 120, "[0]");
  SetBevel(QB_NEW(Bevel2, g), TBevel::Shape::TopLine, 8, 152, 281, 9);
  SetLabel(QB_NEW(Label9, g), 8, 168, "Brightness");
  SetScrollBar(QB_NEW(ScrollBar5, g), 80, 168, 177, -255, 255, 0, 20);
  SetLabel(QB_NEW(Label15, g), 264, 168, "[0]");
  SetBevel(QB_NEW(Bevel3, g), TBevel::Shape::TopLine, 8, 200, 281, 9);
  SetLabel(QB_NEW(Label10, g), 8, 216, "Saturation");
  SetScrollBar(QB_NEW(ScrollBar6, g), 80, 216, 177, -128, 128, 0, 20);
  SetLabel(QB_NEW(Label16, g), 264, 216, "[0]");
  SetBevel(QB_NEW(Bevel8, g), TBevel::Shape::TopLine, 8, 248, 281, 9);
  SetLabel(QB_NEW(Label35, g), 8, 264, "Posterize");
  SetScrollBar(QB_NEW(ScrollBar14, g), 80, 264, 177, 0, 255, 0, 20);
  SetLabel(QB_NEW(Label36, g), 264, 264, "[0]");
  SetBevel(QB_NEW(Bevel9, g), TBevel::Shape::TopLine, 8, 296, 281, 9);
  SetLabel(QB_NEW(Label37, g), 8, 312, "Solarize");
  SetScrollBar(QB_NEW(ScrollBar15, g), 80, 312, 177, 0, 255, 0, 20);
  SetLabel(QB_NEW(Label38, g), 264, 312, "[0]");
}

void TqbDemo::CreateCommonEffectsAndBlur(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox2, panel), 360, 321, "Common Effects");
  QWidget* g = GroupBox2;
  SetSpeedButton(QB_NEW(SpeedButton1, g), 8, 24, 89, 25, "Antialias");
  SetSpeedButton(QB_NEW(SpeedButton2, g), 104, 24, 89, 25, "Grayscale");
  SetSpeedButton(QB_NEW(SpeedButton3, g), 200, 24, 89, 25, "Laplace");
  SetSpeedButton(QB_NEW(SpeedButton4, g), 8, 56, 89, 25, "Invert");
  SetSpeedButton(QB_NEW(SpeedButton5, g), 104, 56, 89, 25, "HiPass");
  SetSpeedButton(QB_NEW(SpeedButton6, g), 200, 56, 89, 25, "Sharpen");
  SetSpeedButton(QB_NEW(SpeedButton7, g), 8, 88, 89, 25, "Soften");
  SetSpeedButton(QB_NEW(SpeedButton8, g), 104, 88, 89, 25, "SoftenLess");
  SetSpeedButton(QB_NEW(SpeedButton9, g), 200, 88, 89, 25, "FindEdges");
  SetSpeedButton(QB_NEW(SpeedButton10, g), 8, 120, 89, 25, "EdgeEnhance");
  SetSpeedButton(QB_NEW(SpeedButton11, g), 104, 120, 89, 25, "DraftOutlines");
  SetSpeedButton(QB_NEW(SpeedButton12, g), 200, 120, 89, 25, "Chalk");
  SetLabel(QB_NEW(Label17, g), 8, 160, "Custom Convolution Filter");
  SetBevel(QB_NEW(Bevel4, g), TBevel::Shape::TopLine, 140, 168, 149, 9);
  // The grid, the field below it and the Apply button are centred on the group's middle at 148.5:
  // 101 + 95 / 2, 132 + 33 / 2 and 98 + 101 / 2 all give it. A new width needs a new left as well.
  QB_NEW(StringGrid1, g)->setGeometry(101, 184, 95, 65);
  StringGrid1->SetCellLayout(3, 3, 30, 20);
  StringGrid1->setFrameShape(QFrame::NoFrame);
  QB_NEW(Edit1, g)->setGeometry(132, 256, 33, 19);
  Edit1->setText("1");
  SetSpeedButton(QB_NEW(SpeedButton13, g), 98, 280, 101, 25, "Apply");

  SetGroupBox(QB_NEW(GroupBox3, panel), 688, 193, "Blur");
  // From here `g` is the next group. A control created above this line lands in the group before,
  // and the vertical places start again from the new group's top.
  g = GroupBox3;
  SetSpeedButton(QB_NEW(SpeedButton14, g), 8, 32, 281, 25, "Simple blur");
  SetLabel(QB_NEW(Label18, g), 8, 72, "Gaussian blur");
  SetBevel(QB_NEW(Bevel5, g), TBevel::Shape::TopLine, 80, 80, 209, 9);
  SetLabel(QB_NEW(Label19, g), 8, 104, "Amount");
  // The lowest amount is 1, not 0, so this bar cannot ask for a blur of nothing; its start
  // position and its label agree with that.
  SetScrollBar(QB_NEW(ScrollBar7, g), 80, 104, 177, 1, 50, 1, 5);
  SetLabel(QB_NEW(Label20, g), 264, 104, "[1]");
  SetLabel(QB_NEW(Label21, g), 8, 136, "Split blur");
  SetBevel(QB_NEW(Bevel6, g), TBevel::Shape::TopLine, 56, 144, 233, 9);
  SetLabel(QB_NEW(Label22, g), 8, 160, "Amount");
  SetScrollBar(QB_NEW(ScrollBar8, g), 80, 160, 177, 1, 50, 1, 5);
  SetLabel(QB_NEW(Label23, g), 264, 160, "[1]");
}

void TqbDemo::CreateEmbossNoiseAndTransformations(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox4, panel), 888, 177, "Emboss");
  QWidget* g = GroupBox4;
  // The group's caption lies above its frame, so the first row starts below
  // the frame's top line.
  SetRadioButton(QB_NEW(RadioButton1, g), 8, 22, 139, "Simple Emboss", true);
  SetRadioButton(QB_NEW(RadioButton2, g), 8, 38, 139, "RuggedRusty Emboss");
  SetRadioButton(QB_NEW(RadioButton3, g), 8, 54, 139, "Topographical Emboss");
  // The line's height of 48 spans the three radio buttons beside it, 22 to 70, so a fourth button
  // would need a longer line and lower check boxes.
  SetBevel(QB_NEW(Bevel7, g), TBevel::Shape::RightLine, 150, 22, 9, 48);
  SetLabel(QB_NEW(Label24, g), 164, 26, "Direction");
  SetList(QB_NEW(ComboBox1, g), 212, 22, 77,
          {"UpLeft", "Up", "UpRight", "Left", "Right", "DownLeft", "Down", "ownRight"});
  SetCheckBox(QB_NEW(CheckBox1, g), 8, 72, 64, "IsColor", false, true);
  // Disabled at the start, like ScrollBar10 and ScrollBar11 below, because the simple emboss is
  // the one checked and these three belong to the other two kinds, as the rows of SetTooltips
  // show. Checking another button at the start means changing these flags too.
  SetCheckBox(QB_NEW(CheckBox2, g), 76, 72, 65, "IsRusty", true, false);
  SetLabel(QB_NEW(Label25, g), 8, 96, "Amount");
  SetScrollBar(QB_NEW(ScrollBar9, g), 72, 96, 177, 1, 10, 1, 5);
  SetLabel(QB_NEW(Label26, g), 256, 96, "[1]");
  SetLabel(QB_NEW(Label27, g), 8, 120, "Roughness");
  SetScrollBar(QB_NEW(ScrollBar10, g), 72, 120, 177, 1, 50, 25, 20, false);
  SetLabel(QB_NEW(Label28, g), 256, 120, "[25]");
  SetLabel(QB_NEW(Label29, g), 8, 144, "Precision");
  SetScrollBar(QB_NEW(ScrollBar11, g), 72, 144, 177, 1, 100, 50, 20, false);
  SetLabel(QB_NEW(Label30, g), 256, 144, "[50]");

  SetGroupBox(QB_NEW(GroupBox5, panel), 1072, 105, "Add Noise");
  g = GroupBox5;
  SetLabel(QB_NEW(Label31, g), 8, 24, "Mono Noise");
  SetScrollBar(QB_NEW(ScrollBar12, g), 72, 24, 177, 0, 255, 0, 20);
  SetLabel(QB_NEW(Label32, g), 256, 24, "[0]");
  SetBevel(QB_NEW(Bevel12, g), TBevel::Shape::TopLine, 8, 56, 281, 9);
  SetLabel(QB_NEW(Label33, g), 8, 72, "Color Noise");
  SetScrollBar(QB_NEW(ScrollBar13, g), 72, 72, 177, 0, 255, 0, 20);
  SetLabel(QB_NEW(Label34, g), 256, 72, "[0]");

  SetGroupBox(QB_NEW(GroupBox6, panel), 1184, 169, "Transformations");
  g = GroupBox6;
  SetLabel(QB_NEW(Label41, g), 8, 24, "Mosaic");
  SetScrollBar(QB_NEW(ScrollBar16, g), 72, 24, 177, 0, 30, 0, 5);
  SetLabel(QB_NEW(Label42, g), 256, 24, "[0]");
  SetBevel(QB_NEW(Bevel10, g), TBevel::Shape::TopLine, 8, 56, 281, 9);
  SetLabel(QB_NEW(Label40, g), 8, 80, "Spray");
  SetScrollBar(QB_NEW(ScrollBar17, g), 72, 80, 177, 0, 100, 0, 20);
  SetLabel(QB_NEW(Label45, g), 256, 80, "[0]");
  SetLabel(QB_NEW(Label43, g), 8, 112, "Mirror (Flip)");
  SetBevel(QB_NEW(Bevel11, g), TBevel::Shape::TopLine, 72, 120, 217, 9);
  SetCheckBox(QB_NEW(CheckBox3, g), 40, 136, 97, "Horizontal", false, true);
  SetCheckBox(QB_NEW(CheckBox4, g), 168, 136, 97, "Vertical", false, true);
}

void TqbDemo::CreateDrawing(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox7, panel), 1360, 81, "Pencil Drawing");
  QWidget* g = GroupBox7;
  SetLabel(QB_NEW(Label44, g), 8, 24, "Density");
  SetScrollBar(QB_NEW(ScrollBar18, g), 72, 24, 177, 0, 255, 255, 20);
  SetLabel(QB_NEW(Label46, g), 256, 24, "[255]");
  SetLabel(QB_NEW(Label47, g), 8, 48, "Inaccuracy");
  SetScrollBar(QB_NEW(ScrollBar19, g), 72, 48, 177, 0, 255, 150, 20);
  SetLabel(QB_NEW(Label48, g), 256, 48, "[150]");

  SetGroupBox(QB_NEW(GroupBox8, panel), 1448, 161, "Mono Brush Drawing");
  g = GroupBox8;
  SetLabel(QB_NEW(Label49, g), 8, 26, "Brush Color");
  SetSwatch(QB_NEW(Panel6, g), 112, 24, 12615680);
  SetLabel(QB_NEW(Label50, g), 8, 50, "Background Color");
  SetSwatch(QB_NEW(Panel7, g), 112, 48, clWhite);
  SetLabel(QB_NEW(Label51, g), 8, 80, "Brush Width");
  SetScrollBar(QB_NEW(ScrollBar20, g), 72, 80, 177, 1, 20, 1, 2);
  SetLabel(QB_NEW(Label52, g), 256, 80, "[1]");
  SetLabel(QB_NEW(Label53, g), 8, 104, "Density");
  SetScrollBar(QB_NEW(ScrollBar21, g), 72, 104, 177, 0, 255, 255, 20);
  SetLabel(QB_NEW(Label54, g), 256, 104, "[255]");
  SetLabel(QB_NEW(Label55, g), 8, 128, "Noise");
  SetScrollBar(QB_NEW(ScrollBar22, g), 72, 128, 177, 0, 255, 0, 20);
  SetLabel(QB_NEW(Label56, g), 256, 128, "[0]");
}

void TqbDemo::CreateGradientAndInterlace(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox9, panel), 1616, 145, "Add Alpha Gradient");
  QWidget* g = GroupBox9;
  SetLabel(QB_NEW(Label57, g), 8, 28, "Type");
  SetList(QB_NEW(ComboBox2, g), 112, 24, 177, Items(kGradientShapeNames));
  SetLabel(QB_NEW(Label59, g), 8, 58, "Source Color");
  // The numbers do not follow the rows: in this group Panel9 is the source colour and Panel8 the
  // destination. In the frame group the source is Panel11 and the destination Panel12.
  SetSwatch(QB_NEW(Panel9, g), 112, 56, clBlack);
  SetLabel(QB_NEW(Label58, g), 8, 82, "Destination Color");
  SetSwatch(QB_NEW(Panel8, g), 112, 80, clWhite);
  SetLabel(QB_NEW(Label60, g), 8, 112, "Alpha");
  SetScrollBar(QB_NEW(ScrollBar23, g), 72, 112, 177, 0, 100, 50, 20);
  SetLabel(QB_NEW(Label61, g), 256, 112, "[50]");

  SetGroupBox(QB_NEW(GroupBox10, panel), 1768, 129, "Interlaced");
  g = GroupBox10;
  SetLabel(QB_NEW(Label62, g), 8, 26, "Spurce Color");
  SetSwatch(QB_NEW(Panel10, g), 112, 24, clBlack);
  // The bars start at 80, clear of the widest caption, "Space Width".
  SetLabel(QB_NEW(Label63, g), 8, 48, "Line Width");
  SetScrollBar(QB_NEW(ScrollBar24, g), 80, 48, 177, 1, 255, 1, 5);
  SetLabel(QB_NEW(Label64, g), 264, 48, "[1]");
  SetLabel(QB_NEW(Label65, g), 8, 72, "Space Width");
  SetScrollBar(QB_NEW(ScrollBar25, g), 80, 72, 177, 1, 255, 1, 5);
  SetLabel(QB_NEW(Label66, g), 264, 72, "[1]");
  SetLabel(QB_NEW(Label67, g), 8, 96, "Alpha");
  SetScrollBar(QB_NEW(ScrollBar26, g), 80, 96, 177, 0, 100, 50, 20);
  SetLabel(QB_NEW(Label68, g), 264, 96, "[50]");
}

void TqbDemo::CreateFrameAndBlend(QWidget* panel) {
  SetGroupBox(QB_NEW(GroupBox11, panel), 1904, 305, "Add Frame");
  QWidget* g = GroupBox11;
  SetRadioButton(QB_NEW(RadioButton4, g), 8, 24, 193, "Simple", true);
  SetRadioButton(QB_NEW(RadioButton5, g), 8, 40, 193, "Gradient");
  SetRadioButton(QB_NEW(RadioButton6, g), 8, 56, 193, "Artistic");
  SetRadioButton(QB_NEW(RadioButton7, g), 8, 72, 193, "Bitmap");
  SetLabel(QB_NEW(Label77, g), 216, 22, "BMP Frame");
  QB_NEW(Image2, g)->SetBounds(216, 37, 64, 64);
  LoadStoredPicture(kTexturePicture, Image2->Picture.Bitmap());
  // Disabled because the simple frame is checked at the start and feathering applies to the other
  // three kinds only. ComboBox4 and Panel12 start disabled for the same reason, while Panel11
  // serves the simple frame too and starts enabled.
  SetCheckBox(QB_NEW(CheckBox5, g), 8, 104, 281, "Feathering", false, false);
  SetLabel(QB_NEW(Label69, g), 8, 140, "FrameShape");
  SetList(QB_NEW(ComboBox3, g), 112, 136, 177, Items(kGradientShapeNames));
  SetLabel(QB_NEW(Label72, g), 8, 164, "FrameType");
  SetList(QB_NEW(ComboBox4, g), 112, 160, 177, Items(kFrameTypeNames), false);
  SetLabel(QB_NEW(Label70, g), 8, 194, "Spurce Color");
  SetSwatch(QB_NEW(Panel11, g), 112, 192, clBlack);
  SetLabel(QB_NEW(Label71, g), 8, 218, "Destination Color");
  SetSwatch(QB_NEW(Panel12, g), 112, 216, clWhite, false);
  SetLabel(QB_NEW(Label73, g), 8, 248, "Width");
  SetScrollBar(QB_NEW(ScrollBar27, g), 72, 248, 177, 1, 50, 20, 20);
  SetLabel(QB_NEW(Label74, g), 256, 248, "[20]");
  SetLabel(QB_NEW(Label75, g), 8, 272, "Alpha");
  SetScrollBar(QB_NEW(ScrollBar28, g), 72, 272, 177, 0, 100, 50, 20);
  SetLabel(QB_NEW(Label76, g), 256, 272, "[50]");

  // The last group in the column. Making it more than 15 higher takes it past the panel's end at
  // 2456, and the panel and its content widget in CreatePictureColumn must then grow with it.
  SetGroupBox(QB_NEW(AlphaBlend, panel), 2216, 225, "AlphaBlend");
  g = AlphaBlend;
  QB_NEW(Image3, g)->SetBounds(46, 24, 204, 153);
  LoadStoredPicture(kOverlayPicture, Image3->Picture.Bitmap());
  SetLabel(QB_NEW(Label79, g), 8, 192, "Alpha");
  SetScrollBar(QB_NEW(ScrollBar29, g), 72, 192, 177, 0, 100, 50, 20);
  SetLabel(QB_NEW(Label80, g), 256, 192, "[50]");
}

// Below the pictures and the effects, a raised strip: the command the
// working copy shows (read-only, to select and copy) and the two saves.
void TqbDemo::CreateStatusLine() {
  // Starts where the panel above ends, 49 + 394 = 443, and reaches the client area's bottom at 443
  // + 28 = 471.
  SetPanel(QB_NEW(Panel13, Client), 0, 443, 589, 28, QFrame::Raised);
  QB_NEW(Edit2, Panel13)->setGeometry(6, 4, 343, 20);
  Edit2->setReadOnly(true);
  // A line edit takes drops by default. With that switched off, a picture file dropped on the
  // command goes on to the window, whose drop handler opens it.
  Edit2->setAcceptDrops(false);
  Edit2->setToolTip("The quibrel command that makes the working copy from the picture file (Ctrl+C copies it)");
  QB_NEW(Button1, Panel13)->setGeometry(355, 3, 110, 22);
  Button1->setText("Save preview...");
  Button1->setToolTip("Saves the working copy as it is shown");
  QB_NEW(Button2, Panel13)->setGeometry(469, 3, 114, 22);
  Button2->setText("Save full size...");
  Button2->setToolTip("Runs the same effects on the whole picture file and saves the result (Ctrl+S)");
  for (QPushButton* button : {Button1, Button2}) button->setAutoDefault(false);
}

// The effects each control runs, as the declaration describes them; the
// mirrors' descriptions say which way they turn the picture.
void TqbDemo::SetTooltips() {
  using Names = std::vector<const char*>;
  const Names emboss = {"Emboss", "RuggedRustyEmboss", "TopographicalEmboss"};
  const Names frames = {"AddSimpleFrame", "AddGradientFrame", "AddArtisticFrame", "AddBitmapFrame"};
  // The rows copy the control pointers as they are now, so the controls must have been created
  // before. Each control stands in one row: setting a tooltip replaces the last one, so a control
  // in two rows would keep only the later text. Where a control serves several effects, as
  // CheckBox1 does, its row names them all.
  const std::pair<std::vector<QWidget*>, Names> rows[] = {
      {{ScrollBar1, ScrollBar2, ScrollBar3}, {"ChangeRgb"}},
      {{ScrollBar4}, {"Contrast"}},
      {{ScrollBar5}, {"Brightness"}},
      {{ScrollBar6}, {"Saturation"}},
      {{ScrollBar14}, {"Posterize"}},
      {{ScrollBar15}, {"Solarize"}},
      {{SpeedButton1}, {"AntiAlias"}},
      {{SpeedButton2}, {"GrayScale"}},
      {{SpeedButton3}, {"Laplace"}},
      {{SpeedButton4}, {"Invert"}},
      {{SpeedButton5}, {"HiPass"}},
      {{SpeedButton6}, {"Sharpen"}},
      {{SpeedButton7}, {"Soften"}},
      {{SpeedButton8}, {"SoftenLess"}},
      {{SpeedButton9}, {"FindEdges"}},
      {{SpeedButton10}, {"EdgeEnhance"}},
      {{SpeedButton11}, {"DraftOutlines"}},
      {{SpeedButton12}, {"Chalk"}},
      {{StringGrid1, Edit1, SpeedButton13}, {"CustomFilter"}},
      {{SpeedButton14}, {"Blur"}},
      {{ScrollBar7}, {"GaussianBlur"}},
      {{ScrollBar8}, {"SplitBlur"}},
      {{RadioButton1}, {"Emboss"}},
      {{RadioButton2, ScrollBar10, CheckBox2}, {"RuggedRustyEmboss"}},
      {{RadioButton3, ScrollBar11}, {"TopographicalEmboss"}},
      {{ComboBox1, ScrollBar9}, emboss},
      {{CheckBox1}, {"Emboss", "TopographicalEmboss"}},
      {{ScrollBar12}, {"AddMonoNoise"}},
      {{ScrollBar13}, {"AddColorNoise"}},
      {{ScrollBar16}, {"Mosaic"}},
      {{ScrollBar17}, {"Spray"}},
      {{CheckBox3}, {"HorizontalMirror"}},
      {{CheckBox4}, {"VerticalMirror"}},
      {{ScrollBar18, ScrollBar19}, {"PencilDrawing"}},
      {{Panel6, Panel7, ScrollBar20, ScrollBar21, ScrollBar22}, {"MonoBrushDrawing"}},
      {{ComboBox2, Panel9, Panel8, ScrollBar23}, {"AddAlphaGradient"}},
      {{Panel10, ScrollBar24, ScrollBar25, ScrollBar26}, {"Interlaced"}},
      {{RadioButton4}, {"AddSimpleFrame"}},
      {{RadioButton5, Panel12}, {"AddGradientFrame"}},
      {{RadioButton6, ComboBox4}, {"AddArtisticFrame"}},
      {{RadioButton7, Image2}, {"AddBitmapFrame"}},
      {{Panel11}, {"AddSimpleFrame", "AddGradientFrame"}},
      {{CheckBox5}, {"AddGradientFrame", "AddArtisticFrame", "AddBitmapFrame"}},
      {{ComboBox3, ScrollBar27, ScrollBar28}, frames},
      {{ScrollBar29, Image3}, {"AlphaBlend"}},
  };
  for (const auto& [controls, names] : rows) {
    QStringList lines;
    for (const char* name : names) {
      // The names in the table are the ones the effects are declared under, not the captions on
      // the buttons: the button reads "Antialias", the name looked up is "AntiAlias".
      const EffectDecl& effect = EffectNamed(name);
      lines << QString::fromStdString(EffectCallName(effect)) + ": " + QString::fromUtf8(effect.description);
    }
    // One line per effect, in the row's order, and the same text for all the row's controls.
    // ComboBox1 and ScrollBar9 get three lines, the controls shared by the frames four.
    for (QWidget* control : controls) control->setToolTip(lines.join(u'\n'));
  }
}

// Found by comparing the window's rectangle without its frame and with it. An inner rectangle
// starting at 100, 130 in an outer one starting at 92, 98 gives 8 at the left and 32 at the top.
// Until the window is framed both are the same and all four margins are 0, which FitInto takes as
// "not known yet".
QMargins TqbDemo::FrameMargins() const {
  const QRect inner = geometry(), outer = frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// Takes the frame off the area, decides which scroll bars the rest calls for, then fixes the size
// and centres the framed window. With an unframed window, an area of 800 × 480 and bars of 16, the
// room is 784 × 440: the content's 471 is too high, a vertical bar is added, and the window
// becomes 605 × 440.
void TqbDemo::FitInto(const QRect& available) {
  const QSize content = Client->size();
  // Before the window manager has framed the window its frame is not known:
  // room is left for a usual caption and border.
  const QMargins frame = FrameMargins().isNull() ? QMargins(8, 32, 8, 8) : FrameMargins();
  const QSize room = available.size().shrunkBy(frame);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox2);
  // Each bar takes room from the other direction, so the height is tested twice. With room for 580
  // × 480 and bars of 16, the height of 471 fits at first, but the width of 589 does not; the
  // horizontal bar then needs 471 + 16 = 487, so a vertical bar is needed as well. The width needs
  // no second test, because the height changes its answer only when `wide` is already true.
  bool tall = content.height() > room.height();
  const bool wide = content.width() + (tall ? bar : 0) > room.width();
  tall = tall || (wide && content.height() + bar > room.height());
  // A bar's thickness is added to the direction it narrows, so that it covers none of the content
  // if there is room; otherwise the size stops at the room.
  const QSize size(std::min(room.width(), content.width() + (tall ? bar : 0)),
                   std::min(room.height(), content.height() + (wide ? bar : 0)));
  // Sets the smallest and the largest size together, so the person cannot resize the window, while
  // a later call for another screen can still change it.
  setFixedSize(size);
  // No layout manages the scrolling area, so it has to be given the window's size by hand, and
  // after setFixedSize, when rect() already has the new one.
  ScrollBox2->setGeometry(rect());
  const QSize framed = size.grownBy(frame);
  // Moving a window places the corner of its frame, so the framed size is what gets centred. In
  // the example of 800 × 480 it is 621 × 480, which gives offsets of 179 / 2 = 89 and 0. The lower
  // limit of 0 keeps the top left corner, and with it the title bar, inside the area even when the
  // frame alone is larger.
  move(available.left() + std::max(0, (available.width() - framed.width()) / 2),
       available.top() + std::max(0, (available.height() - framed.height()) / 2));
}

#undef QB_NEW

}  // namespace qb
