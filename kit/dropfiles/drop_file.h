// The drop file: who the caller is and how the line is reached, read from the file the BBS wrote
// before it started the door, in the layout that BbsType names (or asked at the local keyboard
// for a local run).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dropfiles/formats.h"  // the formats and their readers
#include "kit/reading/reading_rules.h"

namespace korvex {

// Runs the reader of BbsType (kit/dropfiles/formats.h), then the steps every reader shares:
// upper-case names, node 0 raised to 1, AnsiEnabled from GraphicsMode, TimeLeft capped at
// MaxTime. Board types without a format (2, and anything above 15) read no file.
void ReadDropFile();

// The drop file BbsType reads, as the host path it is found under (the /P switch upper-cases the
// directory), for the log; "none" for the local logon and the board types without a reader.
std::string DropFileOfBoard();

// The fatal stop of the drop-file step: two beeps, "ERROR: " and the message, two beeps, two
// seconds, exit code 0.
[[noreturn]] void DropFileError(std::string_view message);

// --- What the readers share ---------------------------------------------------------------

// DropFilePath and the format's fixed name, joined as they are (the /P switch ends the path with
// a backslash), or the file /D named, whose name wins; at most 255 characters.
std::string DropFileName(std::string_view fixedName);

// Writes the progress line on the local screen (none when it is empty), opens DropFilePath +
// fixedName as text or stops with the message, reads lines 1 to lastLine and closes the file: a
// reader reads only as far as its last line. Element n of the result is line n (element 0 is
// empty); lines past the end of the file are empty.
std::vector<std::string> ReadDropLines(std::string_view progress, std::string_view fixedName,
                                       std::string_view message, int lastLine);

// A port line written as "COMn": the number rule on its fourth character. Some boards write
// the bare port number instead, so a line too short to have a fourth character is read whole
// ("1" is port 1, an empty line port 0).
int32_t ComLinePort(const std::string& line);

// Stores a split name into the caller's name fields (each cut to its capacity).
void SetUserName(const NameParts& name);

// --- PCBoard record helpers -----------------------------------------------------------------

constexpr size_t kPcbRecordSize = 128;
using PcbRecord = std::array<uint8_t, kPcbRecordSize>;

// The whole part (truncated toward zero) of a Microsoft Binary Format single: b3 is the
// exponent (0 means 0), bit 7 of b2 the sign, and the value is the 24-bit mantissa with its top
// bit set times 2 to the power b3 - 152.
double MbfToNumber(const uint8_t bytes[4]);

// The PCBoard 12 minutes left from the three times of the record, 0 to 255.
int PcbMinutesLeft(const PcbRecord& record);

}  // namespace korvex
