// What every fuzz target shares. Each input is written to a file in a private scratch directory
// (the current directory of the fuzz process) and read by the real reader, exactly as the door
// would meet it on disk. A reader that ends the program (a fatal stop, a run-time error) ends
// the input instead; afterwards no text field of the door state may hold more than it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Once per process: the scratch directory, the halt trap, Delay without the wait.
void Prepare();

// Before every input: the door state as start-up leaves it before the configuration step.
void ResetForInput();

// Writes the bytes to the file (in the scratch directory), replacing what was there.
void WriteInput(const char* name, std::string_view bytes);

// Runs the reader; true when it returned, false when it ended the program.
bool RunTrapped(void (*reader)());

// Aborts when a text field of the door state holds more than its capacity.
void CheckCapacities();

}  // namespace fuzz
