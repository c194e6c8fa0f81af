// Bytes as hex pairs ("1B 5B 48 "), for failure messages where the bytes themselves would not
// print.
#pragma once

#include <cstdio>
#include <string>

inline std::string Hex(const std::string& bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}
