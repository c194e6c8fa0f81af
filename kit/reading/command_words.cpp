#include "kit/reading/command_words.h"

#include "pc/machine/dos.h"

namespace korvex {

std::vector<std::string> CommandLineWords() {
  std::vector<std::string> words;
  std::string word;
  // Each host argument is split again: a BBS that hands the whole command tail over as one
  // argument must give the same switches as one that splits it.
  for (int i = 1; i <= pc::ParamCount(); ++i) {
    for (const char c : pc::ParamStr(i)) {
      if (static_cast<unsigned char>(c) <= 0x20) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  }
  return words;
}

}  // namespace korvex
