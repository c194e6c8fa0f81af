/*
 * Builds the shared VideoState on first use.
 */
#include "pc/machine/video.h"

namespace pc {

VideoState& Video() {
  static VideoState state;
  return state;
}

// Assigns in place, so held references stay valid.
void ResetVideo() {
  Video() = VideoState{};
}

}  // namespace pc
