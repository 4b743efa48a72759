// The main window and everything on it. Its methods live with the subsystem
// they belong to: capture/, dsp/, display/, export/ and, for start-up,
// shut-down and the commands, app/.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <cstdint>
#include <string>

#include "canvas.h"
#include "combo_box.h"
#include "form.h"
#include "image.h"
#include "open_dialog.h"
#include "paint_box.h"
#include "save_dialog.h"
#include "sound_file.h"
#include "scroll_bar.h"
#include "timer.h"
#include "win_types.h"
#include "window_keys.h"

// The window's caption, and the caption while no input arrives.
inline constexpr char kCaption[] = "Ormelin";
inline constexpr char kNoInputCaption[] = "Ormelin – vstup odpojen, čekám na něj";

class QTimer;
class ViewReadout;

class TForm1 : public TForm {
 public:
  TForm1();

  TImage* imgFFT;
  TTimer* Timer1;
  TImage* imgScale;
  QLabel* Label2;
  TImage* imgBar;
  TSaveDialog* SaveDialog1;
  TOpenDialog* OpenDialog1;  // beyond the design's: Ctrl+O's
  TImage* imgScaleY;
  QMenuBar* MainMenu1;
  QAction* mnuPause;
  QAction* mnuExport;
  QAction* mnuExit;
  TPaintBox* PaintBox1;
  QLabel* lbAmp;
  TScrollBar* scrBarAmp;
  TComboBox* cmBoxRate;
  QPushButton* Button1;
  QPushButton* Button3;
  QLabel* Label1;
  QPushButton* Button4;
  TPaintBox* PaintBox2;

 private:
  ViewReadout* Readout = nullptr;  // the readout under the pointer (display/)
  TCanvas* BarCanvas = nullptr;
  TCanvas* ScopeCanvas = nullptr;
  QTimer* recorderTick = nullptr;  // the caption's second while recording
  std::int64_t playbackSecondShown = -1;  // the place's second the caption shows
  QString captionBase;             // the caption but for the recording's part
  // Measuring what the views show (display/measuring.cpp).
  bool peakHold = false;
  float heldMagnitude[512] = {};   // bins 1 to 511: the highest shown since the hold began
  bool toneShown = false;
  bool toneBlockKept = false;      // toneBlock holds the latest block of the sound now
  std::int16_t toneBlock[1024] = {};
  QString toneText;                // what the caption says of the tone
  std::int64_t toneShownNs = -1;   // when it was last worked out, on the steady clock

 public:
  // Window events and handlers (app/).
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void mnuPauseClick(TObject* Sender);
  void scrBarAmpChange(TObject* Sender);
  void cmBoxRateChange(TObject* Sender);
  void Button4Click(TObject* Sender);
  void mnuExitClick(TObject* Sender);
  // The keys beyond the buttons and the menu (app/window_keys.h), and F1's
  // box that lists them.
  void RunKeyCommand(KeyCommand command);
  void ShowKeys();

  // Capture (capture/).
  void OpenCapture();
  void StartCapture();
  void MMWimData(TMessage& Message);
  void MMWimInputLost(TMessage& Message);
  void MMWimInputBack(TMessage& Message);
  // The caption says whether input arrives; without it the views show no
  // sound (ShowNoSound).
  void ShowInputPresence(bool present);
  void ShowNoSound();
  void CloseCapture();
  // A recording as the input (capture/recording_input.cpp): the device the
  // start-up sequence picks, the caption while it plays, its end, and a
  // file dropped on the window.
  void SelectInput();
  QString InputCaption() const;
  void MMWimInputEnded(TMessage& Message);
  void FormDropFiles(const QStringList& paths);
  // A sound file chosen through the open dialog (Ctrl+O), played as a
  // dropped one is; back to the live input (Ctrl+L), as at the start, the
  // rate in force before the file back in the rate box. A recording being
  // made stops at either: the input it kept is no longer the one shown.
  void OpenSoundFile();
  void PlayFile(const QString& path);
  void BackToLive();
  // Moving through the recording played (the window's keys): pause and
  // resume its playback, jump by seconds (back when negative), back to its
  // start; the caption's place, now or (after a block) when its second has
  // changed.
  void PlaybackPauseClick();
  void PlaybackJump(int seconds);
  void PlaybackToStart();
  void PlaybackTick();
  void PlaybackBlock();

  // Keeping what the views analysed (capture/recorder_window.cpp): the
  // recorder started by --record or the window's key, each block handed to
  // it, the caption that says where it goes, its end.
  bool StartRecorder(const std::string& path);
  void StartRequestedRecorder();
  // The recording ended (why: what stopped it, if not the user, for the
  // caption; said: the same for the end line, when the error does not say
  // it); gives the cause of a failure at its end (its last flush or its
  // close), if any.
  std::string StopRecorder(const QString& why, const std::string& said = {});
  // The input the recording kept is no longer the one shown: it stops, the
  // caption and the end line say why, and a failure at its end gets a box.
  void StopRecorderForInput(const QString& why, const std::string& said);
  void ToggleRecorder();
  void RecordBlock(const std::int16_t* block);
  void RecorderTick();
  QString RecorderCaption() const;
  // The caption: base (the input's state), the strongest tone when it is
  // shown, and what is being recorded.
  void ShowCaption(const QString& base);

  // Measuring what the views show (display/measuring.cpp), each on a key of
  // its own: held peaks on the bars, the strongest tone in the caption (at
  // most four times a second, with the blocks: no wake-up of its own), and
  // the current block's spectrum saved as
  // numbers (CSV) through the save dialog.
  void MeasureBlock(const std::int16_t* block);
  void TogglePeakHold();
  void ClearPeakHold();  // a rate change, a new file, a jump: holding goes on
  void DrawPeakMarks(int barEnd);
  void ToggleToneReadout();
  void ToneTick();
  QString ToneCaption() const;
  void SaveSpectrum();

  // Spectrum (dsp/).
  void AnalyseBlock(const std::int16_t* samples);

  // Display (display/).
  void DrawFurniture();
  void Timer1Timer(TObject* Sender);
  // Sets up the readout under the pointer on the views, renewed after each
  // tick; once, after the timer's handler is set.
  void AttachReadout();

  // Export (export/).
  void Button3Click(TObject* Sender);
  void mnuExportClick(TObject* Sender);
  void ExportWaterfall();
};

// Sets a right-aligned label's caption and sizes the label to it, its right
// edge staying where it was.
void SetRightAlignedCaption(QLabel* label, const QString& caption);

// The recording the window plays instead of the live input: opened here
// (nothing, with the Czech text of why not, when it cannot be played), then
// set before the window is created or replaced by a drop. A null file goes
// back to the live input.
std::unique_ptr<SoundFile> OpenRecording(const QString& path, QString& why);
void SetRecording(std::unique_ptr<SoundFile> file, bool loop, const QString& name);
// What plays the sound of the recordings set after it (none: they are shown
// silently, on the steady clock); it must outlive them.
class SoundOutput;
void SetPlaybackOutput(SoundOutput* output);
// The recording's device while one is set (for measuring).
class FileWaveInDriver;
const FileWaveInDriver* RecordingDevice();
QString RecordingProblemText(const SoundFileError& error);
// The file that --record names, recorded from the window's first block on.
void SetRecordingTarget(const std::string& path);

// The grid rule shared by the furniture and the live waterfall.
void BrightenGridPixel(TCanvas* canvas, int x, int y);
