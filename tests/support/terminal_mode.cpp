/*
 * Turns two hex mode strings into a readable list of differences. Each string is split into
 * numbers, the first four numbers are compared as flag words against the tables here, and the rest
 * are compared one by one as control characters. The pieces are gathered in one string, joined by
 * "; ". Input that cannot be split, or two modes of different length, gives a note quoting both
 * strings instead.
 */
#include "tests/support/terminal_mode.h"

#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A row matches when the bits under its mask equal its value. For a single flag the two are the
// same; for a value of a multi-bit field the mask covers the whole field, so that CS7 is not taken
// for part of CS8.
struct Flag {
  tcflag_t mask;  // the bits of the field this flag or value occupies
  tcflag_t value;
  const char* name;
};

// One row per flag; multi-bit fields (character size, delays) as one row per value.
const Flag kInput[] = {
    {IGNBRK, IGNBRK, "ignbrk"}, {BRKINT, BRKINT, "brkint"},    {IGNPAR, IGNPAR, "ignpar"},
    {PARMRK, PARMRK, "parmrk"}, {INPCK, INPCK, "inpck"},       {ISTRIP, ISTRIP, "istrip"},
    {INLCR, INLCR, "inlcr"},    {IGNCR, IGNCR, "igncr"},       {ICRNL, ICRNL, "icrnl"},
    {IUCLC, IUCLC, "iuclc"},    {IXON, IXON, "ixon"},          {IXANY, IXANY, "ixany"},
    {IXOFF, IXOFF, "ixoff"},    {IMAXBEL, IMAXBEL, "imaxbel"}, {IUTF8, IUTF8, "iutf8"},
};
const Flag kOutput[] = {
    {OPOST, OPOST, "opost"}, {OLCUC, OLCUC, "olcuc"}, {ONLCR, ONLCR, "onlcr"},
    {OCRNL, OCRNL, "ocrnl"}, {ONOCR, ONOCR, "onocr"}, {ONLRET, ONLRET, "onlret"},
    {OFILL, OFILL, "ofill"}, {OFDEL, OFDEL, "ofdel"}, {NLDLY, NL1, "nl1"},
    {CRDLY, CR1, "cr1"},     {CRDLY, CR2, "cr2"},     {CRDLY, CR3, "cr3"},
    {TABDLY, TAB1, "tab1"},  {TABDLY, TAB2, "tab2"},  {TABDLY, TAB3, "tab3"},
    {BSDLY, BS1, "bs1"},     {VTDLY, VT1, "vt1"},     {FFDLY, FF1, "ff1"},
};
const Flag kControl[] = {
    {CSIZE, CS5, "cs5"},        {CSIZE, CS6, "cs6"},        {CSIZE, CS7, "cs7"},
    {CSIZE, CS8, "cs8"},        {CSTOPB, CSTOPB, "cstopb"}, {CREAD, CREAD, "cread"},
    {PARENB, PARENB, "parenb"}, {PARODD, PARODD, "parodd"}, {HUPCL, HUPCL, "hupcl"},
    {CLOCAL, CLOCAL, "clocal"}, {CMSPAR, CMSPAR, "cmspar"}, {CRTSCTS, CRTSCTS, "crtscts"},
};
const Flag kLocal[] = {
    {ISIG, ISIG, "isig"},          {ICANON, ICANON, "icanon"}, {ECHO, ECHO, "echo"},
    {ECHOE, ECHOE, "echoe"},       {ECHOK, ECHOK, "echok"},    {ECHONL, ECHONL, "echonl"},
    {NOFLSH, NOFLSH, "noflsh"},    {TOSTOP, TOSTOP, "tostop"}, {ECHOCTL, ECHOCTL, "echoctl"},
    {ECHOPRT, ECHOPRT, "echoprt"}, {ECHOKE, ECHOKE, "echoke"}, {FLUSHO, FLUSHO, "flusho"},
    {PENDIN, PENDIN, "pendin"},    {IEXTEN, IEXTEN, "iexten"}, {EXTPROC, EXTPROC, "extproc"},
};

// The order matters: the position here is the index into c_cc, so VMIN at index 6 is the eleventh
// number of a mode.
const char* const kCharNames[] = {"VINTR",    "VQUIT",    "VERASE",  "VKILL",  "VEOF",  "VTIME",
                                  "VMIN",     "VSWTC",    "VSTART",  "VSTOP",  "VSUSP", "VEOL",
                                  "VREPRINT", "VDISCARD", "VWERASE", "VLNEXT", "VEOL2"};

// The fields of a mode, or nothing when it is not four flag words and some control characters.
bool Parse(const std::string& mode, std::vector<unsigned long>& fields) {
  fields.clear();
  size_t start = 0;
  // The bound includes the end of the text so that an empty text or a trailing colon yields an
  // empty word, which is refused below.
  while (start <= mode.size()) {
    size_t end = mode.find(':', start);
    if (end == std::string::npos) end = mode.size();
    if (end == start) return false;
    char* stop = nullptr;
    const std::string word = mode.substr(start, end - start);
    fields.push_back(std::strtoul(word.c_str(), &stop, 16));
    // strtoul stops at the first character that is not hex; anything left over means the word is
    // not a number.
    if (*stop != '\0') return false;
    start = end + 1;
  }
  return fields.size() > 4;
}

// Appends the differences of one flag word to out, or nothing when there are none. A character
// size going from 7 to 8 bits matches the cs7 row before and the cs8 row after, and so gives
// "cflag -cs7 +cs8".
void Compare(const char* field, const Flag* flags, size_t count, tcflag_t before, tcflag_t after,
             std::string& out) {
  std::string changes;
  tcflag_t known = 0;
  for (size_t i = 0; i < count; ++i) {
    const Flag& f = flags[i];
    known |= f.mask;
    const bool was = (before & f.mask) == f.value;
    const bool is = (after & f.mask) == f.value;
    // A zero value of a multi-bit field is the absence of the others.
    if (f.value == 0 || was == is) continue;
    changes += std::string(" ") + (is ? "+" : "-") + f.name;
  }
  // Changed bits that no row's mask covers, such as the line speed in cflag, are still reported,
  // as hex, so that no difference goes unsaid.
  const tcflag_t other = (before ^ after) & ~known;
  if (other != 0) {
    char hex[64];
    std::snprintf(hex, sizeof hex, " other bits %#lx -> %#lx",
                  static_cast<unsigned long>(before & ~known),
                  static_cast<unsigned long>(after & ~known));
    changes += hex;
  }
  if (changes.empty()) return;
  if (!out.empty()) out += ";";
  // The separating space is added only after an earlier piece, whose ";" has just been put in.
  out += std::string(out.empty() ? "" : " ") + field + changes;
}

}  // namespace

std::string DescribeModeChange(const std::string& before, const std::string& after) {
  if (before == after) return "";
  std::vector<unsigned long> b, a;
  // The lengths must agree, because the loops below index both lists by the size of one.
  if (!Parse(before, b) || !Parse(after, a) || a.size() != b.size())
    return "not comparable: \"" + before + "\" and \"" + after + "\"";
  std::string out;
  const auto t = [](unsigned long v) { return static_cast<tcflag_t>(v); };
  Compare("iflag", kInput, std::size(kInput), t(b[0]), t(a[0]), out);
  Compare("oflag", kOutput, std::size(kOutput), t(b[1]), t(a[1]), out);
  Compare("cflag", kControl, std::size(kControl), t(b[2]), t(a[2]), out);
  Compare("lflag", kLocal, std::size(kLocal), t(b[3]), t(a[3]), out);
  // The numbers after the four flag words are the control characters, printed in decimal; an index
  // past the name table falls back to its c_cc position.
  for (size_t i = 4; i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const size_t index = i - 4;
    const std::string name =
        index < std::size(kCharNames) ? kCharNames[index] : "c_cc[" + std::to_string(index) + "]";
    if (!out.empty()) out += "; ";
    out += "cc " + name + " " + std::to_string(b[i]) + " -> " + std::to_string(a[i]);
  }
  return out;
}
