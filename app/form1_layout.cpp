// The main window's layout: every control at its design position and size,
// with its caption, font and colour, and the events wired to the handlers.
#include <QShortcut>
#include <QApplication>
#include <QPalette>

#include "application.h"
#include "form1.h"
#include "window_keys.h"
#include "wave_in.h"

namespace {
// The size is in pixels, not points, because the controls sit at fixed pixel positions: text that
// grew with the screen's resolution would no longer fit them.
QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

QFont BigBoldFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(19);
  font.setBold(true);
  return font;
}

// The parent owns the button and deletes it, as with the labels below; nothing else has to free
// it.
QPushButton* MakeButton(QWidget* parent, const QRect& bounds, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(bounds);
  return button;
}

// Changes one role in a copy of the widget's palette and sets the copy back, so its other colours
// stay as they were.
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

// Sized to its text in the font in force at this moment; a later change of caption needs
// adjustSize again.
QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}
}  // namespace

// Builds the controls, gives them their first values and only then wires the events. No sound is
// opened here: that is left to FormCreate, run through OnCreate.
TForm1::TForm1() {
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(WindowFont());
  QWidget* client = Client();

  imgFFT = new TImage(client, QRect(8, 272, 297, 229));
  Timer1 = new TTimer(this);
  // Holds only until FormCreate sets the length of one block: at 6000 samples a second, 1024 /
  // 6000 s, about 171 ms.
  Timer1->SetInterval(50);
  imgScale = new TImage(client, QRect(0, 501, 305, 17));
  imgScale->SetTransparent(true);
  Label2 = MakeLabel(client, 352, 312, QStringLiteral("Citlivost spektrografu"));
  imgBar = new TImage(client, QRect(312, 268, 20, 255));
  SaveDialog1 = new TSaveDialog(this);
  OpenDialog1 = new TOpenDialog(this);
  SaveDialog1->Filter = QStringLiteral("Bitmap file|*.bmp");
  imgScaleY = new TImage(client, QRect(0, 272, 8, 229));
  imgScaleY->SetTransparent(true);

  MainMenu1 = menuBar();
  mnuPause = MainMenu1->addAction(QStringLiteral("&Pause"));
  mnuExport = MainMenu1->addAction(QStringLiteral("&Export"));
  mnuExit = MainMenu1->addAction(QStringLiteral("&Konec"));

  PaintBox1 = new TPaintBox(client, QRect(8, 136, 457, 129));
  lbAmp = new QLabel(client);
  lbAmp->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // The right edge, 450 + 15 = 465, is also that of the bar below (344 + 121), and
  // SetRightAlignedCaption keeps it there.
  lbAmp->setGeometry(450, 344, 15, 13);
  SetRightAlignedCaption(lbAmp, QStringLiteral("0,1"));

  scrBarAmp = new TScrollBar(client);
  scrBarAmp->setGeometry(344, 328, 121, 15);
  // Steps of a tenth: scrBarAmpChange divides by 10, so 1 to 200 stands for 0.1 to 20.0. The first
  // value, 1, agrees with the caption "0,1" and with Sensitivity at start.
  scrBarAmp->setRange(1, 200);
  scrBarAmp->setValue(1);
  scrBarAmp->setSingleStep(1);
  scrBarAmp->setPageStep(10);

  cmBoxRate = new TComboBox(client);
  cmBoxRate->setGeometry(368, 288, 73, 21);
  // Rates outside the list can be typed; FormCreate turns the text into a number and refuses what
  // is not a positive whole one.
  cmBoxRate->setEditable(true);
  // Pressing Enter would otherwise add the typed text to the list.
  cmBoxRate->setInsertPolicy(QComboBox::NoInsert);
  cmBoxRate->setCompleter(nullptr);  // every keystroke is the text as typed
  cmBoxRate->addItems({QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32075"),
                       QStringLiteral("32000"), QStringLiteral("22050"), QStringLiteral("16000"),
                       QStringLiteral("11025"), QStringLiteral("8000"), QStringLiteral("6000")});
  cmBoxRate->setMaxVisibleItems(8);
  cmBoxRate->setCurrentIndex(cmBoxRate->findText(QStringLiteral("6000")));

  Button1 = MakeButton(client, QRect(344, 360, 121, 33), QStringLiteral("Pause"));
  Button1->setFont(BigBoldFont());
  SetTextColour(Button1, QColor(0, 128, 0));
  Button3 = MakeButton(client, QRect(344, 400, 121, 25), QStringLiteral("Export spektrogramu"));
  Label1 = MakeLabel(client, 352, 269, QStringLiteral("Vzorkovací frekvece"));
  Button4 = MakeButton(client, QRect(344, 472, 121, 49), QStringLiteral("Konec"));
  Button4->setFont(BigBoldFont());
  SetTextColour(Button4, QColor(255, 0, 0));
  PaintBox2 = new TPaintBox(client, QRect(8, 0, 457, 130));

  SetClientSize(473, 529);

  // Tab order 0 to 4; the first takes the focus when the window opens.
  setTabOrder(scrBarAmp, cmBoxRate);
  // Each call places its second widget right after its first, so the chain is built from front to
  // back.
  setTabOrder(cmBoxRate, Button1);
  setTabOrder(Button1, Button3);
  setTabOrder(Button3, Button4);
  scrBarAmp->setFocus(Qt::OtherFocusReason);

  // Events. Each handler runs through the application, which reports
  // whatever escapes it.
  const auto handle = [](auto&& fn) { DispatchEvent(fn); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  AttachReadout();
  SetMessageHandler(MM_WIM_DATA, [this](TMessage& m) {
    MMWimData(m);
    // The display's ticks fall on the blocks: a block is drawn as it comes,
    // and the program is not woken again for the tick in between.
    if (m.Result) Timer1->Beat();
  });
  // The keys beyond the buttons and the menu, from their one table (no
  // control of the window takes any of them, whichever has the focus).
  for (const WindowKeyGroup& group : WindowKeys())
    for (const WindowKey& key : group.keys)
      for (const auto& [combination, command] : key.keys) {
        // One shortcut for each combination, owned by the window. The command is copied into the
        // lambda, which runs long after this loop.
        auto* shortcut = new QShortcut(QKeySequence(combination), this);
        connect(shortcut, &QShortcut::activated, this, [=, this] { handle([=, this] { RunKeyCommand(command); }); });
      }
  SetMessageHandler(MM_WIM_INPUTLOST, [this](TMessage& m) { MMWimInputLost(m); });
  SetMessageHandler(MM_WIM_INPUTBACK, [this](TMessage& m) { MMWimInputBack(m); });
  SetMessageHandler(MM_WIM_INPUTENDED, [this](TMessage& m) { MMWimInputEnded(m); });
  // handle is captured by copy: it is a local of the constructor, gone by the time an event
  // arrives. The same holds for the connections below.
  OnDropFiles = [=, this](const QStringList& paths) { handle([=, this] { FormDropFiles(paths); }); };
  // Connected after the bar and the rate box got their first values. Earlier, filling the box
  // would have run cmBoxRateChange, which closes the capture and runs FormCreate, before the
  // window is complete.
  connect(scrBarAmp, &QScrollBar::valueChanged, this, [=, this] { handle([=, this] { scrBarAmpChange(scrBarAmp); }); });
  // Runs at each change of the text, not only at a choice from the list: typing 8000 into an empty
  // box restarts the capture for 8, 80, 800 and 8000.
  connect(cmBoxRate, &QComboBox::editTextChanged, this, [=, this] { handle([=, this] { cmBoxRateChange(cmBoxRate); }); });
  connect(Button1, &QPushButton::clicked, this, [=, this] { handle([=, this] { Button1Click(Button1); }); });
  connect(Button3, &QPushButton::clicked, this, [=, this] { handle([=, this] { Button3Click(Button3); }); });
  connect(Button4, &QPushButton::clicked, this, [=, this] { handle([=, this] { Button4Click(Button4); }); });
  connect(mnuPause, &QAction::triggered, this, [=, this] { handle([=, this] { mnuPauseClick(mnuPause); }); });
  connect(mnuExport, &QAction::triggered, this, [=, this] { handle([=, this] { mnuExportClick(mnuExport); }); });
  connect(mnuExit, &QAction::triggered, this, [=, this] { handle([=, this] { mnuExitClick(mnuExit); }); });
}

// The right edge is worked out before the text changes the width. For a label at 450, 15 wide, the
// edge is 465; a caption 24 wide then moves it to 441.
void SetRightAlignedCaption(QLabel* label, const QString& caption) {
  const int right = label->x() + label->width();
  label->setText(caption);
  label->adjustSize();
  label->move(right - label->width(), label->y());
}
