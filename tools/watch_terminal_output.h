// What korvex-watch draws on its terminal, written without ever blocking: a terminal that stops
// reading (frozen, or an ssh link gone quiet) must not hold the watcher, which still ends at
// once on a signal. What the terminal does not take yet waits here; korvex-watch reads no more
// of the door's screen while much waits, and what is left when a signal ends it is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace watch {

class TerminalOutput {
 public:
  ~TerminalOutput() { Close(); }
  // Standard output, made non-blocking for this program alone where the system allows (a
  // description of the terminal of its own, so the shell's is left as it is), else its own
  // flags changed until Close. False when standard output cannot be written without blocking.
  bool Open();
  // Standard output as it was found; what waits is dropped.
  void Close();

  int Fd() const { return fd_; }
  void Add(std::string_view bytes) { pending_.append(bytes); }
  size_t Pending() const { return pending_.size() - done_; }
  // Writes what the terminal takes now; false when it is gone.
  bool Write();
  // Writes until nothing waits, `stop` says so (checked often: a signal that ends the watcher),
  // or `timeoutMs` pass; true when all was written.
  bool Flush(int timeoutMs, bool (*stop)() = nullptr);

 private:
  int fd_ = -1;
  bool own_ = false;  // fd_ is a description of our own
  int flags_ = -1;    // standard output's flags, to set back (when not own_)
  std::string pending_;
  size_t done_ = 0;  // of pending_, written
};

}  // namespace watch
