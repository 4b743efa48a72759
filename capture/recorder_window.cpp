// Keeping what the views analysed: the window hands every block that
// reaches the views to the recorder, at the rate in force, and its caption
// says where the sound goes and how much is kept, once a second. A
// recording is started by --record FILE, or by the window's key (Ctrl+R),
// which also stops it; that key's recordings go to a new dated file in the
// user's music folder.
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>

#include "audio_quiet.h"
#include "block_recorder.h"
#include "application.h"
#include "message_box.h"
#include "music_folder.h"
#include "portaudio_calls.h"
#include "form1.h"
#include "program_state.h"

namespace {
std::string requestedTarget;  // --record FILE, before the window opened
bool requestedStarted = false;
std::unique_ptr<BlockRecorder> recorder;
QString lastNote;  // what the caption says of the recording that ended
std::string lastError;  // why the last recording could not start
unsigned long long droppedAtStart = 0;  // the driver's count of frames dropped between blocks

QString Length(std::uint64_t frames, std::uint32_t rate) {
  const std::uint64_t seconds = rate ? frames / rate : 0;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// While a recording is made, the ending signals finish its file before the
// program ends as they would have ended it: the handler only passes the
// signal's number through a pipe to the window's thread.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[kEndingSignals.size()];
int signalPipe[2] = {-1, -1};
bool watching = false;

extern "C" void PassEndingSignal(int signal) {
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &number, 1);
}

void StopWatchingEndingSignals() {
  if (!watching) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  watching = false;
}

void WatchEndingSignals(TForm1* form) {
  if (watching) return;
  if (signalPipe[0] < 0) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, form);
    QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
      unsigned char number = 0;
      if (read(signalPipe[0], &number, 1) != 1) return;
      form->StopRecorder({});
      StopWatchingEndingSignals();
      EndStandardErrorFilter();  // its report must not be lost with the process
      std::signal(number, SIG_DFL);
      raise(number);
    });
  }
  struct sigaction action{};
  action.sa_handler = PassEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
  watching = true;
}

QString NameOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

// A recording that could not start from the window's key, or that stopped
// by itself: the box names the file and why (the one line of the error).
void ShowRecorderBox(HWND window, const QString& what, const std::string& error) {
  MessageBox(window, what + QString::fromStdString(error), Application ? Application->Title : QStringLiteral("Tavik"),
             MB_OK | MB_ICONERROR);
}

// "ormelin 2026-12-31 14-05-09.flac", or with "-2", "-3", ... where taken;
// WAV at a rate FLAC cannot hold (above 655350 Hz: a file of 705600 or
// 768000 playing, or such a rate typed).
std::string FreeDatedName(std::uint32_t rate) {
  const QString stem = MusicFolder(true) + QStringLiteral("/ormelin ") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
  const std::string flac = (stem + QStringLiteral(".flac")).toStdString();
  const std::string first = RecordingKindHolds(flac, rate) ? flac : (stem + QStringLiteral(".wav")).toStdString();
  std::string name = first;
  for (int n = 2; QFileInfo::exists(QString::fromStdString(name)); ++n) name = NumberedRecordingName(first, n);
  return name;
}
}  // namespace

void SetRecordingTarget(const std::string& path) {
  requestedTarget = path;
  requestedStarted = false;
  lastNote.clear();
}

bool TForm1::StartRecorder(const std::string& path) {
  std::string error;
  recorder = BlockRecorder::Start(path, SampleRate, error);
  if (!recorder) {
    lastError = error;
    std::cerr << "ormelin: " << error << "\n";
    lastNote = QString::fromUtf8(" – nahrávání nezačalo: ") + QString::fromStdString(error);
    ShowCaption(captionBase);
    return false;
  }
  lastNote.clear();
  droppedAtStart = portaudio_calls::Counts().droppedFrames.load();
  WatchEndingSignals(this);
  if (!recorderTick) {
    recorderTick = new QTimer(this);
    recorderTick->setInterval(1000);
    connect(recorderTick, &QTimer::timeout, this, [this] { RecorderTick(); });
  }
  recorderTick->start();
  ShowCaption(captionBase);
  return true;
}

void TForm1::StartRequestedRecorder() {
  if (requestedTarget.empty() || requestedStarted) return;
  requestedStarted = true;
  StartRecorder(requestedTarget);
}

std::string TForm1::StopRecorder(const QString& why, const std::string& said) {
  if (!recorder) return {};
  const BlockRecorder::Status end = recorder->Finish();
  recorder.reset();
  StopWatchingEndingSignals();
  if (recorderTick) recorderTick->stop();
  // One line on standard error: where it went and how long it is.
  const QString files = [&] {
    QStringList names;
    for (const std::string& file : end.files) names << QString::fromStdString(file);
    return names.join(QStringLiteral(", "));
  }();
  // A file that got no block is not kept (see BlockRecorder).
  std::string line = end.files.empty()
                         ? "ormelin: recorded nothing: no block came, so " + end.file + " is not kept"
                         : "ormelin: recorded " + Length(static_cast<std::uint64_t>(end.seconds), 1).toStdString() +
                               " to " + files.toStdString() + " (" + std::to_string(end.frames) + " samples)";
  if (end.droppedBlocks)
    line += "; " + std::to_string(end.droppedBlocks * BlockRecorder::kBlock) + " samples (" +
            Length(static_cast<std::uint64_t>(end.droppedSeconds), 1).toStdString() + ") lost: the disk was too slow";
  if (const unsigned long long dropped = portaudio_calls::Counts().droppedFrames.load() - droppedAtStart)
    line += "; the input dropped " + std::to_string(dropped) + " samples between blocks";
  if (!said.empty()) line += "; stopped: " + said;
  if (!end.error.empty()) line += (said.empty() ? "; stopped: " : "; ") + end.error;
  std::cerr << line << "\n";
  QString note = end.files.empty() ? QString::fromUtf8(" – nic nenahráno")
                                   : QString::fromUtf8(" – nahráno do ") + NameOf(end.files.back()) +
                                         QStringLiteral(" (") + Length(end.fileFrames, SampleRate) + QStringLiteral(")");
  // A failure at the end (the last flush, the close) is said as one on the
  // way, after why it stopped.
  const bool failedAtTheEnd = !end.error.empty() && QString::fromStdString(end.error) != why;
  if (!why.isEmpty()) note += QString::fromUtf8(", zastaveno: ") + why;
  if (failedAtTheEnd) note += (why.isEmpty() ? QString::fromUtf8(", zastaveno: ") : QStringLiteral(", ")) +
                              QString::fromStdString(end.error);
  lastNote = note;
  ShowCaption(captionBase);
  return failedAtTheEnd ? end.error : std::string();
}

void TForm1::ToggleRecorder() {
  if (recorder) {
    if (const std::string error = StopRecorder({}); !error.empty())
      ShowRecorderBox(Handle(), QString::fromUtf8("Nahrávání skončilo: "), error);
    return;
  }
  const std::string name = FreeDatedName(SampleRate);
  if (!StartRecorder(name)) ShowRecorderBox(Handle(), QString::fromUtf8("Nahrávání nezačalo: "), lastError);
}

void TForm1::StopRecorderForInput(const QString& why, const std::string& said) {
  if (const std::string error = StopRecorder(why, said); !error.empty())
    ShowRecorderBox(Handle(), QString::fromUtf8("Nahrávání skončilo: "), error);
}

void TForm1::RecordBlock(const std::int16_t* block) {
  if (recorder) recorder->Take(block, SampleRate);
}

void TForm1::RecorderTick() {
  if (!recorder) return;
  const BlockRecorder::Status now = recorder->Now();
  if (!now.error.empty()) {
    // What was written stays a valid file; the views go on.
    StopRecorder(QString::fromStdString(now.error));
    ShowRecorderBox(Handle(), QString::fromUtf8("Nahrávání skončilo: "), now.error);
    return;
  }
  ShowCaption(captionBase);
}

QString TForm1::RecorderCaption() const {
  if (!recorder) return lastNote;
  const BlockRecorder::Status now = recorder->Now();
  QString caption = QString::fromUtf8(" – nahrávám do ") + NameOf(now.file) + QStringLiteral(" (") +
                    Length(now.fileFrames, SampleRate) + QStringLiteral(")");
  if (now.droppedBlocks)
    caption += QString::fromUtf8(", ztraceno ") + Length(static_cast<std::uint64_t>(now.droppedSeconds), 1) +
               QString::fromUtf8(" (pomalý disk)");
  return caption;
}

void TForm1::ShowCaption(const QString& base) {
  captionBase = base;
  setWindowTitle(base + ToneCaption() + RecorderCaption());
}
