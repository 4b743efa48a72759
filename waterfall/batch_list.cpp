/*
 * Reads a batch's list of paths, parses which share of it this run takes, and picks that share's
 * files. ReadFileList gives the paths, ReadShard gives k and n, and ShareOf turns the files' sizes
 * and that shard into indices. ShareOf keeps no state between calls, so runs that pass the same
 * sizes in the same order agree on the shares without talking to each other.
 */
#include "batch_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <queue>
#include <string_view>

namespace {
// Digits only, as strtoul by itself would take leading spaces and signs; with nine digits at most,
// the value fits even a 32-bit unsigned long.
bool ReadNumber(std::string_view text, unsigned long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  value = std::strtoul(std::string(text).c_str(), nullptr, 10);
  return true;
}

std::optional<std::string> Variable(char** environment, std::string_view name) {
  for (char** entry = environment; entry && *entry; ++entry) {
    const std::string_view pair = *entry;
    // The '=' must stand right after the name, so a longer variable that starts the same is passed
    // over; the size test keeps that index in range.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
  }
  return std::nullopt;
}
}  // namespace

bool ReadFileList(const std::string& list, bool null, std::vector<std::string>& paths, std::string& error) {
  std::FILE* file = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
  bool read = file != nullptr;
  if (file) {
    // A path at a time, so that the list is never held twice.
    char* line = nullptr;
    std::size_t room = 0;
    for (ssize_t n; (n = getdelim(&line, &room, null ? '\0' : '\n', file)) > 0;) {
      // The last path may end with the file and have no delimiter, so one is cut only where it
      // stands.
      if (line[n - 1] == (null ? '\0' : '\n')) --n;
      if (n > 0) paths.emplace_back(line, static_cast<std::size_t>(n));
    }
    std::free(line);
    read = !std::ferror(file);
    if (file != stdin) std::fclose(file);
  }
  if (!read) {
    error = "--files-from: " + (list == "-" ? std::string("standard input") : list) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<Shard> ReadShard(const std::string& text, char** environment, std::string& error) {
  unsigned long k = 0, n = 0;
  if (text == "auto") {
    const auto id = Variable(environment, "SLURM_ARRAY_TASK_ID"), min = Variable(environment, "SLURM_ARRAY_TASK_MIN"),
               count = Variable(environment, "SLURM_ARRAY_TASK_COUNT");
    const std::string step = Variable(environment, "SLURM_ARRAY_TASK_STEP").value_or("1");
    unsigned long taskId = 0, first = 0, by = 0;
    if (!id || !min || !count) {
      error = "--shard auto needs a Slurm array task (SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and "
              "SLURM_ARRAY_TASK_COUNT are not all set)";
      return std::nullopt;
    }
    if (!ReadNumber(*id, taskId) || !ReadNumber(*min, first) || !ReadNumber(*count, n) || !ReadNumber(step, by) ||
        by == 0 || taskId < first || (taskId - first) % by != 0) {
      error = "--shard auto: the Slurm array task's numbers make no share (SLURM_ARRAY_TASK_ID=" + id.value_or("") +
              ", _MIN=" + min.value_or("") + ", _COUNT=" + count.value_or("") + ", _STEP=" + step + ")";
      return std::nullopt;
    }
    // Task IDs count up from MIN by STEP: with MIN 1, STEP 3 and ID 7, k is (7 - 1) / 3 + 1 = 3.
    k = (taskId - first) / by + 1;
  } else {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || !ReadNumber(std::string_view(text).substr(0, slash), k) ||
        !ReadNumber(std::string_view(text).substr(slash + 1), n)) {
      error = "--shard takes K/N (the K-th of N shares, 1 <= K <= N) or auto, not '" + text + "'";
      return std::nullopt;
    }
  }
  if (n == 0 || k == 0 || k > n) {
    error = "--shard: share " + std::to_string(k) + " of " + std::to_string(n) + " is none (1 <= K <= N)";
    return std::nullopt;
  }
  return Shard{static_cast<unsigned>(k), static_cast<unsigned>(n)};
}

std::vector<std::size_t> ShareOf(const std::vector<std::uint64_t>& sizes, Shard shard) {
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so that equal sizes keep the list's order and each run deals the files out in the same
  // sequence.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  // The share holding the least so far, the lowest of equals: (load, share).
  using Load = std::pair<std::uint64_t, unsigned>;
  std::priority_queue<Load, std::vector<Load>, std::greater<>> least;
  for (unsigned s = 0; s < shard.n; ++s) least.push({0, s});
  std::vector<std::size_t> mine;
  // The loads of all shares are followed, not just this one's, since each choice depends on them.
  // Sizes 5, 3, 3 over two shares: the 5 goes to share 1 (load 6), the first 3 to share 2 (load
  // 4), the second 3 to share 2 again (load 8).
  for (const std::size_t i : order) {
    Load load = least.top();
    least.pop();
    if (load.second == shard.k - 1) mine.push_back(i);
    // Every file counts a little, so that empty ones spread too.
    load.first += sizes[i] + 1;
    least.push(load);
  }
  std::sort(mine.begin(), mine.end());
  return mine;
}
