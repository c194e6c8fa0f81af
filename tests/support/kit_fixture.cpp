/*
 * Puts the global machine, console and door state back to a known start before each test and takes
 * the test's own hooks out after it. SetUp connects the in-memory caller to port 1 and the time of
 * day to the fixture's clock. StartLocal then fills in the door state, and StartRemote builds on
 * it by switching to remote mode and opening the port.
 */
#include "tests/support/kit_fixture.h"

#include "kit/console/console.h"
#include "kit/core/chat.h"
#include "kit/core/input.h"
#include "kit/log/door_log.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/host/idle.h"
#include "pc/host/keyboard.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/machine.h"
#include "pc/machine/video.h"
#include "pc/machine/watch_socket.h"
#include "pc/machine/wiring.h"
#include "tests/support/scratch_dir.h"

using namespace korvex;

namespace {

// Start-up offers the local screen to watchers: the tests' sockets go to a directory of this
// test program's own, removed at its end, and not to the sysop's.
void PrivateWatchDirectory() {
  // Static, so all tests in the program share the directory and it is removed only at exit.
  static ScratchDir dir;
  static bool set = false;
  if (set) return;
  set = true;
  setenv("KORVEX_WATCH_DIR", dir.File("watch").c_str(), 1);
}

}  // namespace

void KitTest::SetUp() {
  PrivateWatchDirectory();
  ResetDoorState();
  ResetPortLayer();
  pc::ResetVideo();
  console::ResetConsole();
  pc::ClearKeyboard();
  pc::SetKeyboardAttached(true);
  console::SetNoKeyboardHandler(nullptr);
  ResetDoorLog();
  // As start-up hands it down: F2 in a key wait runs the chat.
  SysopChatHook = SysopChat;
  pc::ExitProc = nullptr;
  pc::Machine() = pc::MachineByName("");
  pc::InstallBiosServices();
  // Every port is detached first, so no line from an earlier test stays connected.
  for (int port = 1; port <= pc::kComPorts; ++port)
    pc::SetComLineForTest(port, nullptr);
  pc::SetComLineForTest(1, &caller);
  pc::SetClockForTest([this] { return now; });
}

void KitTest::TearDown() {
  pc::CloseWatch();
  // The clock callback and port 1 refer to this fixture's members, so both are unhooked before it
  // is destroyed.
  pc::SetClockForTest(nullptr);
  for (int port = 1; port <= pc::kComPorts; ++port)
    pc::SetComLineForTest(port, nullptr);
  pc::ExitProc = nullptr;
}

void KitTest::StartLocal() {
  Door.ScreenRows = 25;
  Door.NodeNumber = 1;
  Door.StatusFore = 7;
  Door.StatusBack = 1;
  Door.StatusLine = true;
  Door.StatusRedraw = true;
  Door.UseColor = true;
  Door.LocalMode = true;
  Door.CurrentFore = 7;
  Door.CurrentBack = 0;
  Door.Multitasker = 6;
  Door.TimeLeft = 60;
  Door.StartHour = now.hour;
  Door.StartMinute = now.minute;
  Door.StartSecond = now.second;
  Door.StartClockMs = pc::MonotonicMs();
  console::Window(1, 1, 80, 24);
  console::TextColor(7);
  console::TextBackground(0);
  Door.LocalFore = 7;
  Door.LocalBack = 0;
}

void KitTest::StartRemote() {
  StartLocal();
  Door.LocalMode = false;
  Door.ComPort = 1;
  PortUseFossil();
  PortOpen(1);
  // Drops anything sent while the port was opened, so tests see only what comes later.
  caller.sent.clear();
}

void KitTest::SetClock(int h, int m, int s) {
  const int from = now.hour * 3600 + now.minute * 60 + now.second;
  const int to = h * 3600 + m * 60 + s;
  // Adding a day before the modulo handles midnight: 23:59:50 to 00:00:10 is -86380 + 86400 = 20
  // seconds, or 20000 ms. The same time again moves nothing.
  clock.Advance(static_cast<uint64_t>((to - from + 86400) % 86400) * 1000);
  StepClock(h, m, s);
}

void KitTest::StepClock(int h, int m, int s) {
  now = pc::TimeOfDay{static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s),
                      0};
}

void KitTest::TypeLocal(const std::string& keys) {
  for (unsigned char c : keys)
    pc::PushKey(c);
}

void KitTest::PressFunctionKey(int n) {
  // Scan codes run on from F1 at 3Bh to F10 at 44h, so this holds for n from 1 to 10.
  pc::PushExtendedKey(static_cast<uint8_t>(0x3B + n - 1));
}
