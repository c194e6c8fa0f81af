/*
 * Defines the one record; a reset assigns a fresh default-constructed one over it.
 */
#include "kit/state/door_state.h"

namespace korvex {

DoorState Door;

void ResetDoorState() {
  Door = DoorState{};
}

}  // namespace korvex
