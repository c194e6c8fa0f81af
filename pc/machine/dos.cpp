/*
 * Ends the program and holds the state around its end, together with DOS-style error numbers and
 * program arguments. Both ways out meet in Halt: RunError writes and stores its report first, then
 * passes its number on as the exit code. Halt empties the ExitProc chain, runs the shutdown hooks
 * in the order they were added, then calls the test handler if one is set, and otherwise flushes
 * and exits.
 */
#include "pc/machine/dos.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/host/sysop.h"
#include "pc/machine/standard_output.h"

namespace pc {

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;

namespace {

// Built on first call, so a static initialiser in another source file can register a hook before
// this file's own variables are set up.
std::vector<ShutdownHook>& ShutdownHooks() {
  static std::vector<ShutdownHook> hooks;
  return hooks;
}
HaltHandler& TestHaltHandler() {
  static HaltHandler handler;
  return handler;
}
std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

bool halting = false;
std::string runErrorReport;
bool shuttingDown = false;

}  // namespace

void AddShutdownHook(ShutdownHook hook) {
  ShutdownHooks().push_back(hook);
}

void SetHaltHandler(HaltHandler handler) {
  TestHaltHandler() = std::move(handler);
  runErrorReport.clear();
  halting = false;
  shuttingDown = false;
}

void Halt(int code) {
  ExitCode = code;
  halting = true;
  // A Halt inside an exit procedure lands here again and goes on with what is left of the chain.
  while (ExitProc != nullptr) {
    // Cleared before the call: a procedure that calls Halt finds only what it put back itself, and
    // is not run again without end.
    ExitProcedure proc = ExitProc;
    ExitProc = nullptr;
    proc();
  }
  if (!shuttingDown) {
    // Set before the loop, so a Halt from inside a hook goes on to the exit instead of starting
    // the hooks over.
    shuttingDown = true;
    for (ShutdownHook hook : ShutdownHooks())
      hook();
  }
  if (TestHaltHandler()) {
    // A copy, so the handler may call SetHaltHandler without destroying the function that is
    // running. The flags are reset first because a handler that throws leaves the process alive
    // for another Halt.
    HaltHandler handler = TestHaltHandler();
    halting = false;
    shuttingDown = false;
    handler(ExitCode);
  }
  std::fflush(nullptr);
  std::exit(ExitCode);
}

bool Halting() {
  return halting;
}

// RunError(2, "A.CFG") reports "Runtime error 2: A.CFG (file not found)" and exits with 2.
void RunError(int errorNumber, std::string_view what) {
  std::string report = "Runtime error " + std::to_string(errorNumber);
  if (!what.empty()) {
    report += ": ";
    report += what;
  }
  report += " (";
  report += DosErrorText(errorNumber);
  report += ")";
  WriteStandardOutput(report + "\r\n");
  // Without a terminal nobody sees the local screen; the BBS's log should still learn why.
  if (StandardErrorIsSafe()) std::fprintf(stderr, "%s\n", report.c_str());
  runErrorReport = report;
  Halt(errorNumber);
}

const std::string& RunErrorReport() {
  return runErrorReport;
}

std::string GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return kDosAccessDenied;
    case EROFS:
      return kDosWriteProtected;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosInsufficientMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EIO:
      return kDosReadFault;
    default:
      return kDosGeneralFailure;
  }
}

// A number without a case, kDosInvalidDrive among them, reads "general failure".
std::string_view DosErrorText(int errorNumber) {
  switch (errorNumber) {
    case kDosOk:
      return "no error";
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidHandle:
      return "invalid file handle";
    case kDosInsufficientMemory:
      return "not enough memory";
    case kDosWriteProtected:
      return "disk is write-protected";
    case kDosReadFault:
      return "read fault";
    case kDosWriteFault:
      return "write fault";
    case kDosDiskFull:
      return "disk write error";
    case kDosReadPastEnd:
      return "disk read error";
    case kDosOutOfHeap:
      return "heap overflow";
    default:
      return "general failure";
  }
}

void SetProgramArguments(int argc, char** argv) {
  Arguments().clear();
  for (int i = 1; i < argc; ++i)
    Arguments().emplace_back(argv[i]);
}

int ParamCount() {
  return static_cast<int>(Arguments().size());
}

std::string ParamStr(int i) {
  if (i < 1 || i > ParamCount()) return std::string();
  return Arguments()[i - 1];
}

// Nothing is quoted: the arguments "a b" and "c" give "a b c", and their bounds are lost.
std::string CommandTail() {
  std::string tail;
  for (const std::string& a : Arguments()) {
    if (!tail.empty()) tail += ' ';
    tail += a;
  }
  return tail;
}

}  // namespace pc
