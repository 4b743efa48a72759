/*
 * Turns the command line into a request for the export, or into one line saying what is wrong with
 * it. A first pass only looks for output options and builds the text that later errors quote; when
 * it finds none, the caller gets nothing. The second pass sorts arguments into files and options,
 * and the number readers store a result only when the whole text is good. Checks that involve
 * several options come after it, so the order on the line does not matter to them. Then a folder
 * of outputs takes many files and a list, a single output exactly one file.
 */
#include "waterfall_options.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "batch_list.h"

namespace {
// The view's sensitivity runs over the scroll bar's 1 to 200, in tenths.
constexpr long double kLeastSensitivity = 0.1L, kMostSensitivity = 20.0L;
constexpr unsigned long kMostThreads = 1024;

bool ReadSensitivity(const std::string& text, float& sensitivity) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // As the view takes it: the tenths in extended precision, then single.
  const long double value = std::strtold(text.c_str(), &end);
  // Written as a negated range so that "nan", which strtold accepts, fails too: every comparison
  // with it is false. The test on end refuses trailing text, as in "5x".
  if (errno != 0 || *end != '\0' || !(value >= kLeastSensitivity && value <= kMostSensitivity)) return false;
  sensitivity = static_cast<float>(value);
  return true;
}

// Some 31 years: longer than any recording a page could be asked of.
constexpr double kLongestPage = 1e9;

bool ReadPageSeconds(const std::string& text, double& seconds) {
  // strtod itself would skip leading spaces and accept a sign, "inf" or "nan"; asking for a digit
  // first rules these out. It also means half a second is written 0.5, not .5.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(value > 0) || !(value <= kLongestPage)) return false;
  seconds = value;
  return true;
}

bool ReadThreads(const std::string& text, unsigned& threads) {
  // strtoul would accept a minus sign and wrap the number round to a large unsigned one, so the
  // text must begin with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > kMostThreads) return false;
  threads = static_cast<unsigned>(value);
  return true;
}
}  // namespace

namespace {
// Differs from ReadPageSeconds in taking 0, which is a valid start for --from.
bool ReadSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(value >= 0) || !(value <= kLongestPage)) return false;
  seconds = value;
  return true;
}

// The output option arg gives (--waterfall, --spectrum, --peaks), if any.
std::string_view OutputOption(std::string_view arg) {
  for (std::string_view name : {"--waterfall", "--spectrum", "--peaks"})
    if (arg == name || (arg.starts_with(name) && arg.substr(name.size()).starts_with('='))) return name;
  return {};
}
}  // namespace

std::optional<std::variant<RecordingWaterfallRequest, std::string>> ReadWaterfallOptions(int argc,
                                                                                        const char* const* argv) {
  std::string asked;  // "--waterfall", "--waterfall and --peaks", ...
  // Stops at "--", so a file named --peaks after it does not ask for an export. A repeated option
  // enters asked once; the second pass refuses the repeat.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (const std::string_view option = OutputOption(arg); !option.empty() && asked.find(option) == std::string::npos)
      asked += (asked.empty() ? "" : " and ") + std::string(option);
  }
  if (asked.empty()) return std::nullopt;

  RecordingWaterfallRequest request;
  std::vector<std::string> files;
  bool optionsEnded = false, sensitivityGiven = false, null = false;
  std::string format, list, shard;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument count as files, as does everything after "--".
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // These two take no value: --null=x does not match here and ends as an unknown option below.
    if (arg == "--null" || arg == "--skip-existing") {
      (arg == "--null" ? null : request.skipExisting) = true;
      continue;
    }
    // --name value or --name=value
    const std::size_t equals = arg.find('=');
    // Without an equals sign, find gives npos and substr returns the whole argument.
    const std::string name = arg.substr(0, equals);
    if (name != "--waterfall" && name != "--spectrum" && name != "--peaks" && name != "--sensitivity" &&
        name != "--threads" && name != "--page" && name != "--format" && name != "--from" && name != "--to" &&
        name != "--files-from" && name != "--shard")
      return "unknown option '" + arg + "' with " + asked;
    std::string value;
    // The next argument is taken whatever it looks like: in "--page --threads 4" the value of
    // --page is "--threads", which its reader then refuses. "--page=" gives an empty value,
    // refused the same way.
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    else if (i + 1 < argc) value = argv[++i];
    else return name + " needs a value";
    if (name == "--waterfall") {
      // A filled output is the sign of an earlier --waterfall; this works because an empty value
      // is refused just below.
      if (!request.output.empty()) return std::string("--waterfall is given twice");
      if (value.empty()) return std::string("--waterfall needs the name of the image to write");
      if (!value.ends_with('/') && WaterfallImageKindOf(value) == WaterfallImageKind::kNone)
        return "--waterfall: '" + value + "' names no kind of image (.bmp or .png), nor a folder (DIR/)";
      request.output = value;
    } else if (name == "--spectrum" || name == "--peaks") {
      std::string& csv = name == "--spectrum" ? request.spectrum : request.peaks;
      if (!csv.empty()) return name + " is given twice";
      if (value.empty()) return name + " needs the name of the CSV file to write";
      csv = value;
    } else if (name == "--sensitivity") {
      sensitivityGiven = true;
      // The last --sensitivity wins: "auto" followed by 5 turns the automatic choice off again.
      request.autoSensitivity = value == "auto";
      if (!request.autoSensitivity && !ReadSensitivity(value, request.sensitivity))
        return "--sensitivity takes a number from 0.1 to 20 or auto, not '" + value + "'";
    } else if (name == "--format") {
      if (value != "png" && value != "bmp") return "--format takes png or bmp, not '" + value + "'";
      format = value;
    } else if (name == "--page") {
      if (!ReadPageSeconds(value, request.pageSeconds))
        return "--page takes a number of seconds above 0 and up to 1000000000, not '" + value + "'";
    } else if (name == "--files-from") {
      if (!list.empty()) return std::string("--files-from is given twice");
      if (value.empty()) return std::string("--files-from needs a file that lists the sound files, or - for standard input");
      list = value;
    } else if (name == "--shard") {
      shard = value;
    } else if (name == "--from" || name == "--to") {
      double seconds = 0;
      if (!ReadSeconds(value, seconds))
        return name + " takes a number of seconds from 0 up to 1000000000, not '" + value + "'";
      if (name == "--from") request.from = seconds;
      else request.to = seconds;
    } else if (!ReadThreads(value, request.threads)) {
      return "--threads takes a whole number from 1 to " + std::to_string(kMostThreads) + ", not '" + value + "'";
    }
  }
  // Equal times are refused as well: --from 5 --to 5 would leave nothing to analyse.
  if (request.to && !(*request.to > request.from)) return std::string("--to must lie after --from");
  if (request.output.empty()) {
    // Options that affect only the image are refused without one, not silently ignored. A
    // pageSeconds of 0 can stand for "not given", since ReadPageSeconds never stores 0.
    for (const auto& [given, option] : {std::pair{sensitivityGiven, "--sensitivity"},
                                        std::pair{request.pageSeconds > 0, "--page"},
                                        std::pair{!format.empty(), "--format"}})
      if (given) return std::string(option) + " is for the waterfall's image (--waterfall)";
  }
  // Folders (DIR/): every output is one, and each FILE gets its own files.
  std::vector<std::pair<std::string, const std::string*>> outputs;
  for (const auto& [option, output] : {std::pair{"--waterfall", &request.output}, std::pair{"--spectrum", &request.spectrum},
                                       std::pair{"--peaks", &request.peaks}})
    if (!output->empty()) outputs.emplace_back(option, output);
  const bool folders = outputs.front().second->ends_with('/');
  for (const auto& [option, output] : outputs)
    if (output->ends_with('/') != folders)
      return std::string("a folder (DIR/) and a file cannot be written together: ") + option + " " + *output;
  if (!folders)
    for (std::size_t a = 0; a < outputs.size(); ++a)
      for (std::size_t b = a + 1; b < outputs.size(); ++b)
        if (*outputs[a].second == *outputs[b].second)
          return outputs[a].first + std::string(" and ") + outputs[b].first + " would both write " + *outputs[a].second;
  const bool many = outputs.size() > 1;  // "--spectrum and --peaks need", "--peaks needs"
  if (null && list.empty()) return std::string("--null is for the list of --files-from");
  if (!folders)
    for (const auto& [given, option] : {std::pair{!list.empty(), "--files-from"}, std::pair{!shard.empty(), "--shard"},
                                        std::pair{request.skipExisting, "--skip-existing"}})
      if (given) return std::string(option) + " is for a folder of outputs (DIR/ and many files)";
  if (folders) {
    if (!shard.empty()) {
      std::string why;
      request.shard = ReadShard(shard, environ, why);
      if (!request.shard) return why;
    }
    if (!list.empty()) {
      std::string why;
      // Files named on the command line are already in the vector, so an empty list shows only as
      // an unchanged count: with two files given, 2 before and 2 after is an error.
      const std::size_t before = files.size();
      if (!ReadFileList(list, null, files, why)) return why;
      if (files.size() == before) return "--files-from: " + (list == "-" ? std::string("standard input") : list) + " names no file";
    }
    if (files.empty()) return asked + (many ? " need" : " needs") + " the sound files to read";
    request.batch = std::move(files);
    // No --format means PNG.
    request.batchKind = format == "bmp" ? WaterfallImageKind::kBmp : WaterfallImageKind::kPng;
    return request;
  }
  // A single image takes its kind from its own extension, so --format would have nothing to
  // decide.
  if (!format.empty()) return std::string("--format is for a folder of images (--waterfall DIR/ FILE...)");
  if (files.size() != 1)
    return files.empty() ? asked + (many ? " need" : " needs") + " the sound file to read"
                         : asked + (many ? " read" : " reads") + " one sound file, not " +
                               std::to_string(files.size()) + " (a folder, DIR/, takes many)";
  request.input = files.front();
  return request;
}
