// The keys the window answers beyond its buttons and its menu, in one
// table: the window's shortcuts are made from it, and --help, the F1 box
// and (checked by a test) the manual page list it, so none of them can
// drift from what the keys do. No control of the window takes any of them,
// whichever has the focus.
#pragma once

#include <QKeyCombination>
#include <span>
#include <string>
#include <vector>

enum class KeyCommand {
  kRecord,
  kOpenFile,
  kBackToLive,
  kPausePlayback,
  kBack5,
  kOn5,
  kBack60,
  kOn60,
  kToStart,
  kPeakHold,
  kToneReadout,
  kSaveSpectrum,
  kShowKeys,
};

struct WindowKey {
  // A key or a pair that does one thing each way (back, on).
  std::vector<std::pair<QKeyCombination, KeyCommand>> keys;
  const char* english;  // a sentence, for --help and the manual page
  const char* czech;    // for the F1 box, in the window's language
};

struct WindowKeyGroup {
  const char* english;
  const char* czech;
  std::vector<WindowKey> keys;
};

const std::vector<WindowKeyGroup>& WindowKeys();

// "Ctrl+R", "Alt+Page Up": a key's name as the help and the manual write it.
std::string KeyName(QKeyCombination key);
// The entry's keys: "Alt+Left, Alt+Right".
std::string KeysOf(const WindowKey& key);
// The --help section that lists the keys, each line ending in "\n".
std::string WindowKeysHelp();
