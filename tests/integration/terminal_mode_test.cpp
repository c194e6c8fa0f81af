// The report a terminal test gives when a program did not put the terminal back: the flags and
// control characters that differ, read from what stty itself prints for a real pty.
#include "tests/support/terminal_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/pc/line_peer.h"

namespace {

// `stty ARGS -F device` (with -g: its output without the line end).
std::string Stty(const std::string& device, const std::string& args) {
  std::string out;
  if (FILE* p = popen(("stty " + args + " -F " + device + " 2>&1").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST(TerminalMode, AChangeIsToldFlagByFlag) {
  const PtyPair pty = MakePty();
  Stty(pty.slavePath, "sane");
  const std::string sane = Stty(pty.slavePath, "-g");
  struct Case {
    const char* change;
    const char* told;
  };
  const Case cases[] = {
      {"-echo", "lflag -echo"},
      {"-icanon min 0", "lflag -icanon; cc VMIN 1 -> 0"},
      {"-icrnl -opost", "iflag -icrnl; oflag -opost"},
      {"ixoff -ixon tostop", "iflag -ixon +ixoff; lflag +tostop"},
      {"intr ^X", "cc VINTR 3 -> 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Stty(pty.slavePath, c.change);
    const std::string changed = Stty(pty.slavePath, "-g");
    EXPECT_EQ(DescribeModeChange(sane, changed), c.told);
    EXPECT_EQ(DescribeModeChange(changed, changed), "");
    Stty(pty.slavePath, sane);
  }
  EXPECT_EQ(DescribeModeChange(sane, ""), "not comparable: \"" + sane + "\" and \"\"");
}

}  // namespace
