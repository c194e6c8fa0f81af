// Memory blocks from the program's heap, as the Pascal run-time's GetMem and FreeMem hand them
// out. A request the heap cannot meet ends the program with run-time error 203 (heap overflow);
// the exit procedures still run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// A block of `size` bytes (contents undefined); never null.
void* GetMem(size_t size);
// Gives back a block from GetMem with the size it was asked for. A null block is ignored.
void FreeMem(void* block, size_t size);

// Bytes handed out and not yet given back.
size_t HeapInUse();

// The most the heap will hand out at once, in bytes (SIZE_MAX, the start value, for no limit
// beyond the host's own). Tests use it to watch a program run out of memory.
void SetHeapLimit(size_t bytes);

}  // namespace pc
