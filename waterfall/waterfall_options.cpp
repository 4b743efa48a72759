#include "waterfall_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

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
  if (errno != 0 || *end != '\0' || !(value >= kLeastSensitivity && value <= kMostSensitivity)) return false;
  sensitivity = static_cast<float>(value);
  return true;
}

// Some 31 years: longer than any recording a page could be asked of.
constexpr double kLongestPage = 1e9;

bool ReadPageSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !(value > 0) || !(value <= kLongestPage)) return false;
  seconds = value;
  return true;
}

bool ReadThreads(const std::string& text, unsigned& threads) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > kMostThreads) return false;
  threads = static_cast<unsigned>(value);
  return true;
}
}  // namespace

std::optional<std::variant<RecordingWaterfallRequest, std::string>> ReadWaterfallOptions(int argc,
                                                                                        const char* const* argv) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--waterfall" || arg.starts_with("--waterfall=")) asked = true;
  }
  if (!asked) return std::nullopt;

  RecordingWaterfallRequest request;
  std::vector<std::string> files;
  bool haveOutput = false, optionsEnded = false;
  std::string format;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --name value or --name=value
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--waterfall" && name != "--sensitivity" && name != "--threads" && name != "--page" &&
        name != "--format")
      return "unknown option '" + arg + "' with --waterfall";
    std::string value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    else if (i + 1 < argc) value = argv[++i];
    else return name + " needs a value";
    if (name == "--waterfall") {
      if (haveOutput) return std::string("--waterfall is given twice");
      if (value.empty()) return std::string("--waterfall needs the name of the image to write");
      if (!value.ends_with('/') && WaterfallImageKindOf(value) == WaterfallImageKind::kNone)
        return "--waterfall: '" + value + "' names no kind of image (.bmp or .png), nor a folder (DIR/)";
      request.output = value;
      haveOutput = true;
    } else if (name == "--sensitivity") {
      request.autoSensitivity = value == "auto";
      if (!request.autoSensitivity && !ReadSensitivity(value, request.sensitivity))
        return "--sensitivity takes a number from 0.1 to 20 or auto, not '" + value + "'";
    } else if (name == "--format") {
      if (value != "png" && value != "bmp") return "--format takes png or bmp, not '" + value + "'";
      format = value;
    } else if (name == "--page") {
      if (!ReadPageSeconds(value, request.pageSeconds))
        return "--page takes a number of seconds above 0 and up to 1000000000, not '" + value + "'";
    } else if (!ReadThreads(value, request.threads)) {
      return "--threads takes a whole number from 1 to " + std::to_string(kMostThreads) + ", not '" + value + "'";
    }
  }
  if (haveOutput && request.output.ends_with('/')) {
    // A folder: an image for each file.
    if (files.empty()) return std::string("--waterfall needs the sound files to read");
    request.batch = files;
    request.batchKind = format == "bmp" ? WaterfallImageKind::kBmp : WaterfallImageKind::kPng;
    return request;
  }
  if (!format.empty()) return std::string("--format is for a folder of images (--waterfall DIR/ FILE...)");
  if (files.size() != 1)
    return std::string(files.empty() ? "--waterfall needs the sound file to read" : "--waterfall reads one sound file, not ") +
           (files.empty() ? "" : std::to_string(files.size()) + " (a folder, DIR/, takes many)");
  request.input = files.front();
  return request;
}
