// One showdisc run as a BBS starts it: a node directory with tavo.cfg, tavo.bbs and a drop file,
// the caller on a socketpair wired as a COM port (fd:3), the local screen headless and written
// to a snapshot at the end, and the sysop's keys on a pipe as standard input.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

class DoorRun {
 public:
  DoorRun();
  ~DoorRun();

  ScratchDir node;
  std::vector<std::string> args;  // the door's command line
  std::vector<std::string> env;   // more environment
  bool withCaller = true;         // a socketpair on fd 3, wired as every COM port
  bool wirePorts = true;          // false: no KORVEX_COMn at all (the caller still on fd 3)
  int callerBufferBytes = 0;      // > 0: the socketpair's kernel buffers shrunk to about this
  bool callerReads = true;        // false: the caller never reads what the door sends
  bool standardClosed = false;    // standard input, output and error closed (no sysop keys)
  // More descriptors handed down: {descriptor in the door, descriptor here}.
  std::vector<std::pair<int, int>> moreFds;

  // Starts the door.
  void Start();
  // Bytes the caller sends; keys the sysop types (raw terminal bytes).
  void CallerTypes(const std::string& bytes);
  void SysopTypes(const std::string& bytes);
  // Sends all of `bytes` as the door takes them (reading what it sends meanwhile), for at most
  // timeoutMs of waiting in all; how many bytes went.
  size_t CallerFloods(const std::string& bytes, int timeoutMs);
  // The caller hangs up.
  void HangUp();
  // Reads what the caller received until `what` has arrived (true) or timeoutMs passed.
  bool WaitForCaller(const std::string& what, int timeoutMs = 10000);
  // Answers the RIP query as soon as it arrives.
  void AnswerRipWith(const std::string& answer, int timeoutMs = 10000);
  // Waits for the door to end; its exit code, or -1 when it did not end in time.
  int WaitForExit(int timeoutMs = 10000);
  void Signal(int sig);
  // The running door's process id.
  pid_t Pid() const { return child_ ? child_->pid() : -1; }

  // Everything the caller received so far (reads what is pending first).
  const std::string& Received();
  // The local screen at the end: its 25 text rows (UTF-8), and the whole snapshot.
  std::vector<std::string> ScreenRows() const;
  std::string Snapshot() const { return node.Read("screen.txt"); }
  std::string Stderr() const { return node.Read("stderr.txt"); }

 private:
  void Pump(int timeoutMs);
  std::unique_ptr<ChildProcess> child_;
  int caller_ = -1;
  int keys_ = -1;
  std::string received_;
};

// The usual node of a call: tavo.bbs with Encarta 97, a DOOR.SYS for John Smith on COM1 with 60
// minutes and ANSI, and a tavo.cfg of BBSTYPE DOORSYS.
void WriteDoorSysNode(const ScratchDir& node);

// The caller's bytes with each byte from 80h up as its code page 437 character in UTF-8, the
// rest as they are: what a terminal set to CP437 draws of them, and what a UTF-8 caller gets
// where a CP437 caller got these.
std::string HighBytesAsUtf8(const std::string& bytes);

// showdisc in `node`, headless, waiting for its caller on its own telnet listener at
// 127.0.0.1:`port`, its log in the node's door.log.
ChildOptions ListenerDoor(const ScratchDir& node, int port);

// What the door itself sent of what its caller received: the line adds a cursor home after
// every clear (ESC[2J ESC[H), which the door never sent.
std::string DoorBytesOf(const std::string& received);

// Writes a tavo.cfg of these lines (CR LF ends).
std::string ConfigText(const std::vector<std::string>& lines);
// An eleven-line DOOR32.SYS: comm type, handle, the caller's real name and handle, minutes
// left, emulation and node.
std::string Door32Text(int commType, int handle, const std::string& realName,
                       const std::string& alias, int minutes, int emulation, int node);
// A 52-line DOOR.SYS for a caller on COM`port` with `minutes` left.
std::string DoorSysText(int port, const std::string& name, int minutes,
                        const std::string& graphics);
