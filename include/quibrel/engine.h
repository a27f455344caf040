// How the effects run: the plain reference loops or the fast paths, and on
// how many threads. Both settings are process-wide; every fast path gives the
// same bytes and draws the same random numbers as its reference loop, so they
// change only the speed.
#pragma once

#include "quibrel/export.h"

namespace qb {

enum class EngineMode { Reference, Fast };

// Fast is the default.
QB_API void SetEngineMode(EngineMode mode);
QB_API EngineMode GetEngineMode();

// The threads the fast paths and the codecs may use; a count below 1
// restores the default, one per hardware core.
QB_API void SetThreadCount(int count);
QB_API int ThreadCount();

}  // namespace qb
