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
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "batch_plan.h"
#include "progress_line.h"

namespace {
// What the workers share with the run: the next file to take, and how
// each one went.
struct Shared {
  std::atomic<std::uint32_t> next{0}, done{0};
  std::atomic<std::uint8_t>* outcome;  // for each file: 0 not done, 1 written, 2 failed, 3 done before
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::uint8_t>::is_always_lock_free);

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
          const std::vector<BatchOutputs>& outputs, Shared& shared, unsigned threads) {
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

int ExportWaterfallBatch(const RecordingWaterfallRequest& request, std::ostream& err) {
  std::variant<BatchPlan, int> planned = PlanBatch(request, err);
  if (const int* status = std::get_if<int>(&planned)) return *status;
  const auto& [kinds, inputs, outputs] = std::get<BatchPlan>(planned);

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
    err << "ormelin: " << made << " " << BatchKinds(kinds, made == 1) << " written, " << doneBefore << " already done, "
        << failed.size() << " failed\n";
    return failed.empty() ? 0 : 1;
  }
  // "2 images written to out", "3 of 4 images and spectra written to out; 1 failed: ..."
  const std::string summary = BatchSummary(kinds, inputs.size() == 1);
  if (failed.empty()) {
    err << "ormelin: " << inputs.size() << " " << summary << "\n";
    return 0;
  }
  err << "ormelin: " << inputs.size() - failed.size() << " of " << inputs.size() << " " << summary << "; "
      << failed.size() << " failed: " << failed.front() << (failed.size() > 1 ? ", ..." : "") << "\n";
  return 1;
}
