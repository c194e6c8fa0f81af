/*
 * Takes the caller's next byte, held-back ones before the port's, so keys keep their order.
 */
#include "kit/core/remote_key.h"

#include "kit/serial/port.h"
#include "kit/state/door_state.h"
#include "pc/host/trace.h"

namespace korvex {

bool PollRemoteKey(uint8_t& b) {
  if (!Door.HeldRemoteBytes.empty()) {
    b = static_cast<uint8_t>(Door.HeldRemoteBytes[0]);
    Door.HeldRemoteBytes = Door.HeldRemoteBytes.view().substr(1);
  } else if (PortByteWaiting()) {
    b = PortReceiveByte();
  } else {
    // b stays untouched: WaitKey's ch remains 0, meaning no key.
    return false;
  }
  // WaitKey copies the old value before calling, to spot CR then LF.
  Door.LastRemoteByte = b;
  if (pc::traceOn.keys) pc::TraceKey("caller", b, false);
  return true;
}

}  // namespace korvex
