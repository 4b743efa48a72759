/*
 * Holds the window's key table and turns its entries into text. KeyName spells one combination,
 * KeysOf joins those of an entry, and WindowKeysHelp lays out the whole table through both. Groups
 * and entries appear in the help in table order, so moving a row here moves it there.
 */
#include "window_keys.h"

#include <algorithm>

namespace {
using K = KeyCommand;
constexpr QKeyCombination Ctrl(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); }
constexpr QKeyCombination Alt(Qt::Key key) { return QKeyCombination(Qt::AltModifier, key); }
}  // namespace

const std::vector<WindowKeyGroup>& WindowKeys() {
  // Built on the first call and then shared, so the returned reference stays good until the
  // program's static objects are destroyed.
  static const std::vector<WindowKeyGroup> groups = {
      {"Recording", "Nahrávání",
       {{{{Ctrl(Qt::Key_R), K::kRecord}}, "Start or stop a recording in the music folder.",
         "spustí nebo zastaví nahrávání do složky Hudba"}}},
      {"A sound file", "Zvukový soubor",
       {{{{Ctrl(Qt::Key_O), K::kOpenFile}}, "Open a sound file and play it.", "otevře zvukový soubor a přehraje ho"},
        {{{Ctrl(Qt::Key_L), K::kBackToLive}}, "Back to the live input.", "zpět k živému vstupu"},
        {{{Ctrl(Qt::Key_P), K::kPausePlayback}}, "Pause or resume the playback.", "pozastaví nebo obnoví přehrávání"},
        {{{Alt(Qt::Key_Left), K::kBack5}, {Alt(Qt::Key_Right), K::kOn5}}, "Jump 5 seconds back or on.",
         "o 5 sekund zpět nebo vpřed"},
        {{{Alt(Qt::Key_PageUp), K::kBack60}, {Alt(Qt::Key_PageDown), K::kOn60}}, "Jump 1 minute back or on.",
         "o 1 minutu zpět nebo vpřed"},
        {{{Alt(Qt::Key_Home), K::kToStart}}, "Back to the start.", "na začátek"}}},
      {"Measuring", "Měření",
       {{{{Ctrl(Qt::Key_H), K::kPeakHold}}, "Hold the bars' peaks, or stop holding.",
         "drží vrcholy sloupců, nebo je pustí"},
        {{{Ctrl(Qt::Key_T), K::kToneReadout}}, "Show or hide the strongest tone in the caption.",
         "ukáže nebo skryje nejsilnější tón v titulku"},
        {{{Ctrl(Qt::Key_S), K::kSaveSpectrum}}, "Save the current spectrum as a CSV file.",
         "uloží současné spektrum jako soubor CSV"}}},
      {"Help", "Nápověda",
       {{{{QKeyCombination(Qt::Key_F1), K::kShowKeys}}, "Show these keys and the version.",
         "ukáže tyto klávesy, verzi a kde je návod"}}},
  };
  return groups;
}

std::string KeyName(QKeyCombination key) {
  std::string name;
  if (key.keyboardModifiers() & Qt::ControlModifier) name += "Ctrl+";
  if (key.keyboardModifiers() & Qt::AltModifier) name += "Alt+";
  const Qt::Key k = key.key();
  // Qt numbers the letter keys consecutively, so the offset gives the letter: Key_R is 17 past
  // Key_A, which makes 'R'.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return name + static_cast<char>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return name + "F" + std::to_string(1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Left: return name + "Left";
    case Qt::Key_Right: return name + "Right";
    case Qt::Key_PageUp: return name + "Page Up";
    case Qt::Key_PageDown: return name + "Page Down";
    case Qt::Key_Home: return name + "Home";
    // A key added to the table needs a case above unless it is a letter or F1 to F12; otherwise
    // its name ends in "?".
    default: return name + "?";
  }
}

std::string KeysOf(const WindowKey& key) {
  std::string names;
  for (const auto& [combination, command] : key.keys) names += (names.empty() ? "" : ", ") + KeyName(combination);
  return names;
}

std::string WindowKeysHelp() {
  std::string help = "Keys in the window, whichever control has the focus:\n";
  std::size_t width = 0;
  // The widest key text must be known before any line is written. It is "Alt+Page Up, Alt+Page
  // Down", 26 characters.
  for (const WindowKeyGroup& group : WindowKeys())
    for (const WindowKey& key : group.keys) width = std::max(width, KeysOf(key).size());
  for (const WindowKeyGroup& group : WindowKeys()) {
    help += "  " + std::string(group.english) + "\n";
    for (const WindowKey& key : group.keys) {
      const std::string keys = KeysOf(key);
      // Pads to two spaces past the widest keys: "Ctrl+R" has 6 characters, so 26 + 2 - 6 = 22
      // spaces follow. The unsigned subtraction cannot wrap, because width is at least every
      // keys.size().
      help += "    " + keys + std::string(width + 2 - keys.size(), ' ') + key.english + "\n";
    }
  }
  return help;
}
