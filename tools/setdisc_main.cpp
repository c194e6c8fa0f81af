#include <string>

#include "door/disc_file.h"
#include "kit/korvex.h"
#include "pc/host/log.h"
#include "pc/machine/dos.h"
#include "pc/machine/dos_files.h"
#include "tools/tools.h"

namespace {

constexpr size_t kTitleCapacity = 60;

// The new tavo.bbs; the old one stays as it is until the answer is in.
pc::ReplacementFile newDiscFile;
pc::ExitProcedure savedExitProc = nullptr;

// Runs at every end: an interrupted run leaves the old title where it was.
void DiscardUnfinishedFile() {
  newDiscFile.Abandon();
  pc::ExitProc = savedExitProc;
}

void Check(int error, const char* what) {
  if (error != pc::kDosOk) pc::RunError(error, std::string(what) + " " + kDiscFileName);
}

void DrawPromptBox() {
  const std::string edge(71, '\xCD');
  korvex::console::GotoXY(4, 2);
  korvex::console::Write("\xC9" + edge + "\xBB");
  korvex::console::GotoXY(4, 3);
  korvex::console::Write("\xBA" + std::string(71, ' ') + "\xBA");
  korvex::console::GotoXY(4, 4);
  korvex::console::Write("\xC8" + edge + "\xBC");
}

// What the file holds for an answer: "-NONE-" for no title, else the title and a line end.
std::string DiscFileContents(const std::string& answer) {
  if (answer.empty() || answer == "0" || answer == " ") return "-NONE-";
  return answer + "\r\n";
}

}  // namespace

void SetDiscMain() {
  korvex::console::ClrScr();
  korvex::console::TextBackground(1);
  korvex::console::TextColor(14);

  // Fail before the prompt when tavo.bbs cannot be written, so the sysop does not type a title
  // for nothing.
  savedExitProc = pc::ExitProc;
  pc::ExitProc = DiscardUnfinishedFile;
  const int begun = newDiscFile.Begin(kDiscFileName);
  if (newDiscFile.Busy()) {
    // Not a fault of the file: another sysop is giving it a title right now.
    pc::TellSysop(std::string("Another setdisc is running: ") + kDiscFileName + " is left to it.");
    pc::Halt(begun);
  }
  Check(begun, "cannot create");

  korvex::console::ClrScr();
  korvex::console::ClrScr();
  korvex::console::TextColor(10);
  korvex::console::TextBackground(1);
  korvex::console::WriteLine();
  DrawPromptBox();
  korvex::console::GotoXY(7, 3);
  korvex::console::TextColor(14);
  korvex::console::Write("Discora Today: ");
  korvex::console::GotoXY(32, 3);
  korvex::console::TextColor(2);
  std::string typed;
  // No line at all (setdisc </dev/null, or a producer in a pipe that failed) is no answer: the
  // old title stays. An empty line, Enter alone, is the answer "no disc".
  if (!korvex::console::ReadLineUnlessEnded(typed))
    pc::RunError(pc::kDosReadPastEnd, "no title: the input ended before a line; " +
                                          std::string(kDiscFileName) + " left as it was");
  const std::string answer = typed.substr(0, kTitleCapacity);

  const std::string contents = DiscFileContents(answer);
  Check(newDiscFile.Write(contents.data(), contents.size()), "cannot write");
  korvex::console::ClrScr();
  Check(newDiscFile.Commit(), "cannot write");
  korvex::console::ClrScr();
  pc::Halt(0);
}
