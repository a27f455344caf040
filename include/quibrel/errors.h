// The library's errors. Every refusal of the library is a qb::Exception (and
// so a std::runtime_error) whose message gives the precise reason in one
// line; the kinds below say which layer or step refused.
#pragma once

#include "quibrel/export.h"

#include <stdexcept>

namespace qb {

class QB_API Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An impossible raster request: a negative or oversized bitmap, a row out of
// range.
class QB_API EGraphicError : public Exception {
 public:
  using Exception::Exception;
};

// A picture file that cannot be read or written. The message names the
// reason. SavePicture also names the file; LoadPicture and the decoders do
// not (their caller knows it, and names it as the tool and Python do).
class QB_API EPictureError : public Exception {
 public:
  using Exception::Exception;
};

// An effect's refusal, such as a convolution divisor of 0 or an empty tile.
class QB_API EQuibrelError : public Exception {
 public:
  using Exception::Exception;
};

// An effect call written as text that names no effect, or an argument that
// is not a value of its parameter's kind.
class QB_API EArgumentError : public Exception {
 public:
  using Exception::Exception;
};

// Memory ran out for a step of the work; the message names the step, such
// as "cannot read 'in.png': out of memory".
class QB_API EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace qb
