/*
 * Heap blocks from the host's allocator, with a running count of the bytes handed out checked
 * against a settable limit.
 */
#include "pc/machine/memory_blocks.h"

#include <cstdint>
#include <new>

#include "pc/machine/dos.h"

namespace pc {

namespace {

size_t inUse = 0;
size_t limit = SIZE_MAX;

}  // namespace

void* GetMem(size_t size) {
  if (size > limit - inUse) RunError(kDosOutOfHeap, "out of memory");
  // A request for 0 bytes gets a real block too, but adds nothing to the count.
  void* block = ::operator new(size == 0 ? 1 : size, std::nothrow);
  if (block == nullptr) RunError(kDosOutOfHeap, "out of memory");
  inUse += size;
  return block;
}

void FreeMem(void* block, size_t size) {
  if (block == nullptr) return;
  ::operator delete(block);
  inUse -= size <= inUse ? size : inUse;
}

size_t HeapInUse() {
  return inUse;
}

void SetHeapLimit(size_t bytes) {
  limit = bytes;
}

}  // namespace pc
