// The inputs of a batch beyond its command line, and its share of them:
//   --files-from LIST   one path a line (--null: NUL-separated, as find
//                       -print0 writes them); "-" is standard input
//   --shard K/N|auto    the K-th of N shares; auto from a Slurm array task
// The shares are made from the list and the files' sizes alone, so every
// task that reads the same list over the same files takes its own share and
// every input falls in exactly one: the largest files first, each to the
// share that holds the least so far (ties to the lowest), and each share
// then in the list's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Adds the list's paths to paths (an empty one is no path); false with error
// set to one line when it cannot be read.
bool ReadFileList(const std::string& list, bool null, std::vector<std::string>& paths, std::string& error);

struct Shard {
  unsigned k = 1, n = 1;  // the k-th of n, from 1
};
// "K/N" or "auto" (from SLURM_ARRAY_TASK_ID, _MIN, _COUNT and _STEP in
// environment, each "NAME=value"); nothing with error set when it says none.
std::optional<Shard> ReadShard(const std::string& text, char** environment, std::string& error);

// The indices of the inputs, of the given sizes, that fall in shard, in
// their order.
std::vector<std::size_t> ShareOf(const std::vector<std::uint64_t>& sizes, Shard shard);
