// One picture file through the effect calls: read, resized and fitted when
// asked, the calls applied with the alpha beside the picture, written with
// its alpha and metadata. Each step's failure is told in one line naming the
// step and the file, the reason after it.
#include <new>

#include "component/fit.h"
#include "graphics/quoted.h"
#include "quibrel/generator.h"
#include "quibrel/pipeline.h"

namespace qb {
namespace {

void Tell(const TRunMessage& hook, const std::string& message) {
  if (hook) hook(message);
}

// Reads the source; what the reader left out of it is told as a notice.
void ReadSource(const TRunSource& source, const TRunOptions& options, TPictureFile& file) {
  Tell(options.status, "reading " + source.name);
  TLoadOptions load = options.load;
  ReduceOnLoad(options.resize, load);
  try {
    source.read(file, load);
  } catch (const EPictureError& e) {
    throw EPictureError("cannot read " + source.name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("cannot read " + source.name + ": out of memory");
  }
  for (const std::string& warning : file.warnings) Tell(options.notice, "warning: " + source.name + ": " + warning);
}

void ResizeSource(const TRunSource& source, const TRunOptions& options, TPictureFile& file) {
  try {
    ResizePicture(file, options.resize);
  } catch (const EPictureError& e) {
    throw EPictureError("cannot resize " + source.name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("cannot resize " + source.name + ": out of memory");
  }
}

// The picture and its alpha fitted into the view, the alpha stretched
// exactly as the pixels are.
void FitPictureAndAlpha(TQuibrel& control, TPictureFile& file) {
  try {
    TBitmap loaded;
    loaded.Assign(control.Picture.Bitmap());
    const FittedSize fitted = FitPicture(control, loaded);
    if (file.HasAlpha()) FitPlane(file.alpha, loaded.Width(), loaded.Height(), fitted);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("fitting the picture failed: out of memory");
  }
}

// Refuses, before the calls run, a picture the target's format cannot hold,
// or whose metadata the save options keep it cannot.
void CheckTarget(const TRunTarget& target, const TBitmap& bitmap, const TPictureFile& file,
                 const TRunOptions& options) {
  try {
    CheckEncodable(target.format, bitmap.Width(), bitmap.Height());
    CheckMetadataEncodable(target.format, file, options.save);
  } catch (const EPictureError& e) {
    throw EPictureError("cannot write " + target.name + ": " + e.what());
  }
}

void ApplyCall(const EffectCall& call, TQuibrel& control, std::vector<std::uint8_t>& plane) {
  const std::string name = call.effect->name;
  try {
    call.Apply(control, plane);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(name + " failed: out of memory");
  } catch (const std::exception& e) {
    throw EQuibrelError(name + " failed: " + e.what());
  }
}

// A file target's errors come from SavePicture, which names the file.
void WriteTarget(const TRunTarget& target, const TPictureFile& file, const TRunOptions& options) {
  Tell(options.status, "writing " + target.name);
  if (options.notice)
    for (const std::string& loss : LossesOnSave(file, target.format, options.save))
      options.notice(target.name + ": " + loss);
  TSaveOptions save = options.save;
  if (options.notice) save.notice = [&](const std::string& notice) { options.notice(target.name + ": " + notice); };
  try {
    if (!target.path.empty()) return SavePicture(target.path, file, save);
    target.sink(EncodePicture(file, target.format, save));
  } catch (const EPictureError& e) {
    if (!target.path.empty()) throw;
    throw EPictureError("cannot write " + target.name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("cannot write " + target.name + ": out of memory");
  }
}

}  // namespace

TRunSource TRunSource::File(const std::string& path) {
  return {Quoted(path), [path](TPictureFile& file, const TLoadOptions& options) { LoadPicture(path, file, options); }};
}

TRunTarget TRunTarget::File(const std::string& path) { return {Quoted(path), PictureFormatOfName(path), path, {}}; }

TRunTarget TRunTarget::Stream(TPictureFormat format, std::string name, std::function<void(const std::string&)> sink) {
  return {std::move(name), format, {}, std::move(sink)};
}

void ApplyCalls(TQuibrel& control, std::vector<std::uint8_t>& plane, TPictureArguments& pictures,
                const TRunOptions& options) {
  const std::span<const EffectCall> calls = pictures.Calls();
  RandSeed = options.seed;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Tell(options.status, EffectCallName(*calls[i].effect) + " (" + std::to_string(i + 1) + " of " +
                             std::to_string(calls.size()) + ")");
    ApplyCall(pictures.Bound(i), control, plane);
    pictures.Release(i);
  }
}

void RunFile(const TRunSource& source, const TRunTarget& target, TPictureArguments& pictures,
             const TRunOptions& options) {
  TPictureFile file;
  ReadSource(source, options, file);
  ResizeSource(source, options, file);
  TQuibrel control;
  control.Picture.Bitmap() = std::move(file.bitmap);
  if (options.fit) FitPictureAndAlpha(control, file);
  CheckTarget(target, control.Picture.Bitmap(), file, options);
  ApplyCalls(control, file.alpha, pictures, options);
  file.bitmap = std::move(control.Picture.Bitmap());
  WriteTarget(target, file, options);
}

void RunFile(const TRunSource& source, const TRunTarget& target, std::span<const EffectCall> calls,
             const TRunOptions& options) {
  TPictureArguments pictures(calls);
  RunFile(source, target, pictures, options);
}

}  // namespace qb
