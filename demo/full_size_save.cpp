#include "demo/full_size_save.h"

#include <QFile>
#include <new>
#include <span>

#include "demo/effect_calls.h"
#include "quibrel/generator.h"
#include "quibrel/picture_file.h"

namespace qb {

namespace {

void ReadSource(const TPictureSource& source, TPictureFile& file) {
  if (!source.path.isEmpty())
    return LoadPicture(QFile::encodeName(source.path).toStdString(), file);
  DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(source.stored.constData()),
                          std::size_t(source.stored.size())),
                file);
}

}  // namespace

TSavedPicture SaveFullSize(const TPictureSource& source, const std::string& target,
                           const std::vector<EffectCall>& calls, const TSaveStep& step) {
  const auto begin = [&](int number, const std::string& what) {
    if (!step(number, what)) throw TSaveStopped();
  };
  begin(0, "reading");
  TPictureFile file;
  try {
    ReadSource(source, file);
  } catch (const EPictureError& e) {
    throw EPictureError(std::string("cannot read the picture: ") + e.what());
  }
  TQuibrel picture;
  picture.Picture.Bitmap() = std::move(file.bitmap);
  CheckEncodable(PictureFormatOfName(target), picture.Picture.Bitmap().Width(), picture.Picture.Bitmap().Height());

  TSavedPicture saved;
  RandSeed = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string name = CallName(*calls[i].effect);
    const std::uint32_t seed = RandSeed;
    begin(int(i) + 1, name);
    try {
      calls[i].Apply(picture, file.alpha);
    } catch (const std::bad_alloc&) {
      throw EQuibrelError(name + " failed: out of memory");
    } catch (const std::exception& e) {
      throw EQuibrelError(name + " failed: " + e.what());
    }
    saved.random = saved.random || RandSeed != seed;
  }

  begin(int(calls.size()) + 1, "writing");
  file.bitmap = std::move(picture.Picture.Bitmap());
  saved.width = file.bitmap.Width();
  saved.height = file.bitmap.Height();
  SavePicture(target, file);
  return saved;
}

}  // namespace qb
