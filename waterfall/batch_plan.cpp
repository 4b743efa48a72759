/*
 * Works out which files a batch will write, and refuses the batch when one output would land on
 * another or on a recording. PlanBatch checks the folders first, then clashes between names, then
 * clashes with the inputs, and only then cuts the list down to this run's share through ShareOf.
 * BatchKinds and BatchSummary put a list of kinds, such as the plan holds, into words.
 */
#include "batch_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string_view>
#include <unordered_map>

namespace {
// "a.b.wav" gives "a.b"; a name whose only dot comes first, such as ".wav", stays whole rather
// than becoming empty.
std::string NameWithout(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}
}  // namespace

std::string BatchKinds(const std::vector<BatchKind>& kinds, bool one) {
  std::string what;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    what += (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + std::string(one ? kinds[k].singular : kinds[k].plural);
  return what;
}

// kinds must hold at least one entry, as front() is read. Folders are compared as text, so "out"
// and "./out" count as two.
std::string BatchSummary(const std::vector<BatchKind>& kinds, bool one) {
  bool oneFolder = true;
  for (const BatchKind& kind : kinds) oneFolder = oneFolder && kind.folder == kinds.front().folder;
  if (oneFolder) return BatchKinds(kinds, one) + " written to " + kinds.front().folder;
  std::string what;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    what += (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + std::string(one ? kinds[k].singular : kinds[k].plural) +
            (k == 0 ? " written" : "") + " to " + kinds[k].folder;
  return what;
}

std::variant<BatchPlan, int> PlanBatch(const RecordingWaterfallRequest& request, std::ostream& err) {
  BatchPlan plan;
  struct Asked {
    const std::string* folder;
    std::string ending;
    BatchKind kind;
  };
  // Kept in step with plan.kinds: endings[k] belongs to the k-th kind asked for, not to the k-th
  // one listed below.
  std::vector<std::string> endings;
  for (const Asked& asked :
       {Asked{&request.output, request.batchKind == WaterfallImageKind::kBmp ? ".bmp" : ".png",
              {&BatchOutputs::image, "", "image", "images"}},
        Asked{&request.spectrum, ".spectrum.csv", {&BatchOutputs::spectrum, "", "spectrum", "spectra"}},
        Asked{&request.peaks, ".peaks.csv", {&BatchOutputs::peaks, "", "peak track", "peak tracks"}}}) {
    if (asked.folder->empty()) continue;
    BatchKind kind = asked.kind;
    kind.folder = *asked.folder;
    while (kind.folder.size() > 1 && kind.folder.ends_with('/')) kind.folder.pop_back();
    struct stat st{};
    if (stat(kind.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      err << "ormelin: " << *asked.folder << ": "
          << (errno == ENOENT || stat(kind.folder.c_str(), &st) != 0 ? "no such folder" : "not a folder") << "\n";
      return 1;
    }
    plan.kinds.push_back(kind);
    endings.push_back(asked.ending);
  }
  // The names over the whole list, whatever the share: files of two shares
  // would write over each other too. Two files collide where their names
  // without the extension do (a kind's outputs differ only in those); the
  // maps hold views of the list's own strings, and an output's name is made
  // for the check alone, so that a list of hundreds of thousands takes
  // little more memory than itself.
  const std::vector<std::string>& all = request.batch;
  // A root folder is held as "/" and dropped here, so that the path does not begin with two
  // slashes.
  const auto outputOf = [&](std::size_t k, std::size_t i) {
    const BatchKind& kind = plan.kinds[k];
    return (kind.folder == "/" ? "" : kind.folder) + "/" + NameWithout(all[i]) + endings[k];
  };
  std::unordered_map<std::string_view, std::size_t> stems;
  stems.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Must cut the name just as NameWithout does, or clashes would be missed: "x/a.wav" and
    // "y/a.flac" both give "a" and are refused.
    std::string_view stem = all[i];
    if (const std::size_t slash = stem.rfind('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    const auto [at, fresh] = stems.emplace(stem, i);
    if (!fresh) {
      err << "ormelin: '" << all[at->second] << "' and '" << all[i] << "' would both be written to " << outputOf(0, i)
          << "; nothing was written\n";
      return 2;
    }
  }
  // Swapping with an empty map gives the memory back before the next maps grow, where clear()
  // could keep the buckets.
  std::unordered_map<std::string_view, std::size_t>().swap(stems);
  // Each recording by its name and its file; its size for the shares.
  std::unordered_map<std::string_view, std::size_t> byName;
  byName.reserve(all.size());
  std::map<std::pair<dev_t, ino_t>, std::size_t> byFile;
  std::vector<std::uint64_t> sizes(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    byName.emplace(all[i], i);
    struct stat st{};
    // A path that stat fails on keeps size 0 and stays out of byFile, but can still be matched by
    // name.
    if (stat(all[i].c_str(), &st) != 0) continue;
    byFile.emplace(std::pair{st.st_dev, st.st_ino}, i);
    sizes[i] = static_cast<std::uint64_t>(st.st_size);
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t k = 0; k < plan.kinds.size(); ++k) {
      const std::string output = outputOf(k, i);
      const auto named = byName.find(output);
      auto same = byFile.end();
      struct stat st{};
      // The lookup by name comes first and needs no file on disk. Where it misses, device and
      // inode catch a link or another spelling, such as "./out/a.png" in the list against the
      // output "out/a.png".
      if (named == byName.end() && stat(output.c_str(), &st) == 0) same = byFile.find({st.st_dev, st.st_ino});
      if (named != byName.end() || same != byFile.end()) {
        err << "ormelin: " << output << " would replace the recording '"
            << all[named != byName.end() ? named->second : same->second] << "'; nothing was written\n";
        return 2;
      }
    }
  std::vector<std::size_t> share;
  // The share is taken only after the checks, so that a clash anywhere in the list is refused
  // whichever share this run has.
  if (request.shard) share = ShareOf(sizes, *request.shard);
  else for (std::size_t i = 0; i < all.size(); ++i) share.push_back(i);
  for (const std::size_t i : share) {
    plan.inputs.push_back(all[i]);
    BatchOutputs& outputs = plan.outputs.emplace_back();
    // The member pointer selects the field for kind k; the fields of kinds not asked for stay
    // empty. outputs[i] goes with inputs[i], as both grow together here.
    for (std::size_t k = 0; k < plan.kinds.size(); ++k) outputs.*plan.kinds[k].member = outputOf(k, i);
  }
  return plan;
}
