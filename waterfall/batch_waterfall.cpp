#include "batch_waterfall.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <unordered_map>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "progress_line.h"

namespace {
// What the workers share with the run: the next file to take, and how
// each one went.
struct Shared {
  std::atomic<std::uint32_t> next{0}, done{0};
  std::atomic<std::uint8_t>* outcome;  // for each file: 0 not done, 1 written, 2 failed, 3 done before
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::uint8_t>::is_always_lock_free);

std::string NameWithout(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// An ending signal for the run goes on to its workers, which each remove
// what they were making, and the run ends once they have. Only workers
// still running are signalled: a worker's place is cleared as it is
// reaped, with the ending signals held meanwhile, since its process id may
// then be any other process's.
std::atomic<pid_t> workers[1024];
std::atomic<int> workerCount{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
extern "C" void EndWorkersAndEnd(int signal) {
  const int n = workerCount.load();
  for (int i = 0; i < n; ++i)
    if (const pid_t pid = workers[i].load(); pid > 0) kill(pid, signal);
  for (int i = 0; i < n; ++i)
    if (const pid_t pid = workers[i].load(); pid > 0) waitpid(pid, nullptr, 0);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// A worker that has ended, reaped and taken out of the list; false when none has.
bool ReapAWorker(const sigset_t& ending) {
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  bool reaped = false;
  const pid_t ended = waitpid(-1, nullptr, WNOHANG);
  for (int i = 0, n = workerCount.load(); i < n; ++i)
    // (No child left at all: the caller's SIGCHLD ignored, they reaped themselves.)
    if ((ended > 0 && workers[i].load() == ended) || (ended < 0 && errno == ECHILD)) {
      workers[i].store(0);
      reaped = true;
    }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return reaped;
}

bool AnyWorkerRunning() {
  for (int i = 0, n = workerCount.load(); i < n; ++i)
    if (workers[i].load() > 0) return true;
  return false;
}

// What one file gives: its image and CSVs, each empty where not asked.
struct Outputs {
  std::string image, spectrum, peaks;
};

// Whether every output of one is there and newer than its recording (a
// hidden file on the way has another name, so it never counts).
bool AlreadyDone(const RecordingWaterfallRequest& one) {
  struct stat input{};
  if (stat(one.input.c_str(), &input) != 0) return false;
  const std::vector<std::string> outputs = ExportOutputs(one);
  if (outputs.empty()) return false;
  for (const std::string& output : outputs) {
    struct stat made{};
    if (stat(output.c_str(), &made) != 0 || !S_ISREG(made.st_mode)) return false;
    const auto& a = made.st_mtim;
    const auto& b = input.st_mtim;
    if (a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec)) return false;
  }
  return true;
}

void Work(const RecordingWaterfallRequest& request, const std::vector<std::string>& inputs,
          const std::vector<Outputs>& outputs, Shared& shared, unsigned threads) {
  for (std::uint32_t i; (i = shared.next.fetch_add(1)) < outputs.size();) {
    RecordingWaterfallRequest one = request;
    one.batch.clear();
    one.input = inputs[i];
    one.output = outputs[i].image;
    one.spectrum = outputs[i].spectrum;
    one.peaks = outputs[i].peaks;
    one.threads = threads;
    one.progress = false;
    if (request.skipExisting && AlreadyDone(one)) {
      shared.outcome[i].store(3);
      shared.done.fetch_add(1);
      continue;
    }
    std::ostringstream said;
    const int status = ExportRecordingWaterfall(one, said);
    shared.outcome[i].store(status == 0 ? 1 : 2);
    shared.done.fetch_add(1);
    // Its lines in one write, over the progress line if there is one.
    const std::string lines = (request.progress && !said.str().empty() ? "\r\033[K" : "") + said.str();
    if (!lines.empty()) [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, lines.data(), lines.size());
  }
}
}  // namespace

namespace {
// One kind of output of the batch: its folder, and how a file's name ends
// in it.
struct Kind {
  std::string Outputs::*member;
  const std::string* asked;  // the folder as given, empty when not asked
  std::string ending;
  const char* singular;  // "image", ...
  const char* plural;    // "images", ...
  std::string folder = {};  // without its trailing slashes
};

// "images", "images and spectra", "image, spectrum and peak track".
std::string Kinds(const std::vector<Kind>& kinds, bool one) {
  std::string what;
  for (std::size_t k = 0; k < kinds.size(); ++k)
    what += (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + std::string(one ? kinds[k].singular : kinds[k].plural);
  return what;
}

// "images written to out", "images and spectra written to out", "image
// written to img and spectrum to csv", ...; of one file (one) or more.
std::string Summary(const std::vector<Kind>& kinds, bool one) {
  std::string what, where;
  bool oneFolder = true;
  for (const Kind& kind : kinds) oneFolder = oneFolder && kind.folder == kinds.front().folder;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    what += (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + std::string(one ? kinds[k].singular : kinds[k].plural);
    if (!oneFolder) what += (k == 0 ? " written" : "") + std::string(" to ") + kinds[k].folder;
  }
  return oneFolder ? what + " written to " + kinds.front().folder : what;
}
}  // namespace

int ExportWaterfallBatch(const RecordingWaterfallRequest& request, std::ostream& err) {
  std::vector<Kind> kinds;
  for (Kind kind : {Kind{&Outputs::image, &request.output,
                         request.batchKind == WaterfallImageKind::kBmp ? ".bmp" : ".png", "image", "images"},
                    Kind{&Outputs::spectrum, &request.spectrum, ".spectrum.csv", "spectrum", "spectra"},
                    Kind{&Outputs::peaks, &request.peaks, ".peaks.csv", "peak track", "peak tracks"}}) {
    if (kind.asked->empty()) continue;
    kind.folder = *kind.asked;
    while (kind.folder.size() > 1 && kind.folder.ends_with('/')) kind.folder.pop_back();
    struct stat st{};
    if (stat(kind.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      err << "ormelin: " << *kind.asked << ": "
          << (errno == ENOENT || stat(kind.folder.c_str(), &st) != 0 ? "no such folder" : "not a folder") << "\n";
      return 1;
    }
    kinds.push_back(kind);
  }
  // The names over the whole list, whatever the share: files of two shares
  // would write over each other too.
  const std::vector<std::string>& all = request.batch;
  std::vector<Outputs> allOutputs(all.size());
  std::unordered_map<std::string, std::size_t> taken;
  for (std::size_t i = 0; i < all.size(); ++i)
    for (const Kind& kind : kinds) {
      std::string& output = allOutputs[i].*kind.member;
      output = (kind.folder == "/" ? "" : kind.folder) + "/" + NameWithout(all[i]) + kind.ending;
      const auto [at, fresh] = taken.emplace(output, i);
      if (!fresh) {
        err << "ormelin: '" << all[at->second] << "' and '" << all[i] << "' would both be written to " << output
            << "; nothing was written\n";
        return 2;
      }
    }
  // Each recording by its name and its file; its size for the shares.
  std::unordered_map<std::string, std::size_t> byName;
  std::map<std::pair<dev_t, ino_t>, std::size_t> byFile;
  std::vector<std::uint64_t> sizes(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    byName.emplace(all[i], i);
    struct stat st{};
    if (stat(all[i].c_str(), &st) != 0) continue;
    byFile.emplace(std::pair{st.st_dev, st.st_ino}, i);
    sizes[i] = static_cast<std::uint64_t>(st.st_size);
  }
  for (const auto& [output, i] : taken) {
    struct stat st{};
    auto named = byName.find(output);
    std::map<std::pair<dev_t, ino_t>, std::size_t>::const_iterator same = byFile.end();
    if (named == byName.end() && stat(output.c_str(), &st) == 0) same = byFile.find({st.st_dev, st.st_ino});
    if (named != byName.end() || same != byFile.end()) {
      err << "ormelin: " << output << " would replace the recording '"
          << all[named != byName.end() ? named->second : same->second] << "'; nothing was written\n";
      return 2;
    }
  }
  std::vector<std::string> inputs;
  std::vector<Outputs> outputs;
  if (request.shard) {
    for (const std::size_t i : ShareOf(sizes, *request.shard)) inputs.push_back(all[i]), outputs.push_back(allOutputs[i]);
  } else {
    inputs = all;
    outputs = std::move(allOutputs);
  }

  const unsigned cores = request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
  const unsigned count = static_cast<unsigned>(std::min<std::size_t>({inputs.size(), cores, std::size(workers)}));
  const std::size_t bytes = sizeof(Shared) + inputs.size();
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    err << "ormelin: cannot start the work: " << std::strerror(errno) << "\n";
    return 1;
  }
  Shared& shared = *new (memory) Shared;
  shared.outcome = reinterpret_cast<std::atomic<std::uint8_t>*>(static_cast<char*>(memory) + sizeof(Shared));
  for (std::size_t i = 0; i < inputs.size(); ++i) new (&shared.outcome[i]) std::atomic<std::uint8_t>(0);

  // The handler is set before the first worker exists; a signal meanwhile
  // is held back until the worker is known.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  struct sigaction action{}, previous[4];
  action.sa_handler = EndWorkersAndEnd;
  action.sa_mask = ending;
  int k = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal, nullptr, &previous[k]);
    if (previous[k++].sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  err.flush();
  for (unsigned w = 0; w < count; ++w) {
    sigprocmask(SIG_BLOCK, &ending, &before);
    const pid_t pid = fork();
    if (pid == 0) {
      // The worker: the usual handling of the ending signals (the export
      // sets its own), and gone with the run if the run is killed.
      k = 0;
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &previous[k++], nullptr);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      sigprocmask(SIG_SETMASK, &before, nullptr);
      if (getppid() == 1) _exit(1);
      Work(request, inputs, outputs, shared, std::max(1u, cores / count));
      _exit(0);
    }
    if (pid > 0) workers[workerCount.load()].store(pid), workerCount.fetch_add(1);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) break;
  }
  if (workerCount.load() == 0 && !inputs.empty()) Work(request, inputs, outputs, shared, cores);  // no process could be started

  ProgressLine progress(err, request.progress, "ormelin");
  while (AnyWorkerRunning()) {
    if (ReapAWorker(ending)) continue;
    const std::uint32_t done = shared.done.load();
    progress.SetWhat("ormelin: " + std::to_string(done) + " of " + std::to_string(inputs.size()) + " files");
    progress.Update(done, inputs.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  k = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &previous[k++], nullptr);
  workerCount.store(0);

  // Files a worker never came back from (it was killed) count as failed.
  std::vector<std::string> failed;
  std::size_t doneBefore = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::uint8_t outcome = shared.outcome[i].load();
    if (outcome == 3) ++doneBefore;
    else if (outcome != 1) failed.push_back(inputs[i]);
  }
  munmap(memory, bytes);
  progress.Clear();
  if (request.skipExisting) {
    // "812 images written, 9188 already done, 2 failed"
    const std::size_t made = inputs.size() - doneBefore - failed.size();
    err << "ormelin: " << made << " " << Kinds(kinds, made == 1) << " written, " << doneBefore << " already done, "
        << failed.size() << " failed\n";
    return failed.empty() ? 0 : 1;
  }
  // "2 images written to out", "3 of 4 images and spectra written to out; 1 failed: ..."
  const std::string summary = Summary(kinds, inputs.size() == 1);
  if (failed.empty()) {
    err << "ormelin: " << inputs.size() << " " << summary << "\n";
    return 0;
  }
  err << "ormelin: " << inputs.size() - failed.size() << " of " << inputs.size() << " " << summary << "; "
      << failed.size() << " failed: " << failed.front() << (failed.size() > 1 ? ", ..." : "") << "\n";
  return 1;
}
