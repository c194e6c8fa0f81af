// Cuts a fuzzer's bytes into reads of 1 to `longest` bytes (a power of two), sized by a small
// generator seeded from one byte of the input, so each input is cut the same way every run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> Pieces(std::string_view bytes, uint8_t seed,
                                            uint32_t longest) {
  std::vector<std::string_view> pieces;
  uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(bytes.size(), 1 + ((state >> 16) & (longest - 1)));
    pieces.push_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return pieces;
}
