/*
 * Holds the one global door state and resets it by assigning a fresh value.
 */
#include "kit/core/door_state.h"

DoorState Door;

void ResetDoorState() { Door = DoorState{}; }
