#include "kit/core/startup.h"

#include "kit/config/command_line.h"
#include "kit/config/config_file.h"
#include "kit/console/console.h"
#include "kit/console/video_probe.h"
#include "kit/core/chat.h"
#include "kit/core/input.h"
#include "kit/core/multitasker.h"
#include "kit/core/output.h"
#include "kit/core/rip_probe.h"
#include "kit/core/watch_offer.h"
#include "kit/dropfiles/drop_file.h"
#include "kit/dropfiles/formats.h"
#include "kit/log/door_log.h"
#include "kit/reading/reading_rules.h"
#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/clock.h"
#include "pc/machine/console_select.h"
#include "pc/machine/dos.h"
#include "pc/machine/watch_socket.h"
#include "pc/machine/wiring.h"

namespace korvex {

namespace {

BoardNames NamesOfBoard() {
  return BoardNames{BoardTypeName(Door.BbsType), DropFileOfBoard()};
}

}  // namespace

void StartKit(std::string_view configName) {
  // The node the BBS started the door for names every line of the log, the first ones too (a
  // bad configuration on node 4 is node 4's); the drop file may name another later.
  const uint8_t node = CommandLineNode();
  SetDoorLogNode(node != 0 ? node : 1);
  StartDoorLog();
  Door.StartVideoMode = console::LastMode();
  Door.ScreenRows = 25;
  Door.IdlePasses = 0;
  Door.HelpLineShown = false;
  Door.InChat = false;

  console::Window(1, 1, 80, Door.ScreenRows);
  console::ClrScr();
  console::Window(1, 1, 80, Door.ScreenRows - 1);

  Door.NodeNumber = 1;
  Door.StatusFore = 7;
  Door.StatusBack = 1;
  Door.ForceRip = false;
  Door.ComPort = 0;
  Door.PortOpened = false;
  Door.CarrierDropped = false;
  Door.TimeExpired = false;

  // From here on every end of the program, error stops included, goes through KitExit.
  Door.SavedExitProc = pc::ExitProc;
  pc::ExitProc = KitExit;
  // F2 in any key wait from here on.
  SysopChatHook = SysopChat;

  Door.StatusRedraw = true;
  PortGetDefaultTable(Door.PortBaseSetting, Door.PortIrqSetting);

  ReadConfiguration(configName);

  Door.ScreenRows = 25;
  console::ClrScr();
  console::Window(1, 1, 80, Door.ScreenRows - 1);
  SetLocalForeground(7);
  SetLocalBackground(0);
  OpenConfiguredDoorLog();
  SetDoorLogNode(Door.NodeNumber);
  // A wait for a key that nobody can press ends the run instead of lasting for ever.
  console::SetNoKeyboardHandler(EndWithoutKeyboard);
  // The local logon is a local call: a terminal held back for a line wired to it is the
  // sysop's after all.
  if (Door.BbsType == kBbsLocal) pc::UseConsoleForLocalRun();

  const pc::TimeOfDay now = pc::GetTime();
  Door.StartHour = now.hour;
  Door.StartMinute = now.minute;
  Door.StartSecond = now.second;
  // The monotonic clock at the start of that second, so that elapsed seconds turn over with the
  // clock's.
  const uint64_t clock = pc::ReadClockMs();
  const uint64_t intoSecond = now.hundredths * 10u;
  Door.StartClockMs = clock > intoSecond ? clock - intoSecond : 0;

  ReadDropFile();
  SetDoorLogNode(Door.NodeNumber);
  // No port will be opened (COM0:, speed 0, a local drop file): the run is a local call on the
  // terminal it was started on, even when that terminal is wired as the line.
  if (Door.LocalMode) pc::UseConsoleForLocalRun();

  // The BBS named the socket its caller is on: the port the door opens is that descriptor,
  // unless the sysop wired the port.
  if (!Door.LocalMode && Door.LineHandleGiven) pc::WireInheritedLine(Door.ComPort, Door.LineHandle);

  PortSetTable(Door.PortBaseSetting, Door.PortIrqSetting);
  PortHoldHook = WhileOutputHeld;
  // The line speaks the caller's character set from its opening on; for an automatic choice it
  // sends its probe then, ahead of the RIP query.
  if (!Door.LocalMode) pc::SetLineCharset(Door.ComPort, Door.CallerCharset);
  if (!Door.LocalMode) {
    if (Door.UseFossil)
      PortUseFossil();
    else
      PortUseInternal();
    PortOpen(Door.ComPort, Door.SkipFossilInit);
    PortSetSpeed(Door.LockedBaud != 0 ? Door.LockedBaud : Door.BaudRate);
    Door.PortOpened = true;
  }

  if (Door.UseFossil && !PortReady && !Door.LocalMode) {
    console::WriteLine();
    console::WriteLine("Fossil was not initialized properly! You should change to INTERNAL");
    console::WriteLine("communications routines.");
    console::Delay(1500);
  }
  LogDoorStart(NamesOfBoard());
  if (Door.NodeNumber == 0) Door.NodeNumber = 1;
  // Offered before the first wait: a door still waiting for the caller on its own listener, or
  // for the terminal's RIP answer, can be watched already.
  OfferLocalScreen();

  if (Door.ForceRip && Door.LocalMode) Door.GraphicsMode = kGraphicsRip;
  const bool checkRip = Door.GraphicsMode != kGraphicsRip;
  if (checkRip && DetectRip()) Door.GraphicsMode = kGraphicsRip;
  LogRipResult(checkRip);
  // The terminal has had the RIP check's wait to answer the character-set probe as well; no
  // answer by now is no answer, and the screen follows in what the line settles on.
  if (!Door.LocalMode) LogCharsetResult(pc::SettleLineCharset(Door.ComPort));

  Door.CurrentFore = 7;
  Door.CurrentBack = 0;
  if (Door.GraphicsMode == kGraphicsAnsi) {
    SetForeground(Door.StatusFore);
    SetBackground(Door.StatusBack);
  }
  Door.TimeAdjust = 0;

  Door.UserFirstName = UpperText(Door.UserFirstName);
  Door.UserLastName = UpperText(Door.UserLastName);
  // Only the sysop's /W keeps DOS's network release: a DOS box without a network idles the DOS
  // way.
  if (!Door.NetworkSwitch && Door.Multitasker == kMultitaskerDos5Network)
    Door.Multitasker = kMultitaskerDos5;

  ReportMultitasker();
}

namespace {

// The attributes reset, so that the caller's terminal is not left in the door's colours for
// what the BBS (or the caller's telnet) writes next.
constexpr std::string_view kColoursReset = "\x1B[0m";

}  // namespace

void KitExit() {
  const bool carrierGone = !Door.LocalMode && Door.PortOpened && !PortCarrier();
  if (!Door.LocalMode) {
    // Sent without the output path's carrier test: nothing here may end the program again.
    if (Door.PortOpened && !carrierGone)
      for (char c : kColoursReset)
        PortSendByte(static_cast<uint8_t>(c));
    if (Door.PortOpened) PortDrain();
    if (!Door.SkipFossilInit) PortClose(Door.ComPort);
    Door.PortOpened = false;
  }
  if (!DoorStartLogged()) LogUnreadStart(NamesOfBoard());
  pc::SetWatchEndLine(LogDoorEnd(carrierGone));
  if (console::LastMode() != Door.StartVideoMode) console::TextMode(Door.StartVideoMode);
  CursorShow();
  pc::ExitProc = Door.SavedExitProc;
}

}  // namespace korvex
