// The pictures that effect calls take as arguments: each file read once
// however many calls name it, each call given pictures of its own that share
// the pixels read, and each picture dropped after the last call naming it
// unless a run of many files keeps them all.
#include <new>

#include "graphics/quoted.h"
#include "quibrel/pipeline.h"

namespace qb {
namespace {

// An argument whose picture is still to be read from its path; one given
// as a picture is used as given.
bool NeedsReading(const EffectArg& arg) { return !arg.bitmap && !arg.path.empty(); }

}  // namespace

TPictureArguments::TPictureArguments(std::span<const EffectCall> calls) : calls_(calls) {
  for (std::size_t i = 0; i < calls.size(); ++i)
    for (const EffectArg& arg : calls[i].args)
      if (NeedsReading(arg)) last_use_[arg.path] = i;
}

void TPictureArguments::ReadAll() {
  for (std::size_t i = 0; i < calls_.size(); ++i) Bound(i);
  keep_all_ = true;
}

const TBitmap& TPictureArguments::Read(const EffectCall& call, const std::string& path) {
  auto read = read_.find(path);
  if (read != read_.end()) return read->second;
  const std::string failure = std::string(call.effect->name) + ": cannot read " + Quoted(path);
  try {
    TBitmap picture;
    LoadPicture(path, picture);
    return read_.emplace(path, std::move(picture)).first->second;
  } catch (const EPictureError& e) {
    throw EPictureError(failure + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(failure + ": out of memory");
  }
}

EffectCall TPictureArguments::Bound(std::size_t index) {
  EffectCall call = calls_[index];
  for (EffectArg& arg : call.args) {
    if (!arg.bitmap && arg.path.empty()) continue;
    auto own = std::make_shared<TBitmap>();
    own->Assign(NeedsReading(arg) ? Read(call, arg.path) : *arg.bitmap);
    arg.bitmap = std::move(own);
  }
  return call;
}

void TPictureArguments::Release(std::size_t index) {
  if (keep_all_) return;
  for (const EffectArg& arg : calls_[index].args)
    if (NeedsReading(arg) && last_use_[arg.path] <= index) read_.erase(arg.path);
}

void EffectCall::LoadBitmaps() { *this = TPictureArguments({this, 1}).Bound(0); }

}  // namespace qb
