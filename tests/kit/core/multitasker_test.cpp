/*
 * Two directions are checked: the code ProbeEnvironment derives from a simulated machine, and the
 * interrupts ReleaseTimeSlice raises for the code in Door.Multitasker. For the second, recording
 * handlers replace the vectors, so a release is judged by its calls and their order.
 */
#include "kit/core/multitasker.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/state/door_state.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/machine.h"
#include "tests/support/kit_fixture.h"

using namespace korvex;

namespace {

class Multitasker : public KitTest {};

TEST_F(Multitasker, TheProbeNamesWhatTheMachineRuns) {
  struct Case {
    const char* machine;
    MultitaskerCode code;
  };
  const Case cases[] = {
      {"", kMultitaskerDos5Network},       {"dos7", kMultitaskerDos5Network},
      {"dos622", kMultitaskerDos5Network}, {"dos4", kMultitaskerNone},
      {"desqview", kMultitaskerDesqview},  {"windows", kMultitaskerWindows},
      {"windows2", kMultitaskerNone},      {"os2", kMultitaskerOs2},
      {"nt", kMultitaskerWindowsNt},
  };
  for (const Case& c : cases) {
    pc::Machine() = pc::MachineByName(c.machine);
    pc::InstallBiosServices();
    EXPECT_EQ(ProbeEnvironment(), c.code) << c.machine;
  }
}

// What each release asks of the machine: vector and AX, in order.
struct Call {
  uint8_t vector;
  uint16_t ax;
  bool operator==(const Call&) const = default;
};
// The handlers are plain functions with no object to write into, so they share this list; it is
// cleared before each code is tried.
std::vector<Call> calls;

// A handler receives only the registers, so the vector number is fixed at compile time, one
// function per vector.
template <uint8_t V>
void Record(pc::Registers& r) {
  calls.push_back(Call{V, r.ax});
}

TEST_F(Multitasker, EveryCodeReleasesItsOwnWay) {
  pc::SetIntVec(0x15, Record<0x15>);
  pc::SetIntVec(0x28, Record<0x28>);
  pc::SetIntVec(0x2F, Record<0x2F>);
  const std::vector<Call> dosIdle = {{0x28, 0}};
  const std::vector<Call> release = {{0x2F, 0x1680}};
  const std::vector<Call> desqviewPause = {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}};
  // The position is the code: 1 makes three INT 15h calls in order, 2 to 5 make one INT 2Fh call,
  // 0, 6 and 7 raise INT 28h.
  const std::vector<std::vector<Call>> expected = {
      dosIdle, desqviewPause, release, release, release, release, dosIdle,
      dosIdle,  // any other code is none
  };
  for (size_t code = 0; code < expected.size(); ++code) {
    calls.clear();
    Door.Multitasker = static_cast<uint8_t>(code);
    ReleaseTimeSlice();
    EXPECT_EQ(calls, expected[code]) << "code " << code;
  }
}

}  // namespace
