/*
 * Checks that heap use rises by the size of each block taken and falls as it is given back, and
 * that a request beyond the limit ends the program.
 */
#include "pc/machine/memory_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/halt_trap.h"

namespace {

TEST(MemoryBlocks, BlocksAreCountedUntilGivenBack) {
  const size_t before = pc::HeapInUse();
  void* a = pc::GetMem(2048);
  void* b = pc::GetMem(100);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memset(a, 0xAA, 2048);
  std::memset(b, 0x55, 100);
  EXPECT_EQ(pc::HeapInUse(), before + 2148);
  pc::FreeMem(a, 2048);
  pc::FreeMem(b, 100);
  pc::FreeMem(nullptr, 10);
  EXPECT_EQ(pc::HeapInUse(), before);
}

TEST(MemoryBlocks, AHeapThatCannotMeetTheRequestEndsTheProgramWith203) {
  pc::SetHeapLimit(pc::HeapInUse() + 1000);
  void* kept = pc::GetMem(600);
  // 600 of the 1000 bytes are taken, so 400 remain and another 600 cannot fit.
  EXPECT_EQ(ExitCodeOf([] { pc::GetMem(600); }), 203);
  pc::FreeMem(kept, 600);
  EXPECT_EQ(ExitCodeOf([] { pc::FreeMem(pc::GetMem(600), 600); }), -1);
  pc::SetHeapLimit(SIZE_MAX);
}

}  // namespace
