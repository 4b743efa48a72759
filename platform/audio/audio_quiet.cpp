#include "audio_quiet.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

namespace {
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

constexpr std::string_view kPortAudioHead = "Expression '";
constexpr std::string_view kBerkeleyHead = "BDB";

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
}

// Reads what the process writes to its standard error stream and passes it
// on to the stream's old target, line by line, holding back only a line
// that may still turn out to be a known one.
class Filter {
 public:
  Filter(int in, int out) : in_(in), out_(out), thread_([this] { Run(); }) {}

  // At exit: the stream back where it was, and what is in the pipe passed on.
  void Finish() {
    std::fflush(stderr);
    dup2(out_, STDERR_FILENO);  // the last writer of the pipe goes: the reader sees its end
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(in_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      Take(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
    if (!line_.empty() && !IsKnownLibraryNoise(line_)) WriteAll(out_, line_.data(), line_.size());
    close(in_);
  }

  void Take(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      const std::string_view part = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
      bytes.remove_prefix(part.size());
      if (passing_) {
        WriteAll(out_, part.data(), part.size());
      } else {
        line_.append(part);
        if (line_.back() == '\n') {
          if (!IsKnownLibraryNoise(std::string_view(line_).substr(0, line_.size() - 1)))
            WriteAll(out_, line_.data(), line_.size());
          line_.clear();
          continue;
        }
        if (MayBecomeKnownLibraryNoise(line_) && line_.size() < 4096) continue;
        WriteAll(out_, line_.data(), line_.size());
        line_.clear();
        passing_ = true;
      }
      if (part.back() == '\n') passing_ = false;
    }
  }

  int in_, out_;
  std::string line_;      // the start of a line held back
  bool passing_ = false;  // in a line that is being passed on as it comes
  std::thread thread_;
};

Filter* filter = nullptr;
}  // namespace

bool IsKnownLibraryNoise(std::string_view line) {
  if (StartsWith(line, kPortAudioHead)) {
    const std::size_t failed = line.find("' failed in '");
    return failed != std::string_view::npos && line.find("', line: ", failed) != std::string_view::npos;
  }
  if (StartsWith(line, kBerkeleyHead) && line.size() > 8) {
    for (std::size_t i = 3; i < 7; ++i)
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    return line[7] == ' ';
  }
  return false;
}

bool MayBecomeKnownLibraryNoise(std::string_view start) {
  if (StartsWith(kPortAudioHead, start.substr(0, kPortAudioHead.size())) ) return true;
  if (!StartsWith(kBerkeleyHead, start.substr(0, kBerkeleyHead.size()))) return false;
  for (std::size_t i = 3; i < std::min<std::size_t>(start.size(), 7); ++i)
    if (!std::isdigit(static_cast<unsigned char>(start[i]))) return false;
  return start.size() < 8 || start[7] == ' ';
}

void FilterStandardError() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return;
#endif
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::fflush(stderr);
    const int target = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (target < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
      if (target >= 0) close(target);
      close(fds[0]);
      close(fds[1]);
      return;
    }
    close(fds[1]);
    filter = new Filter(fds[0], target);
    std::atexit([] { filter->Finish(); });
  });
}

void SilenceAudioLibraryNoise() {
  snd_lib_error_set_handler(&QuietAlsa);
  // JACK is only present when PortAudio was built with it: look it up.
  using Setter = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    if (auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, name))) set(&QuietJack);
  }
  FilterStandardError();
}

void EndStandardErrorFilter() {
  if (filter) filter->Finish();
}
