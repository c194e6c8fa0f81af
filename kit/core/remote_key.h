// The input path's look at the caller's side, which the key waits and the RIP probe share.
#pragma once

#include <cstdint>

namespace korvex {

// One look at the caller's side: true when a byte was taken (a byte 0 too). Bytes held back
// while telling a RIP answer from keys come first. The byte is kept in Door.LastRemoteByte.
bool PollRemoteKey(uint8_t& b);

}  // namespace korvex
