/*
 * Checks the readers of the two binary PCBOARD.SYS layouts, the PCBoard 12 one and the one shared
 * by 14 and 15. Both samples are 128-byte records with fields at fixed offsets, so a test
 * overwrites bytes in place, writes the record to disk, runs the reader and checks the Door
 * record. The older layout keeps its times as Microsoft Binary Format singles, which Mbf builds
 * and MbfToNumber reads back. A completed read gives -1, a file that cannot be opened 0, and a
 * record that is too short the DOS read error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "tests/kit/dropfiles/drop_fixture.h"

using namespace korvex;

namespace {

// The Microsoft Binary Format single of a whole number (what PCBoard 12 writes its times in).
std::string Mbf(double v) {
  // Zero needs its own case: the format marks it by an exponent byte of 0, but the code below
  // would write 128 there, which reads back as 0.5.
  if (v == 0) return std::string(4, '\0');
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);
  // frexp gives a fraction from 0.5 up to 1, so bit 23 of the scaled mantissa is always set. The
  // format leaves that bit out and keeps the sign in its place. For 60 the fraction is 0.9375 and
  // the exponent 6, which gives the bytes 00 00 70 86.
  const auto mantissa = static_cast<uint32_t>(m * (1 << 24));
  std::string b(4, '\0');
  b[0] = static_cast<char>(mantissa & 0xFF);
  b[1] = static_cast<char>((mantissa >> 8) & 0xFF);
  b[2] = static_cast<char>(((mantissa >> 16) & 0x7F) | (v < 0 ? 0x80 : 0));
  b[3] = static_cast<char>(e + 128);
  return b;
}

std::string Patched(std::string record, size_t offset, std::string_view bytes) {
  // The record is a copy, so the caller's sample stays as it was. As many bytes are taken out as
  // put in, which keeps every later offset valid as long as the patch ends inside the record.
  record.replace(offset, bytes.size(), bytes);
  return record;
}

// The fraction is cut towards zero, so -2.75 becomes -2 and 0.5 becomes 0. An exponent byte of 0
// means zero whatever the mantissa holds.
TEST(MbfNumbers, WholePartOfTheSingle) {
  const struct {
    uint8_t bytes[4];
    double value;
  } cases[] = {
      {{0x00, 0x00, 0x70, 0x86}, 60},    {{0x00, 0x00, 0x00, 0x81}, 1},
      {{0x00, 0x00, 0x80, 0x81}, -1},    {{0x00, 0x00, 0x00, 0x80}, 0},  // 0.5 truncated
      {{0x00, 0x00, 0xB0, 0x82}, -2},                                    // -2.75
      {{0x12, 0x34, 0x56, 0x00}, 0},                                     // exponent 0 is 0
      {{0x00, 0x00, 0x10, 0x90}, 36864},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MbfToNumber(c.bytes), c.value) << c.value;
  const std::string bytes = Mbf(70920);
  // 70920 is more than 16 bits can hold, so the result must be wider than that.
  EXPECT_EQ(MbfToNumber(reinterpret_cast<const uint8_t*>(bytes.data())), 70920);
}

class Pcb12 : public DropFileTest {
 protected:
  std::string sample = ReadFixture("pcb12/PCBOARD.SYS");

  std::string WithTimes(double a, double c, double b) {
    // The arguments stand in record order, a, c, b, at four bytes each. That is not the order in
    // which the sum uses them: the seconds left are c - (b - a).
    return Patched(Patched(Patched(sample, 72, Mbf(a)), 76, Mbf(c)), 80, Mbf(b));
  }
};

TEST_F(Pcb12, ReadsTheSample) {
  ASSERT_EQ(sample.size(), 128u);
  WriteFile("pcboard.sys", sample);
  // Planted to tell the fields apart: the port and node must survive the read, while the security
  // level and local flag must be overwritten.
  Door.ComPort = 3;
  Door.NodeNumber = 4;
  Door.SecurityLevel = 77;
  Door.LocalMode = true;
  ASSERT_EQ(ReadAs(kBbsPcb12), -1);
  EXPECT_TRUE(ScreenLines().empty());
  EXPECT_EQ(Door.UserFirstName, "JOHN");
  EXPECT_EQ(Door.UserLastName, "QPUBLIC");
  EXPECT_EQ(Door.BaudRate, 2400);
  EXPECT_FALSE(Door.LocalMode);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
  EXPECT_EQ(Door.TimeLeft, 55);  // 3600 allowed, 300 used
  EXPECT_EQ(Door.SecurityLevel, 0);
  EXPECT_EQ(Door.ComPort, 3);  // left alone
  EXPECT_EQ(Door.NodeNumber, 4);
}

// Two characters stand for the speed, and a pair outside the table, such as "38", falls back to
// 300. A capital L in front makes the call local, still at 300; a small l does not.
TEST_F(Pcb12, SpeedTable) {
  const struct {
    const char* chars;
    int32_t baud;
    bool local;
  } cases[] = {
      {"19", 19200, false}, {"14", 300, false},  {"96", 9600, false}, {"12", 1200, false},
      {"24", 2400, false},  {"48", 4800, false}, {"38", 300, false},  {"L1", 300, true},
      {"Lo", 300, true},    {"l ", 300, false},  {"  ", 300, false},
  };
  for (const auto& c : cases) {
    WriteFile("PCBOARD.SYS", Patched(sample, 10, c.chars));
    ASSERT_EQ(ReadAs(kBbsPcb12), -1);
    EXPECT_EQ(Door.BaudRate, c.baud) << c.chars;
    EXPECT_EQ(Door.LocalMode, c.local) << c.chars;
  }
}

TEST_F(Pcb12, NameFieldSplitsAtSpacesAndNuls) {
  const struct {
    std::string field;
    const char* first;
    const char* last;
  } cases[] = {
      {"john q public", "JOHN", "QPUBLIC"},
      {" JOHN", "", "JOHN"},
      {std::string("ANN\0LEE\0\0\0", 10), "ANN", "LEE"},
      {std::string(25, 'z'), "ZZZZZZZZZZZZZZZZZZZZZZZZZ", ""},
  };
  for (const auto& c : cases) {
    std::string field = c.field;
    // Padding to the full 25 bytes wipes out the rest of the sample's own name, which a shorter
    // patch would leave behind.
    field.resize(25, ' ');
    WriteFile("PCBOARD.SYS", Patched(sample, 14, field));
    ASSERT_EQ(ReadAs(kBbsPcb12), -1);
    EXPECT_EQ(Door.UserFirstName, c.first);
    EXPECT_EQ(Door.UserLastName, c.last);
  }
}

TEST_F(Pcb12, GraphicsFlag) {
  WriteFile("PCBOARD.SYS", Patched(sample, 57, "0"));
  ASSERT_EQ(ReadAs(kBbsPcb12), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
  // "-" still gives ANSI; of the two characters tried here, only "0" turns it off.
  WriteFile("PCBOARD.SYS", Patched(sample, 57, "-"));
  ASSERT_EQ(ReadAs(kBbsPcb12), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
}

// The result is rounded to whole minutes and held between 0 and 255. 30 seconds is 0.5 and gives
// 1, where rounding halves to even would give 0.
TEST_F(Pcb12, MinutesLeftFromTheThreeTimes) {
  const struct {
    double a, c, b;
    int16_t minutes;
  } cases[] = {
      {100, 900, 400, 10},  // 900 - (400 - 100) = 600 seconds
      {0, 90, 0, 2},        // a half rounds away from zero
      {0, 89, 0, 1},       {0, 29, 0, 0},     {0, 30, 0, 1},   {0, 60000, 0, 255},  // held at 255
      {0, 0, 300, 0},  // five minutes past the limit: none left, not 251
      {0, 0, 90, 0},       {0, 1e30, 0, 255}, {0, 0, 1e30, 0},
  };
  for (const auto& c : cases) {
    const std::string record = WithTimes(c.a, c.c, c.b);
    PcbRecord bytes{};
    std::memcpy(bytes.data(), record.data(), bytes.size());
    // Each case is checked twice, on the bare record and through the whole file read, so both ways
    // must agree.
    EXPECT_EQ(PcbMinutesLeft(bytes), c.minutes) << c.a << " " << c.c << " " << c.b;
    WriteFile("PCBOARD.SYS", record);
    ASSERT_EQ(ReadAs(kBbsPcb12), -1);
    EXPECT_EQ(Door.TimeLeft, c.minutes);
  }
}

TEST_F(Pcb12, AShortRecordIsARunTimeError) {
  WriteFile("PCBOARD.SYS", sample.substr(0, 100));
  EXPECT_EQ(ReadAs(kBbsPcb12), pc::kDosReadPastEnd);
  EXPECT_TRUE(delays.empty());
}

TEST_F(Pcb12, AReadOnlyFileCountsAsMissing) {
  WriteFile("PCBOARD.SYS", sample);
  // Without write permission the open fails, although the file exists and could be read.
  ASSERT_EQ(chmod("PCBOARD.SYS", 0444), 0);
  EXPECT_EQ(ReadAs(kBbsPcb12), 0);
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{"ERROR: Can't read system file PCBOARD.SYS"});
}

class PcbSys : public DropFileTest {
 protected:
  std::string sample = ReadFixture("pcb15/PCBOARD.SYS");
};

// Types 14 and 15 must give the same fields from one record, as the sample does not set the RIP
// flag.
TEST_F(PcbSys, ReadsTheSampleAsEitherLayoutVersion) {
  ASSERT_EQ(sample.size(), 128u);
  for (uint8_t type : {kBbsPcb14, kBbsPcb15}) {
    WriteFile("PCBOARD.SYS", sample);
    Door.NodeNumber = 4;
    ASSERT_EQ(ReadAs(type), -1);
    EXPECT_TRUE(ScreenLines().empty());
    EXPECT_EQ(Door.UserFirstName, "ERIK");
    EXPECT_EQ(Door.UserLastName, "VANTERPOOL");
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);
    EXPECT_EQ(Door.TimeLeft, 67);
    EXPECT_EQ(Door.SecurityLevel, 50);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.NodeNumber, 4);
  }
}

// Only the bit of value 2 counts: 0xFD has every other bit set and still gives plain text. For
// type 15 that bit overrides the ANSI setting which type 14 takes from the same record.
TEST_F(PcbSys, TheRipFlagCountsForPcBoard15Only) {
  WriteFile("PCBOARD.SYS", Patched(sample, 127, "\x02"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsRip);
  ASSERT_EQ(ReadAs(kBbsPcb14), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAnsi);

  WriteFile("PCBOARD.SYS", Patched(Patched(sample, 127, "\xFD"), 11, "N"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.GraphicsMode, kGraphicsAscii);
}

TEST_F(PcbSys, GraphicsCharacter) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"Y", 3}, {"N", 1}, {"7", 1}, {"y", 1}, {"X", 1}};
  for (const auto& [ch, mode] : cases) {
    WriteFile("PCBOARD.SYS", Patched(sample, 11, ch));
    ASSERT_EQ(ReadAs(kBbsPcb15), -1);
    EXPECT_EQ(Door.GraphicsMode, mode) << ch;
  }
}

// The match is on "Local" exactly. It clears the port and speed although the record still holds 2
// and 38400; "LOCAL" leaves them alone.
TEST_F(PcbSys, ALocalConnectionHasNoPortAndNoSpeed) {
  WriteFile("PCBOARD.SYS", Patched(sample, 18, "Local"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.BaudRate, 0);
  EXPECT_EQ(Door.ComPort, 0);
  EXPECT_TRUE(Door.LocalMode);

  WriteFile("PCBOARD.SYS", Patched(sample, 18, "LOCAL"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.BaudRate, 38400);
}

// Spaces at either end of the five characters are ignored, but a NUL or a space between digits
// makes the number 0. A speed of 0 makes the call local and clears the port too, though the record
// says 2.
TEST_F(PcbSys, SpeedText) {
  const struct {
    std::string text;
    int32_t baud;
    uint8_t port;
    bool local;
  } cases[] = {
      {"2400 ", 2400, 2, false}, {" 2400", 2400, 2, false},
      {"  300", 300, 2, false},  {std::string("24\0\0\0", 5), 0, 0, true},
      {"     ", 0, 0, true},     {"24 00", 0, 0, true},
  };
  for (const auto& c : cases) {
    WriteFile("PCBOARD.SYS", Patched(sample, 13, c.text));
    ASSERT_EQ(ReadAs(kBbsPcb15), -1);
    EXPECT_EQ(Door.BaudRate, c.baud) << c.text;
    EXPECT_EQ(Door.ComPort, c.port) << c.text;
    EXPECT_EQ(Door.LocalMode, c.local) << c.text;
  }
}

TEST_F(PcbSys, PortCharacter) {
  const std::pair<const char*, uint8_t> cases[] = {{"1", 1}, {"0", 0}, {"A", 0}, {" ", 0}};
  for (const auto& [ch, port] : cases) {
    WriteFile("PCBOARD.SYS", Patched(sample, 125, ch));
    ASSERT_EQ(ReadAs(kBbsPcb15), -1);
    EXPECT_EQ(Door.ComPort, port) << ch;
    EXPECT_EQ(Door.LocalMode, port == 0) << ch;
  }
}

// The last name is what follows the first space of the full name, trimmed at both ends, with its
// inner spaces kept. Trimming stops at one character, so an all-blank part comes out as " ". A
// full name without a space is taken whole, and one whose only space is its last character leaves
// nothing, hence "".
TEST_F(PcbSys, NamePartsAreTrimmedToAtLeastOneCharacter) {
  const struct {
    std::string first;
    std::string full;
    std::string firstName;
    std::string lastName;
  } cases[] = {
      {"erik", "erik vanterpool", "ERIK", "VANTERPOOL"},
      {"  ERIK", "ERIK  VAN DER POOL", "ERIK", "VAN DER POOL"},
      {"", "JOHN", " ", " "},
      {"ERIK", "ERIKVANTERPOOLXXXXXXXXXXX", "ERIK", "ERIKVANTERPOOLXXXXXXXXXXX"},
      {std::string("\0\0ANN\0", 6), std::string("ANN LEE\0\0", 9), "ANN", "LEE"},
      {"ERIK", std::string(24, 'E') + " ", "ERIK", ""},
  };
  for (const auto& c : cases) {
    std::string first = c.first;
    first.resize(15, ' ');
    std::string full = c.full;
    full.resize(25, ' ');
    WriteFile("PCBOARD.SYS", Patched(Patched(sample, 25, first), 84, full));
    ASSERT_EQ(ReadAs(kBbsPcb15), -1);
    EXPECT_EQ(Door.UserFirstName.str(), c.firstName) << c.full;
    EXPECT_EQ(Door.UserLastName.str(), c.lastName) << c.full;
  }
}

TEST_F(PcbSys, MinutesAreSigned16Bits) {
  Door.MaxTime = 999;
  WriteFile("PCBOARD.SYS", Patched(sample, 109, "\xFF\xFF"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.TimeLeft, -1);  // past the limit: the cap leaves it

  // Low byte first, E8 03 is 1000, which the cap brings down to 999.
  WriteFile("PCBOARD.SYS", Patched(sample, 109, "\xE8\x03"));
  ASSERT_EQ(ReadAs(kBbsPcb15), -1);
  EXPECT_EQ(Door.TimeLeft, 999);
}

TEST_F(PcbSys, AShortRecordIsARunTimeError) {
  // One byte short is enough to fail; the missing byte is the one that holds the RIP flag.
  WriteFile("PCBOARD.SYS", sample.substr(0, 127));
  EXPECT_EQ(ReadAs(kBbsPcb15), pc::kDosReadPastEnd);
}

TEST_F(PcbSys, AReadOnlyFileCountsAsMissing) {
  WriteFile("PCBOARD.SYS", sample);
  ASSERT_EQ(chmod("PCBOARD.SYS", 0444), 0);
  EXPECT_EQ(ReadAs(kBbsPcb14), 0);
  EXPECT_EQ(ScreenLines(),
            std::vector<std::string>{"ERROR: ... Unable to open pcboard.sys file..."});
}

}  // namespace
