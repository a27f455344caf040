// The pictures stored with the window: the two photographs and the frame
// texture compiled in as resources, and the emblem and the open button's
// glyph, drawn here.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "quibrel/bitmap.h"
#include "quibrel/picture_file.h"

namespace qb {

// Resource paths of the stored pictures.
inline const QString kOriginalPicture = QStringLiteral(":/pictures/original-204x153.bmp");
inline const QString kOverlayPicture = QStringLiteral(":/pictures/overlay-204x153.bmp");
inline const QString kTexturePicture = QStringLiteral(":/pictures/texture-64x64.bmp");
// Where the original lies in the project's folder, as the tool reads it.
inline const QString kOriginalPicturePath = QStringLiteral("demo/pictures/original-204x153.bmp");

// Decodes a stored picture into `bitmap`. Throws EPictureError when the
// resource is missing or not a picture.
void LoadStoredPicture(const QString& resource, TBitmap& bitmap);

// Reads the picture file at `path` into `bitmap`, upright (and reduced as
// `options` allow); a picture with alpha is laid over `background`. Returns
// the picture's own size, upright, which a reduced `bitmap` is smaller than.
// Throws EPictureError.
QSize LoadPictureOver(const QString& path, const QColor& background, TBitmap& bitmap, const TLoadOptions& options = {});

// The program's emblem, 32 × 32: a magnifying glass over a colour wheel.
QPixmap DrawEmblem();

// The open button's glyph, 16 × 16: an opening folder, with a greyed copy
// for the disabled button.
QIcon DrawOpenGlyph();

}  // namespace qb
