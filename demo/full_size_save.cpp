#include "demo/full_size_save.h"

#include <QFile>
#include <span>

#include "quibrel/generator.h"
#include "quibrel/picture_file.h"
#include "quibrel/pipeline.h"

namespace qb {

namespace {

TRunSource SourceOf(const TPictureSource& source) {
  if (!source.path.isEmpty()) return TRunSource::File(QFile::encodeName(source.path).toStdString());
  const QByteArray stored = source.stored;
  return {"the stored picture", [stored](TPictureFile& file, const TLoadOptions& options) {
            DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(stored.constData()), std::size_t(stored.size())),
                          file, options);
          }};
}

}  // namespace

TSavedPicture SaveFullSize(const TPictureSource& source, const std::string& target,
                           const std::vector<EffectCall>& calls, const TSaveStep& step) {
  TSavedPicture saved;
  // The size is the picture's as read: no effect changes it.
  TRunSource reading = SourceOf(source);
  reading.read = [read = reading.read, &saved](TPictureFile& file, const TLoadOptions& options) {
    read(file, options);
    saved.width = file.bitmap.Width();
    saved.height = file.bitmap.Height();
  };
  TRunOptions options;  // the tool's: no fit, the generator at 0, its save options
  int number = 0;
  options.status = [&step, &number](const std::string& what) {
    if (!step(number++, what)) throw TSaveStopped();
  };
  RunFile(reading, TRunTarget::File(target), calls, options);
  // The calls run on this thread from the generator at 0.
  saved.random = RandSeed != options.seed;
  return saved;
}

}  // namespace qb
