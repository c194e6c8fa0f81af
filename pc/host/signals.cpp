/*
 * Splits signal work in two: OnSignal marks the signal in a flag and wakes the poll, and
 * HandlePendingSignals later runs the actions in ordinary code. The flags, the wake pipe and the
 * registered callbacks are shared by the whole process. InstallSignalHandlers opens the pipe
 * before it sets the handlers, so a signal caught at once can already wake a wait.
 */
#include "pc/host/signals.h"

#include <csignal>
#include <cstdlib>
#include <vector>

#include "pc/host/host_files.h"
#include "pc/host/signal_pipe.h"

namespace pc {

namespace {

constexpr int kSignals = 32;

volatile sig_atomic_t pendingSignal[kSignals] = {};
volatile sig_atomic_t anySignal = 0;
SignalPipe wake;
HangupHandler hangupHandler = nullptr;
int endingSignal = 0;
EndProgram endProgram = nullptr;
ProgramEnding programEnding = nullptr;

std::vector<SuspendHook>& SuspendHooks() {
  static std::vector<SuspendHook> hooks;
  return hooks;
}

void OnSignal(int sig) {
  if (sig > 0 && sig < kSignals) pendingSignal[sig] = 1;
  anySignal = 1;
  wake.Note(sig);
}

bool Take(int sig) {
  if (!pendingSignal[sig]) return false;
  pendingSignal[sig] = 0;
  return true;
}

[[noreturn]] void EndOn(int sig) {
  endingSignal = sig;
  // The exit code follows the shell's convention: SIGTERM is 15, so 143.
  if (endProgram != nullptr) endProgram(128 + sig);
  std::exit(128 + sig);
}

// SIGTSTP from outside: the terminal goes back to the shell as it was found, and the program
// stops as the signal's default would stop it.
void Suspend() {
  for (SuspendHook hook : SuspendHooks())
    hook(true);
  GiveBackDescriptors();
  StopForTstp(OnSignal);
  // The continue that ended this stop was noted too; left set, HandlePendingSignals would take it
  // next and run the hooks a second time.
  pendingSignal[SIGCONT] = 0;
  TakeBackDescriptors();
  for (SuspendHook hook : SuspendHooks())
    hook(false);
}

}  // namespace

void InstallSignalHandlers() {
  wake.Open();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT})
    CatchSignal(sig, OnSignal);
  // A peer that went away must show up as a write error, not kill the door.
  signal(SIGPIPE, SIG_IGN);
}

void SetSignalEnding(EndProgram end, ProgramEnding ending) {
  endProgram = end;
  programEnding = ending;
}

void SetHangupHandler(HangupHandler handler) {
  hangupHandler = handler;
}

void AddSuspendHook(SuspendHook hook) {
  SuspendHooks().push_back(hook);
}

void RequestBreak(int signalNumber) {
  OnSignal(signalNumber);
}

bool SignalPending() {
  return anySignal != 0;
}

int SignalWakeFd() {
  return wake.ReadFd();
}

void ClearSignalWake() {
  wake.Drain();
}

int EndingSignal() {
  return endingSignal;
}

void HandlePendingSignals() {
  // While the program is ending, the flags stay set and no second ending starts inside the first.
  if (!anySignal || (programEnding != nullptr && programEnding())) return;
  // Cleared before the flags are looked at: a signal that comes during the actions sets it again
  // and is found by the next call.
  anySignal = 0;
  if (Take(SIGTSTP)) Suspend();
  if (Take(SIGCONT)) {
    ReapplyHeldSettings();
    for (SuspendHook hook : SuspendHooks())
      hook(false);
  }
  if (Take(SIGHUP) && (hangupHandler == nullptr || !hangupHandler())) EndOn(SIGHUP);
  if (Take(SIGTERM)) EndOn(SIGTERM);
  if (Take(SIGINT)) EndOn(SIGINT);
  if (Take(SIGQUIT)) EndOn(SIGQUIT);
}

}  // namespace pc
