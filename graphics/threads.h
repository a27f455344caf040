// How much work is worth splitting among threads, shared by the codecs and
// the effects' fast paths.
#pragma once

#include <cstdint>

#include "quibrel/engine.h"

namespace qb {

// The threads worth starting for `bytes` bytes of work: 1 for jobs below
// the parallel threshold, where starting threads costs more than it saves,
// else ThreadCount().
int ThreadsFor(std::int64_t bytes);

// The least work, in bytes, that is split among threads; a negative value
// restores the default (256 KiB). Tests set 0 to split even tiny pictures.
void SetParallelThreshold(std::int64_t bytes);

}  // namespace qb
