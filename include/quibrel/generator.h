// The state of the effects' pseudo-random generator.
#pragma once

#include <cstdint>

#include "quibrel/export.h"

namespace qb {

// Each thread has its own state, 0 when the thread starts. The effects that
// draw random numbers advance it; nothing else sets it, so setting it to the
// same value before the same effects gives the same bytes. Initialised
// constantly, so it is reached directly, without a per-thread initialiser.
QB_API extern thread_local constinit std::uint32_t RandSeed;

}  // namespace qb
