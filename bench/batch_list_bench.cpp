// A batch's list of 100 000 paths read and its share taken, as the program
// does it before it opens the first file: the command line read (the list
// among it, NUL-separated), then the plan (every name checked, every file's
// size for the shares, the share). Files of mixed sizes (sparse) in a
// temporary folder; printed are the median time of some runs and the
// process's peak resident memory.
//   bench/batch_list_bench [paths] [runs]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch_plan.h"
#include "waterfall_options.h"

int main(int argc, char** argv) {
  const int paths = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  char pattern[] = "/tmp/ormelin-list-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string folder = pattern;
  std::filesystem::create_directories(folder + "/in/recordings from the field");
  std::filesystem::create_directories(folder + "/out");
  std::mt19937 random(1);
  std::string list;
  for (int i = 0; i < paths; ++i) {
    const std::string path = folder + "/in/recordings from the field/site " + std::to_string(i % 97) + " take " +
                             std::to_string(i) + ".flac";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(random() % (60u << 20))) != 0) return 2;
    close(fd);
    list += path + '\0';
  }
  std::ofstream(folder + "/list", std::ios::binary) << list;
  const double listMb = list.size() / 1e6;
  std::string().swap(list);  // the bench's own copy is not the program's
  const std::string out = folder + "/out/", listName = folder + "/list";
  const char* command[] = {"ormelin", "--waterfall", out.c_str(), "--files-from", listName.c_str(), "--null",
                           "--shard", "3/4"};
  std::vector<double> seconds;
  std::size_t share = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto request = ReadWaterfallOptions(8, command);
    if (!request || !std::holds_alternative<RecordingWaterfallRequest>(*request)) return 1;
    std::ostringstream err;
    const auto plan = PlanBatch(std::get<RecordingWaterfallRequest>(*request), err);
    if (!std::holds_alternative<BatchPlan>(plan)) {
      std::fprintf(stderr, "%s", err.str().c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    share = std::get<BatchPlan>(plan).inputs.size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::sort(seconds.begin(), seconds.end());
  std::printf("%d paths (%.1f MB of list), share 3 of 4: %zu files\n", paths, listMb, share);
  std::printf("reading the list and taking the share, median of %d runs: %.3f s (goal: under 0.5 s)\n", runs,
              seconds[seconds.size() / 2]);
  std::printf("peak resident memory of the process: %.1f MB (goal: under 64 MB)\n", usage.ru_maxrss / 1024.0);
  std::filesystem::remove_all(folder);
  return 0;
}
