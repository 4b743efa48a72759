/*
 * Turns the command line into one of three outcomes: an exit code after help, the version or an
 * export; code 2 with a message on err; or no code and a filled StartRequest, and main opens the
 * window. It reads the same argv in three passes: help and version first, then the export options,
 * then the window's own options mixed with the toolkit's. The toolkit's options are only
 * recognised and stepped over, since main hands the unchanged argv on to TApplication.
 */
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "sound_file_writer.h"

#include "batch_waterfall.h"
#include "waterfall_options.h"
#include "window_keys.h"

namespace {
constexpr const char* kUsage =
    "Usage: ormelin [-h | --help] [-v | --version] [toolkit options] [--loop] [--mute] [FILE]\n"
    "       ormelin [toolkit options] --record FILE\n"
    "       ormelin --waterfall OUT.png|OUT.bmp FILE [--sensitivity S|auto] [--page SECONDS]\n"
    "               [--threads N]\n"
    "       ormelin [--waterfall OUT.png] [--spectrum OUT.csv] [--peaks OUT.csv] FILE\n"
    "               [--from SECONDS] [--to SECONDS] [the same options]\n"
    "       ormelin --waterfall DIR/ FILE... [--format png|bmp] [the same options]\n"
    "       ormelin --spectrum DIR/ --peaks DIR/ FILE... [the same options]\n"
    "       ormelin --waterfall DIR/ --files-from LIST [--null] [--shard K/N|auto]\n"
    "               [--skip-existing] [the same options]\n"
    "\n"
    "Shows the sound at the system's default audio input as it happens: an\n"
    "oscilloscope trace, a bar graph of its spectrum and a colour waterfall.\n"
    "Choose the input (a microphone, or the monitor of an output) in the\n"
    "desktop's sound settings.\n"
    "\n"
    "With FILE, plays the sound file FILE on the default output instead and shows\n"
    "what is heard, at the file's own rate; --loop plays it again from its start\n"
    "at its end, --mute shows it without its sound (so does a machine with no\n"
    "sound server). In the window, Ctrl+O opens one and Ctrl+L goes back to the\n"
    "live input.\n"
    "\n"
    "With --record FILE, also writes the input, block by block as the views\n"
    "show it, to the new sound file FILE (.flac, .wav, .ogg, .aiff, .aif, .w64\n"
    "or .caf); a rate change goes on in FILE-2, FILE-3, ... In the window,\n"
    "Ctrl+R starts and stops a recording in the music folder.\n"
    "\n"
    "With --waterfall, writes the whole waterfall of the sound file FILE (WAV,\n"
    "FLAC, Ogg Vorbis, AIFF or another kind that libsndfile reads) to the PNG\n"
    "or BMP image OUT (by its extension) and exits, with no window and no sound\n"
    "server: a row for each block of 1024 samples, top to bottom, and 1023\n"
    "columns from 0 Hz up to half the file's sample rate, with the live view's\n"
    "colours and grid. With a folder, DIR/ (its trailing slash says so), it\n"
    "writes DIR/NAME.png for each FILE, spread over the cores; a file that fails\n"
    "is named and the others go on.\n"
    "\n"
    "With --spectrum, writes FILE's long-term spectrum as CSV (for each bin: the\n"
    "frequency, the mean power over the blocks and the highest level, in dBFS);\n"
    "with --peaks, the strongest tone of each block (its start in seconds, the\n"
    "frequency and the level; empty where no tone stands out). Alone or with\n"
    "--waterfall and each other, the file read once; with folders,\n"
    "DIR/NAME.spectrum.csv and DIR/NAME.peaks.csv for each FILE.\n"
    "\n"
    "For archives of many files: --files-from reads their names from a list,\n"
    "--shard takes one share of them (auto: a Slurm array task's), and\n"
    "--skip-existing passes over what is already made, so that an array job\n"
    "submitted again goes on where it stopped.\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -v, --version        show the version and exit\n"
    "  --loop               play FILE over and over\n"
    "  --mute               show FILE without playing its sound\n"
    "  --record FILE        record the live input to the new sound file FILE\n"
    "  --waterfall OUT      write FILE's waterfall to OUT (.png or .bmp) and exit\n"
    "  --sensitivity S      the waterfall's sensitivity, 0.1 to 20 (default 0.1), or\n"
    "                       auto: the loudest bins of FILE at the palette's top\n"
    "  --spectrum OUT       write FILE's long-term spectrum to OUT (CSV) and exit\n"
    "  --peaks OUT          write each block's strongest tone to OUT (CSV) and exit\n"
    "  --from SECONDS       analyse FILE from SECONDS on\n"
    "  --to SECONDS         analyse FILE up to SECONDS\n"
    "  --format F           png (the default) or bmp, for a folder of images\n"
    "  --page SECONDS       the waterfall in pages of SECONDS of sound each,\n"
    "                       OUT-0001.png, OUT-0002.png, ...\n"
    "  --threads N          threads that analyse FILE (default: one per core)\n"
    "  --files-from LIST    with folders: the sound files named in LIST, one a line\n"
    "                       (- for standard input)\n"
    "  --null               the names in LIST end in NUL, as find -print0 writes them\n"
    "  --shard K/N|auto     only the K-th of N shares of the files, even in their\n"
    "                       sizes (auto: from SLURM_ARRAY_TASK_ID and the rest)\n"
    "  --skip-existing      pass over a file whose outputs are all there and newer\n"
    "                       than it\n"
    "\n";

// After the list of the window's keys.
constexpr const char* kUsageEnd =
    "The toolkit's own options are accepted too, for example -platform xcb,\n"
    "-style Fusion, -display :0 or -reverse. See ormelin(1).\n";

// What follows the one line about a wrong command line, as command-line
// tools say it.
constexpr const char* kTryHelp = "Try 'ormelin --help' for more information.\n";

// The toolkit's options: those followed by a value (or written -name=value),
// those written only -name=value, and the switches. Each may also be written
// with two dashes.
constexpr std::array<std::string_view, 14> kValued = {
    "style",       "stylesheet",   "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session",  "display",            "geometry",      "name",   "visual"};
// With a separate value these are refused: "-dialogs=x" passes, while in "-dialogs x" the bare
// name is in neither of the other two lists.
constexpr std::array<std::string_view, 3> kValuedAfterEquals = {"qmljsdebugger", "dialogs", "fontengine"};
constexpr std::array<std::string_view, 5> kSwitches = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Why FILE cannot be recorded to, found before the window opens: a kind
// that no extension names, a name that is taken, a folder that is missing
// or takes no files.
std::optional<std::string> RecordTargetProblem(const std::string& path) {
  // The kind is checked first, from the name alone, before the disk is looked at.
  if (!RecordingFormatFor(path)) return "--record: '" + path + "' names no kind of sound file (" + kRecordingKinds + ")";
  struct stat st{};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as a taken
  // name. When lstat fails for whatever reason, the folder check below decides.
  if (lstat(path.c_str(), &st) == 0) return "--record: '" + path + "' exists; a recording never replaces a file";
  const std::size_t slash = path.rfind('/');
  // "take.wav" gives ".", "/take.wav" gives "/" and "music/take.wav" gives "music". The root needs
  // its own case, as cutting at slash 0 would leave an empty name.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // Making a new entry in a folder takes both write and search permission on it. A missing folder
  // fails here too, and errno supplies the reason in the message.
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "--record: '" + path + "' cannot be made in " + folder + ": " + std::strerror(errno);
  return std::nullopt;
}

// N is deduced, so the lists of 14, 3 and 5 names share this search. Names match whole and by
// case: "Style" is not "style".
template <std::size_t N>
bool In(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

// ORMELIN_VERSION has to be a string literal: the --version line below joins it to its neighbours
// at compile time.
std::string ProgramVersion() { return ORMELIN_VERSION; }

// start may be null: the command line is then checked in the same way and the request is dropped.
// Whenever an exit code is returned, *start is left as it was.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     StartRequest* start) {
  // A pass of its own, so that help and version win over mistakes elsewhere: "--bogus --help"
  // prints the help and gives 0.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << kUsage << WindowKeysHelp() << "\n" << kUsageEnd;
      // Not the same as returning nothing: an optional that holds 0 still tests true in main,
      // which then ends with that 0.
      return 0;
    }
    if (arg == "-v" || arg == "--version") {
      out << "ormelin " ORMELIN_VERSION "\n";
      return 0;
    }
  }
  // Nothing here means that the command line is for the window; a string is the problem to report;
  // a request is carried out here, and its result becomes the exit code.
  if (const auto waterfall = ReadWaterfallOptions(argc, argv)) {
    if (const auto* problem = std::get_if<std::string>(&*waterfall)) {
      err << "ormelin: " << *problem << "\n" << kTryHelp;
      return 2;
    }
    RecordingWaterfallRequest request = std::get<RecordingWaterfallRequest>(*waterfall);
    // Progress is asked for only when descriptor 2 is a terminal, so redirecting standard error to
    // a log turns it off. The test looks at the descriptor, not at the stream err.
    request.progress = isatty(STDERR_FILENO) == 1;
    if (!request.batch.empty()) return ExportWaterfallBatch(request, err);
    return ExportRecordingWaterfall(request, err);
  }
  StartRequest request;
  bool optionsEnded = false;
  // Returns the exit code, so that a caller can report and leave in one statement.
  const auto refuse = [&](const std::string& what) {
    err << "ormelin: " << what << "\n" << kTryHelp;
    return 2;
  };
  // For a target that cannot be recorded to: the option itself was written correctly, so the
  // pointer to --help is left out.
  const auto refuseInOneLine = [&](const std::string& what) {
    err << "ormelin: " << what << "\n";
    return 2;
  };
  // An option that takes the next argument as its value moves i on itself, so that the value is
  // not read again as a file or an option.
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    // A recording to play: one argument that is no option.
    if (optionsEnded || name.empty() || name == "-" || name[0] != '-') {
      if (!request.recording.empty()) return refuse("one sound file at a time, not '" + request.recording + "' and '" + argv[i] + "'");
      request.recording = argv[i];
      continue;
    }
    if (name == "--") {
      optionsEnded = true;
      continue;
    }
    if (name == "--loop") {
      request.loop = true;
      continue;
    }
    if (name == "--mute") {
      request.mute = true;
      continue;
    }
    if (name == "--record" || name.starts_with("--record=")) {
      std::string target;
      // "--record=" is 9 characters long, so "--record=a.wav" leaves "a.wav". In the spaced form
      // the next argument is the target whatever it looks like.
      if (name != "--record") target = std::string(name.substr(9));
      else if (i + 1 < argc) target = argv[++i];
      else return refuse("--record needs the sound file to write");
      if (const auto problem = RecordTargetProblem(target)) return refuseInOneLine(*problem);
      // With --record given twice, each target is checked and the last one is kept.
      request.recordTo = target;
      continue;
    }
    bool known = false;
    if (name.size() > 1 && name[0] == '-') {
      // After one or two dashes are cut off, "-style=Fusion" and "--style=Fusion" both give the
      // key "style". Without an equals sign find returns npos, and the key is the whole rest.
      name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
      const std::size_t equals = name.find('=');
      const std::string_view key = name.substr(0, equals);
      // Switches are not looked up in this branch, so "-reverse=1" is refused while "-reverse"
      // passes.
      if (equals != std::string_view::npos) known = In(kValued, key) || In(kValuedAfterEquals, key);
      else if (In(kSwitches, key)) known = true;
      else if (In(kValued, key) && i + 1 < argc) known = true, ++i;
    }
    // argv[i] is still the option as typed, dashes included: name has been cut by now, and i moves
    // only for a known option.
    if (!known) return refuse(std::string("unknown option or argument '") + argv[i] + "'");
  }
  // These checks wait for the end of the loop because the order is free: "--loop a.wav" and "a.wav
  // --loop" mean the same.
  if (request.loop && request.recording.empty()) return refuse("--loop needs a sound file to play");
  if (request.mute && request.recording.empty()) return refuse("--mute needs a sound file to show");
  if (!request.recordTo.empty() && !request.recording.empty())
    return refuse("--record keeps the live input; it does not take a sound file to show ('" + request.recording +
                  "')");
  // Handed over only after the last check, so a caller never sees a half-read request.
  if (start) *start = request;
  return std::nullopt;
}
