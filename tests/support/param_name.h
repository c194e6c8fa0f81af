// A gtest parameter name made from any text: letters and digits kept, every other character an
// underscore, "empty" for no text. Suites whose cases carry a word or a name use it in their name
// generator, so a test reads as what it tries.
#pragma once

#include <string>
#include <string_view>

inline std::string ParamName(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}
