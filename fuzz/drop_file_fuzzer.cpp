// One drop-file reader over arbitrary input: the input is the drop file of the board type the
// target is built for (KORVEX_FUZZ_BBS_TYPE), under the name its row of the formats' table gives,
// read through the whole drop-file step.
#include <string_view>

#include "fuzz/fuzz_harness.h"
#include "kit/dropfiles/drop_file.h"
#include "kit/dropfiles/formats.h"
#include "kit/state/door_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetForInput();
  korvex::Door.BbsType = KORVEX_FUZZ_BBS_TYPE;
  // The DORINFO readers also consult the shift flag; let one input bit set it.
  korvex::Door.DorinfoGraphicsShift = size > 0 && (data[size - 1] & 1) != 0;
  fuzz::WriteInput(
      FormatFileOnNode(*korvex::FormatOfCode(KORVEX_FUZZ_BBS_TYPE), korvex::Door.NodeNumber)
          .c_str(),
      std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::RunTrapped(korvex::ReadDropFile);
  fuzz::CheckCapacities();
  return 0;
}
