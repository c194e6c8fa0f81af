/*
 * Defines the one Door record; a reset assigns a fresh default, banner included.
 */
#include "kit/state/door_state.h"

DoorState Door;

void ResetDoorState() {
  Door = DoorState{};
}
