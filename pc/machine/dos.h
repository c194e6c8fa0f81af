// The DOS run-time under the kit and the tools: the chain of exit procedures, Halt, run-time
// errors, DOS error numbers and program arguments. (The clocks are the host's: pc/host/clock.h.)
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pc {

// --- Exit procedures -------------------------------------------------------------------------
//
// As in a Pascal run-time: ExitProc holds the procedure to run at the end of the program. Halt
// takes it, clears ExitProc and calls it, and repeats while a procedure has put another one back
// (a procedure that wants the previous one to run too restores ExitProc to it before returning).
using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// The exit code Halt is ending with; exit procedures may read it.
extern int ExitCode;

// Ends the program: runs the exit chain, draws the local screen one last time, writes the
// screen snapshot, flushes every line, gives the host terminal back as it was found, and exits
// with the code. Calling Halt from inside an exit procedure ends that procedure and goes on with
// the rest of the chain.
[[noreturn]] void Halt(int code);

// True from the moment Halt starts until the program is gone.
bool Halting();

// Ends the program with a run-time error: one report line on the local screen (and on standard
// error when that is neither the caller's line nor the terminal the local screen is drawn on),
// then Halt with the error number as exit code.
[[noreturn]] void RunError(int errorNumber, std::string_view what);
// The report of the run-time error the program is ending with; empty otherwise.
const std::string& RunErrorReport();

// Unit tests replace the last step of Halt (the process exit) with a procedure that throws, so
// that a test can watch the program end. The procedure must not return.
using HaltHandler = std::function<void(int code)>;
void SetHaltHandler(HaltHandler handler);

// Called by Halt before the exit chain starts and after it ends; the host console, the renderer
// and the lines register here so that the runtime needs to know none of them.
using ShutdownHook = void (*)();
void AddShutdownHook(ShutdownHook hook);

// --- DOS error numbers -----------------------------------------------------------------------
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidDrive = 15,
  kDosWriteProtected = 19,
  kDosReadFault = 30,
  kDosWriteFault = 29,
  kDosGeneralFailure = 31,
  kDosReadPastEnd = 100,  // the Pascal run-time's "disk read error": a record past the end
  kDosDiskFull = 101,     // and its "disk write error"
  kDosOutOfHeap = 203,
};

int DosErrorFromErrno(int err);
// A short English name for a DOS error number ("file not found").
std::string_view DosErrorText(int errorNumber);

// --- The environment -------------------------------------------------------------------------
// The value of an environment variable; empty when it is not set.
std::string GetEnv(std::string_view name);

// --- Program arguments -----------------------------------------------------------------------
void SetProgramArguments(int argc, char** argv);
int ParamCount();
// Argument i, 1-based; an empty text outside 1..ParamCount.
std::string ParamStr(int i);
// The whole command tail as DOS hands it to a program: the arguments joined by one space.
std::string CommandTail();

}  // namespace pc
