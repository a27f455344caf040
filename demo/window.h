// The demonstration window: the working copy of a picture above the
// original, beside them a scrolling column of twelve effect groups, and
// below them the status line with the `quibrel` command the working copy
// shows. Every control of a group restores the working copy from the
// original and applies that group's effect with the group's current values.
#pragma once

#include <QComboBox>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <initializer_list>
#include <utility>
#include <vector>

#include "quibrel/component.h"
#include "demo/controls.h"
#include "demo/dialogs.h"
#include "demo/effect_calls.h"

namespace qb {

class TqbDemo : public QWidget {
 public:
  // Creates every control with its start values, connects the handlers and
  // runs FormCreate.
  TqbDemo();
  ~TqbDemo() override;

  // What the window asks of the person and the desktop. They start as the
  // window's own dialogs, message box and the desktop's URL handler; tests
  // replace them so that nothing waits for a person.
  std::function<bool()> ExecuteOpenPictureDialog;  // true with OpenPictureDialog1's FileName chosen
  std::function<bool()> ExecuteColorDialog;        // true with ColorDialog1's Color confirmed
  std::function<void(const QString&)> ShowMessage;
  std::function<void(const QUrl&)> OpenUrl;
  // The name to save a picture under, asked with `caption` and starting
  // from `suggested`; empty when cancelled.
  std::function<QString(const QString& caption, const QString& suggested)> AskSaveName;

  // The maker's web page and mail addresses, shown and opened by the two
  // link labels.
  static inline const QString kWebAddress = QStringLiteral("https://www.example.org/quibrel");
  static inline const QString kMailAddress = QStringLiteral("quibrel@example.org");

  // ---- Handlers, named after the control and the event that runs them.
  void FormCreate();
  void RestoreWorkingImage();
  void SpeedButton15Click();
  void Label78Click();
  void Label81Click();
  // Opens a picture file as the open button does with the file chosen.
  void OpenPicture(const QString& path);
  // The status line's buttons: the working copy as it is, and the opened
  // picture at its full size with the same calls.
  void Button1Click();
  void Button2Click();
  void ShowAbout();
  // Adjustments
  void ScrollBar1Change();
  void ScrollBar4Change();
  void ScrollBar5Change();
  void ScrollBar6Change();
  void ScrollBar14Change();
  void ScrollBar15Change();
  // Common effects, custom filter, blur
  void SpeedButton1Click(QObject* Sender);
  void SpeedButton13Click();
  void SpeedButton14Click();
  void ScrollBar7Change();
  void ScrollBar8Change();
  // Emboss, noise, transformations, drawing
  void ScrollBar9Change();
  void RadioButton1Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void ComboBox1Change();
  void ScrollBar12Change();
  void ScrollBar13Change();
  void ScrollBar16Change();
  void ScrollBar17Change();
  void CheckBox3Click();
  void ScrollBar18Change();
  void ScrollBar20Change();
  void Panel6Click();
  void Panel7Click();
  // Alpha gradient, interlace, frames, alpha blend
  void ScrollBar23Change();
  void Panel9Click();
  void Panel8Click();
  void ScrollBar24Change();
  void Panel10Click();
  void RadioButton4Click();
  void Panel11Click();
  void Panel12Click();
  void ScrollBar29Change();

  // ---- What the controls mean.
  // The calls the working copy shows, in order: none at start-up, after a
  // picture is opened and when a handler refused its values.
  const std::vector<EffectCall>& Calls() const { return calls_; }
  // `quibrel --fit INPUT preview.png CALL...`: the working copy from the
  // opened file (the stored picture's place in the project before any).
  QString PreviewCommand() const;
  // `quibrel INPUT OUTPUT CALL...`: what "Save full size..." writes.
  QString FullSizeCommand(const QString& output) const;
  static QString AboutText();
  // Whether a full-size save runs; asks it to stop before its next step.
  bool Saving() const;
  void CancelSave();
  // Sizes the window to the area `available` of its screen and places it
  // there: whole when it fits, else as large as fits, with the window's
  // content scrolling inside it.
  void FitInto(const QRect& available);
  // The window manager's frame around the window; none until it is framed.
  QMargins FrameMargins() const;

  // ---- Controls, named as the window names them.
  // The scrolling area that holds everything, and what it holds
  QScrollArea* ScrollBox2;
  QWidget* Client;
  // Header
  QFrame *Panel1, *Panel3;
  TImageControl<TQuibrel> *bg, *bg2;
  QLabel* Image1;
  QLabel *Label1, *Label39;
  TLinkLabel *Label78, *Label81;
  // Pictures
  QFrame *Panel2, *Panel4, *Panel5;
  QLabel *Label2, *Label3, *Label4;
  TFlatButton* SpeedButton15;
  TBevel *Bevel13, *Bevel14;
  TImageControl<TQuibrel>* Quibrel1;
  TImageControl<TImage>* tmpimg;
  QScrollArea* ScrollBox1;
  QFrame* Panel;
  // Adjustments
  QGroupBox* GroupBox1;
  QLabel *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label35, *Label37;
  TScrollBar *ScrollBar1, *ScrollBar2, *ScrollBar3, *ScrollBar4, *ScrollBar5, *ScrollBar6, *ScrollBar14,
      *ScrollBar15;
  QLabel *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label36, *Label38;
  TBevel *Bevel1, *Bevel2, *Bevel3, *Bevel8, *Bevel9;
  // Common effects
  QGroupBox* GroupBox2;
  QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6,
      *SpeedButton7, *SpeedButton8, *SpeedButton9, *SpeedButton10, *SpeedButton11, *SpeedButton12, *SpeedButton13;
  QLabel* Label17;
  TBevel* Bevel4;
  TStringGrid* StringGrid1;
  QLineEdit* Edit1;
  // Blur
  QGroupBox* GroupBox3;
  QToolButton* SpeedButton14;
  QLabel *Label18, *Label19, *Label20, *Label21, *Label22, *Label23;
  TBevel *Bevel5, *Bevel6;
  TScrollBar *ScrollBar7, *ScrollBar8;
  // Emboss
  QGroupBox* GroupBox4;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
  TBevel* Bevel7;
  QLabel *Label24, *Label25, *Label26, *Label27, *Label28, *Label29, *Label30;
  QComboBox* ComboBox1;
  QCheckBox *CheckBox1, *CheckBox2;
  TScrollBar *ScrollBar9, *ScrollBar10, *ScrollBar11;
  // Add noise
  QGroupBox* GroupBox5;
  QLabel *Label31, *Label32, *Label33, *Label34;
  TScrollBar *ScrollBar12, *ScrollBar13;
  TBevel* Bevel12;
  // Transformations
  QGroupBox* GroupBox6;
  QLabel *Label40, *Label41, *Label42, *Label43, *Label45;
  TScrollBar *ScrollBar16, *ScrollBar17;
  TBevel *Bevel10, *Bevel11;
  QCheckBox *CheckBox3, *CheckBox4;
  // Pencil drawing
  QGroupBox* GroupBox7;
  QLabel *Label44, *Label46, *Label47, *Label48;
  TScrollBar *ScrollBar18, *ScrollBar19;
  // Mono brush drawing
  QGroupBox* GroupBox8;
  QLabel *Label49, *Label50, *Label51, *Label52, *Label53, *Label54, *Label55, *Label56;
  TColorPanel *Panel6, *Panel7;
  TScrollBar *ScrollBar20, *ScrollBar21, *ScrollBar22;
  // Add alpha gradient
  QGroupBox* GroupBox9;
  QLabel *Label57, *Label58, *Label59, *Label60, *Label61;
  QComboBox* ComboBox2;
  TColorPanel *Panel8, *Panel9;
  TScrollBar* ScrollBar23;
  // Interlaced
  QGroupBox* GroupBox10;
  QLabel *Label62, *Label63, *Label64, *Label65, *Label66, *Label67, *Label68;
  TColorPanel* Panel10;
  TScrollBar *ScrollBar24, *ScrollBar25, *ScrollBar26;
  // Add frame
  QGroupBox* GroupBox11;
  QRadioButton *RadioButton4, *RadioButton5, *RadioButton6, *RadioButton7;
  QLabel *Label69, *Label70, *Label71, *Label72, *Label73, *Label74, *Label75, *Label76, *Label77;
  TImageControl<TImage>* Image2;
  QCheckBox* CheckBox5;
  QComboBox *ComboBox3, *ComboBox4;
  TColorPanel *Panel11, *Panel12;
  TScrollBar *ScrollBar27, *ScrollBar28;
  // Alpha blend
  QGroupBox* AlphaBlend;
  TImageControl<TImage>* Image3;
  QLabel *Label79, *Label80;
  TScrollBar* ScrollBar29;
  // Status line
  QFrame* Panel13;
  QLineEdit* Edit2;
  QPushButton *Button1, *Button2;
  // Dialogs
  TColorDialog* ColorDialog1;
  TOpenPictureDialog* OpenPictureDialog1;
  TOpenPictureDialog* SavePictureDialog1;
  QPointer<QProgressDialog> ProgressDialog1;  // while a full-size save runs

 private:
  // Builds every control with its place, size, captions and start values.
  void CreateControls();
  void CreateHeader();
  void CreatePictureColumn();
  void CreateAdjustments(QWidget* panel);
  void CreateCommonEffectsAndBlur(QWidget* panel);
  void CreateEmbossNoiseAndTransformations(QWidget* panel);
  void CreateDrawing(QWidget* panel);
  void CreateGradientAndInterlace(QWidget* panel);
  void CreateFrameAndBlend(QWidget* panel);
  void CreateStatusLine();
  // Each effect control's tooltip: what the declaration says of its effects.
  void SetTooltips();
  // Ctrl+O opens, Ctrl+S saves at full size, F1 shows the help; a picture
  // file dropped on the window opens.
  void SetShortcuts();
  void ConnectHandlers();
  // The keyboard's way through the window: the order Tab follows, the
  // effects panel scrolling to the control that takes focus, and the wheel
  // over a control scrolling the panel unless that control has focus.
  void SetKeyboardOrder();
  void FollowFocusAndWheel();

 protected:
  // Scrolls the effects panel to a control of it that takes focus by the
  // keyboard (a click leaves the panel where it is); Tab into a group of
  // radio buttons goes to its checked one.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:

  // Runs a handler for an event; an error it raises goes to the
  // application's error handler, after the cursor is set back.
  void Guarded(const std::function<void()>& handler);

  // The screen cursor: the hourglass while a handler works, else the default.
  static void ShowHourGlass();
  static void ShowDefaultCursor();

  // The effect handler pattern: hourglass, working copy restored from the
  // original, the effect, each value label showing its bar's position,
  // default cursor.
  using ValueLabel = std::pair<QLabel*, QScrollBar*>;
  void RunEffect(const std::vector<EffectCall>& calls, std::initializer_list<ValueLabel> labels = {});
  // Runs one call on the working copy and adds it to the calls shown.
  void ApplyCall(const EffectCall& call);
  void ShowCommand();
  // The opened file, or the stored picture's place in the project.
  QString SourceArgument() const;
  QString SuggestedName(const QString& ending) const;
  static void ShowPosition(const ValueLabel& label);

  // The colour swatch pattern: the dialog opens preset to the swatch's
  // colour, a confirmed colour goes to the swatch, then `then` runs.
  void ChooseColor(TColorPanel* swatch, void (TqbDemo::*then)());

  QString source_path_;  // the opened file's full path; empty for the stored picture
  std::vector<EffectCall> calls_;
  QFutureWatcher<QString>* save_ = nullptr;   // the full-size save running
  std::shared_ptr<std::atomic<bool>> stop_;  // asks it to stop
};

}  // namespace qb
