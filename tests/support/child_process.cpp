#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef KORVEX_BIN_DIR
#define KORVEX_BIN_DIR ""
#endif

extern char** environ;

std::string BinPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return std::string(KORVEX_BIN_DIR) + "/" + name;
}

ChildProcess::ChildProcess(const ChildOptions& o) {
  const std::string path = BinPath(o.program);
  std::vector<std::string> argStore{path};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e)
    envStore.emplace_back(*e);
  for (const std::string& add : o.env) {
    const std::string key = add.substr(0, add.find('=') + 1);
    for (auto it = envStore.begin(); it != envStore.end();)
      it = it->rfind(key, 0) == 0 ? envStore.erase(it) : it + 1;
    envStore.push_back(add);
  }
  std::vector<char*> envp;
  for (std::string& e : envStore)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child of a test with threads (the fault runs start doors from several at once) may
  // only make async-signal-safe calls until it execs: another thread may have held the
  // allocator's lock at the fork, and a child that allocates then waits for it forever, holding
  // copies of every descriptor of the test (other doors' lines among them, which then never
  // see their caller hang up). So everything the child needs is made here.
  std::vector<std::pair<int, int>> moved(o.passFds.size());

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(120);
    // An empty path leaves that descriptor closed, as some BBSes start their doors.
    const auto openOr = [](const std::string& path, int flags) {
      return path.empty() ? open("/dev/null", O_RDONLY) : open(path.c_str(), flags, 0644);
    };
    const int in = openOr(o.stdinPath, O_RDONLY);
    const int out = openOr(o.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    const int err = openOr(o.stderrPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) _exit(121);
    // Move the descriptors to hand down out of the way first, so no dup2 clobbers another.
    for (size_t i = 0; i < moved.size(); ++i)
      moved[i] = {o.passFds[i].first, fcntl(o.passFds[i].second, F_DUPFD, 100)};
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (auto [childFd, tempFd] : moved)
      dup2(tempFd, childFd);
    const std::string* standard[] = {&o.stdinPath, &o.stdoutPath, &o.stderrPath};
    for (int fd = 0; fd < 3; ++fd) {
      bool handed = false;
      for (auto [childFd, tempFd] : moved)
        handed = handed || fd == childFd;
      if (standard[fd]->empty() && !handed) close(fd);
    }
    for (int fd = 3; fd < 1024; ++fd) {
      bool keep = false;
      for (auto [childFd, tempFd] : moved)
        keep = keep || fd == childFd;
      if (!keep) close(fd);
    }
    if (o.controllingTerminal) {
      setsid();
      ioctl(0, TIOCSCTTY, 0);
    } else {
      setpgid(0, 0);
    }
    if (o.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(o.gid)) != 0))
      _exit(122);
    if (o.uid >= 0 && setuid(static_cast<uid_t>(o.uid)) != 0) _exit(123);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::Wait(int timeoutMs) {
  if (done_) return true;
  for (int waited = 0;; waited += 5) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      done_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (waited >= timeoutMs) return false;
    timespec ts{0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0 && !done_) kill(pid_, sig);
}
