// Descriptors the machine takes over come back as they were found, per file: whichever holder
// comes and goes first, however many descriptors lead to one file, and across a stop.
#include "pc/host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "tests/pc/line_peer.h"

namespace {

// Takes descriptors over with HoldDescriptor and checks that ReleaseDescriptor leaves them as they
// were found. Two kinds of state are involved: the non-blocking flag belongs to an open file,
// which dup shares, and the terminal settings belong to the terminal, which separate opens share.
// The first holder saves the state and the last one puts it back. A stop gives everything back
// while it is still held, and the continue saves it afresh. The small helpers read the state from
// the kernel, so the tests compare what is really in force.
termios SettingsOf(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return t;
}

// Compared field by field, because a memcmp of the whole structure could also take in padding.
bool Same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True only when line editing, echo and signal keys are all off; one of them still on makes the
// terminal count as not raw.
bool Raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

bool NonBlocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

class HostFiles : public ::testing::Test {
 protected:
  // A test cut short by a failed assertion may still hold descriptors; they are let go before the
  // next one starts.
  void TearDown() override { pc::RestoreAllDescriptors(); }
};

TEST_F(HostFiles, OneOpenFileOnTwoDescriptorsIsBlockingAgainAtTheEnd) {
  // Standard input and output handed down as one socket: they share the non-blocking flag.
  FdPair p = MakeSocketPair();
  // dup gives a second number for the same open file, so setting O_NONBLOCK through one shows on
  // both. A second hold that saved its own view would record the flag as found and leave it on for
  // good.
  Fd other(dup(p.mine.get()));
  pc::HoldDescriptor(p.mine.get());
  pc::HoldDescriptor(other.get());  // already non-blocking through the first
  EXPECT_TRUE(NonBlocking(other.get()));
  pc::ReleaseDescriptor(p.mine.get(), false);
  EXPECT_TRUE(NonBlocking(other.get())) << "still held through the other descriptor";
  pc::ReleaseDescriptor(other.get(), false);
  EXPECT_FALSE(NonBlocking(p.mine.get()));
  EXPECT_FALSE(NonBlocking(other.get()));
}

TEST_F(HostFiles, ADescriptorFoundNonBlockingStaysSo) {
  FdPair p = MakeSocketPair();
  // The flag is set before the hold, so a release that simply cleared it would fail here.
  fcntl(p.mine.get(), F_SETFL, fcntl(p.mine.get(), F_GETFL) | O_NONBLOCK);
  pc::HoldDescriptor(p.mine.get());
  pc::ReleaseDescriptor(p.mine.get(), false);
  EXPECT_TRUE(NonBlocking(p.mine.get()));
}

TEST_F(HostFiles, ATerminalReachedTwiceIsSavedByTheFirstAndPutBackByTheLast) {
  // The console and a line on one pty, opened apart: two open files, one terminal.
  PtyPair pty = MakePty();
  // Each open has its own non-blocking flag, yet both see one set of terminal settings. The flags
  // therefore have to be put back one by one and the settings once.
  Fd a(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY));
  Fd b(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY));
  const termios found = SettingsOf(a.get());
  // A terminal that was raw from the start would let the later checks pass without anything having
  // been changed.
  ASSERT_FALSE(Raw(found));
  EXPECT_EQ(pc::IdentifyDescriptor(a.get()), pc::IdentifyPath(pty.slavePath));
  pc::HoldDescriptor(a.get());
  EXPECT_TRUE(Raw(SettingsOf(a.get())));
  pc::HoldDescriptor(b.get());
  pc::ReleaseDescriptor(a.get(), false);
  EXPECT_TRUE(Raw(SettingsOf(b.get()))) << "the second holder still has it";
  EXPECT_TRUE(NonBlocking(b.get()));
  pc::ReleaseDescriptor(b.get(), false);
  EXPECT_TRUE(Same(SettingsOf(a.get()), found));
  EXPECT_FALSE(NonBlocking(a.get()));
  EXPECT_FALSE(NonBlocking(b.get()));
}

TEST_F(HostFiles, AStopGivesEverythingBackAndTheContinueTakesItAgain) {
  PtyPair pty = MakePty();
  Fd t(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY));
  const termios found = SettingsOf(t.get());
  pc::HoldDescriptor(t.get());
  // The hold itself stays in place; only its effects are undone until the descriptors are taken
  // back.
  pc::GiveBackDescriptors();
  EXPECT_TRUE(Same(SettingsOf(t.get()), found));
  EXPECT_FALSE(NonBlocking(t.get()));
  // The sysop changes the terminal while the program is stopped; that is what it gets back.
  termios changed = found;
  // ECHOK is not among the bits that Raw looks at, so it can mark the changed settings without
  // disturbing those checks.
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHOK);
  tcsetattr(t.get(), TCSANOW, &changed);
  // Saves the settings anew before going raw, so the release below restores `changed` and not the
  // older `found`.
  pc::TakeBackDescriptors();
  EXPECT_TRUE(Raw(SettingsOf(t.get())));
  EXPECT_TRUE(NonBlocking(t.get()));
  pc::ReleaseDescriptor(t.get(), false);
  EXPECT_TRUE(Same(SettingsOf(t.get()), changed));
}

TEST_F(HostFiles, ASerialDeviceClosedKeepsHupclOff) {
  PtyPair pty = MakePty();
  Fd t(open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY));
  termios found = SettingsOf(t.get());
  // Switched on first so that its absence later is the work of the code under test. With HUPCL
  // set, the last close of a terminal drops the modem lines and so hangs up.
  found.c_cflag |= HUPCL;
  tcsetattr(t.get(), TCSANOW, &found);
  termios line = pc::RawSettings(found);
  line.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  // The settings passed here are used in place of the default raw ones.
  pc::HoldDescriptor(t.get(), &line);
  EXPECT_EQ(SettingsOf(t.get()).c_cflag & HUPCL, 0u);
  // With both flags true the release restores the settings found, as c_lflag shows, but leaves
  // HUPCL off.
  pc::ReleaseDescriptor(t.get(), true, true);
  const termios after = SettingsOf(t.get());
  EXPECT_EQ(after.c_cflag & HUPCL, 0u);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
}

TEST_F(HostFiles, RawModeIsRawAndKeepsTheSpeed) {
  // Built by hand with the bits that raw mode must clear all set; no terminal is needed.
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  t.c_cflag = CS8 | CREAD;
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  const termios raw = pc::RawSettings(t);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | IXANY | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // One byte is enough to end a read and no timer runs.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B2400));
}

TEST_F(HostFiles, FilesAreTheSameWhateverDescriptorLeadsToThem) {
  FdPair p = MakeSocketPair();
  Fd copy(dup(p.mine.get()));
  EXPECT_EQ(pc::IdentifyDescriptor(p.mine.get()), pc::IdentifyDescriptor(copy.get()));
  EXPECT_FALSE(pc::IdentifyDescriptor(p.mine.get()) == pc::IdentifyDescriptor(p.theirs.get()));
  // A descriptor that is not open equals nothing, not even itself, so two failed look-ups are
  // never taken for one file.
  EXPECT_FALSE(pc::IdentifyDescriptor(-1) == pc::IdentifyDescriptor(-1));
}

}  // namespace
