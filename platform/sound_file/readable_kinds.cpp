/*
 * Asks the linked libsndfile at run time for its major formats and turns them into a sorted list
 * of distinct extensions.
 */
#include "readable_kinds.h"

#include <sndfile.h>

#include <algorithm>
#include <map>

std::vector<std::string> ReadableSoundExtensions() {
  // Other names for the kind each of these names.
  static const std::multimap<std::string, std::string> kAlso = {
      {"aiff", "aif"}, {"aiff", "aifc"}, {"au", "snd"},  {"oga", "ogg"},
      {"oga", "opus"}, {"m1a", "mp3"},   {"m1a", "mp2"}, {"iff", "svx"},
  };
  std::vector<std::string> extensions;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // On entry the field is an index into libsndfile's list; the call overwrites it.
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
    const std::string extension = info.extension;
    if (extension == "raw") continue;
    extensions.push_back(extension);
    // Aliases follow only a listed kind: "oga" adds "ogg" and "opus", while an extension without
    // aliases gives an empty range.
    const auto [from, to] = kAlso.equal_range(extension);
    for (auto it = from; it != to; ++it) extensions.push_back(it->second);
  }
  // unique drops only adjacent repeats, so the sort must come first.
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  return extensions;
}
