// The file pipeline: one picture file read with its alpha and metadata,
// fitted if asked, run through a chain of effect calls (the alpha moving as
// the calls move the pixels), and written with its alpha and metadata. The
// command-line tool, the Python module and its Dask runs all go through it,
// so the same file and calls give the same bytes from each.
#pragma once

#include "quibrel/export.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "quibrel/bitmap.h"
#include "quibrel/component.h"
#include "quibrel/effects.h"
#include "quibrel/errors.h"
#include "quibrel/picture_file.h"
#include "quibrel/resize.h"

namespace qb {

// A message for a person watching the run: what it is doing now, or what
// it could not keep.
using TRunMessage = std::function<void(const std::string&)>;

// How RunFile treats one file.
struct TRunOptions {
  TLoadOptions load;
  // Resize the picture once it is upright (a decoder may first reduce it
  // for a MaxSize box), before the fit and the calls.
  TResizeOptions resize;
  // Fit the picture into the 204 × 153 view, as the demonstration window
  // does, before the calls.
  bool fit = false;
  TSaveOptions save;
  // The generator's state before the first call.
  std::uint32_t seed = 0;
  // Told each step as it starts: "reading 'in.png'", "sharpen (1 of 3)",
  // "writing 'out.png'". May be empty.
  TRunMessage status;
  // Told what the run had to leave out of the written file, one line each.
  // May be empty.
  TRunMessage notice;
};

// Where a run reads its picture.
struct QB_API TRunSource {
  // How messages name it: "'in.png'", "standard input".
  std::string name;
  // Reads and decodes the picture; throws EPictureError with the reason.
  std::function<void(TPictureFile&, const TLoadOptions&)> read;

  // The file at `path`, read by LoadPicture.
  static TRunSource File(const std::string& path);
};

// Where a run writes its picture.
struct QB_API TRunTarget {
  // How messages name it: "'out.png'", "standard output".
  std::string name;
  TPictureFormat format = TPictureFormat::Png;
  // A file written safely by SavePicture; empty for a stream.
  std::string path;
  // For a stream: takes the encoded bytes; throws EPictureError with the
  // reason it cannot.
  std::function<void(const std::string&)> sink;

  // The file at `path`, in the format its name asks for. Throws
  // EPictureError when the name tells no format.
  static TRunTarget File(const std::string& path);
  // Bytes in `format` handed to `sink`, which messages call `name`.
  static TRunTarget Stream(TPictureFormat format, std::string name, std::function<void(const std::string&)> sink);
};

// The pictures that the Bitmap arguments of a sequence of calls name, each
// file read once however many calls name it. A call runs with pictures of
// its own, sharing the pixels of those read, so an effect that changes its
// picture changes no other call's, nor a later run's.
class QB_API TPictureArguments {
 public:
  // `calls` must outlive this object. Reads nothing yet.
  explicit TPictureArguments(std::span<const EffectCall> calls);

  // Reads every picture now and keeps each until this object goes: for
  // running the same calls on many files. Afterwards Bound may be called
  // from many threads at once. Throws EPictureError as Bound does.
  void ReadAll();
  // Call `index` ready to run: each Bitmap argument a picture of its own,
  // read from its path (unless read before) or copied from the one it was
  // given. Throws EPictureError naming the effect and the file.
  EffectCall Bound(std::size_t index);
  // Drops the pictures that no call after `index` names, unless ReadAll
  // keeps them.
  void Release(std::size_t index);

  std::span<const EffectCall> Calls() const { return calls_; }

 private:
  // The picture at `path`, read now unless read before.
  const TBitmap& Read(const EffectCall& call, const std::string& path);

  std::span<const EffectCall> calls_;
  std::map<std::string, std::size_t> last_use_;  // path → the last call naming it
  std::map<std::string, TBitmap> read_;
  bool keep_all_ = false;
};

// Runs the calls in order on `control` from the generator at `options.seed`,
// moving `plane` (one byte per pixel, such as the alpha; empty for none) as
// they move the pixels. Tells `options.status` each call. Throws
// EQuibrelError "NAME failed: REASON" for a call that fails, EOutOfMemory
// when memory runs out, and EPictureError when a picture argument cannot
// be read.
QB_API void ApplyCalls(TQuibrel& control, std::vector<std::uint8_t>& plane, TPictureArguments& pictures,
                       const TRunOptions& options);

// One file through the pipeline: read (turned upright unless the load
// options say not), fitted when asked, the calls applied as ApplyCalls does,
// and written with its alpha and metadata. A picture the target's format
// cannot hold is refused before the calls run. Every error names the step
// and the file: EPictureError "cannot read 'in.png': REASON" or "cannot
// write 'out.jpg': REASON", the calls' errors as ApplyCalls gives them,
// EOutOfMemory "cannot read 'in.png': out of memory" and so on. The target
// is left as it was on failure.
QB_API void RunFile(const TRunSource& source, const TRunTarget& target, TPictureArguments& pictures,
                    const TRunOptions& options = {});
// The same, reading each picture argument when its first call runs and
// dropping it after its last.
QB_API void RunFile(const TRunSource& source, const TRunTarget& target, std::span<const EffectCall> calls,
                    const TRunOptions& options = {});

// Where a run of many files writes `input`: `dir`/NAME, NAME the input's
// file name with its extension replaced by `extension` ("png", without the
// dot) when that is not empty.
QB_API std::string OutputPathIn(const std::string& dir, const std::string& input, const std::string& extension = "");
// Those paths for every input, in order. Throws EArgumentError "'a/x.png'
// and 'b/x.png' would both be written to 'out/x.png'" when two inputs would
// be written to one output.
QB_API std::vector<std::string> OutputPathsIn(const std::string& dir, std::span<const std::string> inputs,
                                              const std::string& extension = "");
// One input of a run of many files: where it is written, or, for a file
// that is not a picture, why it is left alone.
struct TBatchFile {
  std::string input;
  std::string output;   // empty for a file left alone
  std::string refusal;  // "cannot read 'a/notes.txt': REASON"; empty for a picture
};
// Each input's output, as OutputPathsIn gives them, once every input's first
// bytes are looked at: those that are not pictures (CheckPictureFile) are
// left alone, and so are neither written nor counted among the inputs that
// would be written to one output. Throws EArgumentError as OutputPathsIn.
QB_API std::vector<TBatchFile> PlanOutputsIn(const std::string& dir, std::span<const std::string> inputs,
                                             const std::string& extension = "");
// Makes the folder a run of many files writes into, with its parents, unless
// it exists. Throws EPictureError "cannot create 'out': REASON".
QB_API void CreateOutputFolder(const std::string& dir);

}  // namespace qb
