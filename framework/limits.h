#pragma once

// What a control of this framework takes and draws, which its containers
// keep to as well: the largest picture and the most input waiting for the
// control's queue. Plain constants, so that a container needs neither the
// renderer nor the queue to know them.

#include <cstddef>
#include <cstdint>

namespace vandrel::framework {

// Cairo's image limit, pixels a side.
inline constexpr int MaxImageSide = 32767;
// The most pixels one image may have: 16384 x 8192, 512 MiB of 4-byte
// pixels. A frame of a 16K display fits; a control drawn at a scale no
// display shows does not allocate gigabytes.
inline constexpr int64_t MaxImagePixels = int64_t { 1 } << 27;
// The most messages the control's queue holds; posting more fails.
inline constexpr size_t MaxPendingInput = size_t { 1 } << 18;

}
