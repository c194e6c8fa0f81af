#include "door/disc_screen.h"

#include <string>

namespace {

// The frame's three block characters and the bullet, code page 437.
constexpr char kFullBlock = '\xDB';
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr char kBullet = '\xFE';

std::string Spaces(int n) {
  return std::string(n, ' ');
}

// 7 blanks, a full block, 63 of `inside`, a full block, 8 blanks: one frame row of 80 cells.
std::string FrameRow(char inside) {
  return Spaces(7) + kFullBlock + std::string(63, inside) + kFullBlock + Spaces(8);
}

std::string LeftEdge(int blanksAfter) {
  return Spaces(7) + kFullBlock + Spaces(blanksAfter);
}

// Writes pieces alternating green capitals and light green rest: {"  Y", "ou "} and so on.
void TwoToneWords(const ScreenWriter& w, std::initializer_list<const char*> pieces) {
  bool capital = true;
  for (const char* piece : pieces) {
    w.SetForeground(capital ? 2 : 10);
    w.WriteText(piece);
    capital = !capital;
  }
}

}  // namespace

void ShowDiscTitle(const ScreenWriter& w, DiscFile& file) {
  w.SetForeground(14);
  uint8_t byte = 0;
  while (NextTitleByte(file, byte))
    w.WriteChar(byte);
}

void DrawDiscScreen(const ScreenWriter& w, std::string_view bbsName, DiscFile& file) {
  const std::string sideRow = FrameRow(' ');

  w.SetForeground(10);
  w.SetBackground(1);
  for (int i = 0; i < 3; ++i)
    w.WriteText(Spaces(80));
  w.WriteText(FrameRow(kUpperHalf));

  // Row 5: the banner between the frame's edges.
  w.WriteText(LeftEdge(2));
  w.SetForeground(13);
  w.WriteText("V A R N E K   ");
  w.SetForeground(11);
  w.WriteText("D I S C O R A" + Spaces(20));
  w.SetForeground(4);
  w.WriteText(" ?   ");
  w.SetForeground(15);
  w.WriteText("1 . 1 0 ");
  w.SetForeground(10);
  w.WriteText(std::string(" ") + kFullBlock);
  // The rest of row 5 and all of row 6 in one text.
  w.WriteText(Spaces(15) + kFullBlock + std::string(63, kLowerHalf) + kFullBlock + Spaces(8));

  w.WriteText(sideRow);
  w.WriteText(sideRow);

  // Row 9: who the caller is connected to.
  w.WriteText(LeftEdge(5));
  w.SetForeground(11);
  w.WriteText(std::string(1, kBullet));
  TwoToneWords(w, {"  Y", "ou ", "A", "re ", "C", "urrently ", "O"});
  w.SetForeground(10);
  w.WriteText("n:" + Spaces(34) + kFullBlock + Spaces(8));
  w.GotoXY(39, 9);
  w.SetForeground(14);
  w.WriteText(bbsName);

  w.GotoXY(1, 10);
  w.SetForeground(10);
  w.WriteText(sideRow);

  // Row 11: the disc that is online.
  w.WriteText(LeftEdge(5));
  w.SetForeground(11);
  w.WriteText(std::string(1, kBullet) + "  ");
  TwoToneWords(w, {"T", "he ", "C", "D ", "C", "urrently ", "O", "nline ", "I", "s: "});
  w.WriteText(Spaces(27) + kFullBlock + Spaces(8));
  w.GotoXY(45, 11);
  ShowDiscTitle(w, file);

  w.SetForeground(10);
  w.GotoXY(1, 12);
  w.WriteText(sideRow);
  w.WriteText(FrameRow(kLowerHalf));
}

void DrawReturnFooter(const ScreenWriter& w, std::string_view bbsName, ScreenVariant variant) {
  const int promptRow = variant == ScreenVariant::kDoor ? 21 : 22;
  const int barRow = variant == ScreenVariant::kDoor ? 24 : 25;
  const int parkRow = promptRow;

  for (int i = 0; i < 8; ++i)
    w.WriteText(Spaces(110));

  w.GotoXY(21, promptRow);
  w.SetForeground(14);
  w.WriteText("Press ");
  w.SetForeground(9);
  w.WriteText("[");
  w.SetForeground(11);
  w.WriteText("ENTER");
  w.SetForeground(9);
  w.WriteText("] ");
  w.SetForeground(14);
  w.WriteText("To Return To ");
  w.WriteText(bbsName);

  w.GotoXY(1, barRow);
  w.SetBackground(3);
  w.SetForeground(10);
  w.WriteText("   Varnek Discora? " DISCORA_VERSION "   ");

  w.GotoXY(33, parkRow);
}

void ShowDiscScreen(const ScreenWriter& w, std::string_view bbsName, ScreenVariant variant) {
  // The door clears in yellow on blue, so the caller's screen is blue from the first clear on.
  // The viewer clears in the console's own colours, which the rest of the bar row then keeps.
  if (variant == ScreenVariant::kDoor) {
    w.SetForeground(14);
    w.SetBackground(1);
  }
  DiscFile disc;
  OpenDiscFile(disc);
  // Cleared twice on purpose: callers have always received two clears in a row before the
  // screen, and the bytes a caller receives stay as they were. The second clear changes nothing
  // on either screen.
  w.ClearScreen();
  w.ClearScreen();
  DrawDiscScreen(w, bbsName, disc);
  DrawReturnFooter(w, bbsName, variant);
}
