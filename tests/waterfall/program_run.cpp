/*
 * Runs the program under test as a child process and turns its end into a ProgramRun. The fork
 * paths set up the child's streams and then meet in Exec, which never returns; the parent collects
 * the status through Reaped. RunProgram does the whole round at once, while StartProgram hands
 * back a process id that WaitStopped may watch and WaitProgram must finally reap. EndAtStep joins
 * these to end the program at a chosen call.
 */
#include "program_run.h"

#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The pointers borrow the strings' own storage, which lasts until execve replaces the process. If
// execve fails, _exit ends the child with 127 without flushing stdio buffers copied from the
// parent.
[[noreturn]] void Exec(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<char*> argv, envp;
  std::string program = ORMELIN_PROGRAM;
  argv.push_back(program.data());
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Takes the child's status for good, so it is called once per child. A child ended by SIGTERM
// keeps exitCode -1 and gets signal 15.
ProgramRun Reaped(pid_t pid) {
  ProgramRun run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}
}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
  // Files rather than pipes: the child can write any amount without blocking while the parent only
  // waits. mkstemp fills in the names in place.
  char outName[] = "/tmp/ormelin-out-XXXXXX", errName[] = "/tmp/ormelin-err-XXXXXX";
  const int outFd = mkstemp(outName), errFd = mkstemp(errName);
  int terminal = -1;
  pid_t pid;
  if (options.errOnTerminal) {
    pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      // The terminal stays standard error; the others go to the files.
      dup2(outFd, STDOUT_FILENO);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    }
  } else {
    pid = fork();
    if (pid == 0) {
      dup2(outFd, STDOUT_FILENO);
      dup2(errFd, STDERR_FILENO);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    }
  }
  if (pid == 0) {
    if (options.fileSizeLimit >= 0) {
      // An ignored signal stays ignored across execve, so a write past the limit fails with an
      // error instead of killing the program.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    Exec(arguments, options.environment);
  }
  std::string fromTerminal;
  if (terminal >= 0) {
    char buffer[4096];
    // Drained before the child is reaped, since a full terminal buffer would block the child and
    // it would never exit.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) fromTerminal.append(buffer, n);
    close(terminal);
  }
  ProgramRun run = Reaped(pid);
  close(outFd);
  close(errFd);
  run.out = ReadFile(outName);
  run.err = options.errOnTerminal ? fromTerminal : ReadFile(errName);
  unlink(outName);
  unlink(errName);
  return run;
}

pid_t StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    Exec(arguments, environment);
  }
  return pid;
}

bool WaitStopped(pid_t pid) {
  // Not reaped: an end is left for WaitProgram.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) < 0 && errno == EINTR) {
  }
  return info.si_code == CLD_STOPPED;
}

ProgramRun WaitProgram(pid_t pid) { return Reaped(pid); }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The type is checked before opening, so a FIFO cannot block the read. A missing file and an empty
// one look alike.
std::string Contents(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

EndedAtStep EndAtStep(const std::vector<std::string>& arguments, const std::string& holdAfter, bool unnamedFiles) {
  const pid_t pid = StartProgram(arguments, {"PATH=/usr/bin:/bin", "LD_PRELOAD=" ORMELIN_HOLD_LIBRARY,
                                             // The sanitizers' runtime then comes after the library.
                                             "ASAN_OPTIONS=verify_asan_link_order=0",
                                             "ORMELIN_TEST_HOLD_AFTER=" + holdAfter,
                                             std::string("ORMELIN_TEST_NO_UNNAMED_FILES=") + (unnamedFiles ? "0" : "1")});
  EndedAtStep ended;
  if (pid <= 0) return ended;
  ended.held = WaitStopped(pid);
  if (ended.held) {
    // SIGTERM stays pending while the child is stopped and acts once SIGCONT wakes it. Woken
    // first, the program could run on past the step.
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
  }
  ended.run = WaitProgram(pid);
  return ended;
}
