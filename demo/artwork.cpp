/*
 * Turns stored resources and picture files into bitmaps, and paints the emblem and the folder
 * glyph in code. Both loaders leave the decoding to the picture library and let its exceptions
 * pass to the caller. The drawing functions return pixmaps, so they need the application object to
 * exist first.
 */
#include "demo/artwork.h"

#include <QConicalGradient>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <span>

#include "quibrel/picture_file.h"

namespace qb {

void LoadStoredPicture(const QString& resource, TBitmap& bitmap) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) throw EPictureError("no stored picture " + resource.toStdString());
  const QByteArray bytes = file.readAll();
  DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), bitmap);
}

QSize LoadPictureOver(const QString& path, const QColor& background, TBitmap& bitmap, const TLoadOptions& options) {
  TPictureFile picture;
  // encodeName gives the path in the encoding the file system expects, which a plain UTF-8
  // conversion would not do on every platform.
  LoadPicture(QFile::encodeName(path).toStdString(), picture, options);
  if (picture.HasAlpha())
    LayOverBackground(picture, RGB(std::uint8_t(background.red()), std::uint8_t(background.green()),
                                   std::uint8_t(background.blue())),
                      bitmap);
  else
    bitmap = std::move(picture.bitmap);
  // Only the bitmap member may have been moved from, so the file's size can still be read here.
  return {picture.file_width, picture.file_height};
}

QPixmap DrawEmblem() {
  QPixmap emblem(32, 32);
  emblem.fill(Qt::transparent);
  QPainter painter(&emblem);
  painter.setRenderHint(QPainter::Antialiasing);
  // The sweep starts at twelve o'clock and runs counter-clockwise. The seven stops lie a sixth
  // apart, green for instance at 2/6 or 120 degrees on, and red stands at both ends so that no
  // seam shows.
  QConicalGradient wheel(13, 13, 90);
  const QColor hues[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
  for (int i = 0; i < 7; ++i) wheel.setColorAt(i / 6.0, hues[i]);
  painter.setPen(Qt::NoPen);
  painter.setBrush(wheel);
  painter.drawEllipse(QPointF(13, 13), 10.5, 10.5);
  painter.setBrush(QColor(255, 255, 255, 90));
  painter.drawEllipse(QPointF(10, 9), 5, 4);
  painter.setBrush(Qt::NoBrush);
  // The rim is drawn after the wheel and its highlight: 3 wide on radius 11, it covers 9.5 to 12.5
  // and so hides the wheel's edge at 10.5.
  painter.setPen(QPen(QColor(0, 64, 128), 3));
  painter.drawEllipse(QPointF(13, 13), 11, 11);
  painter.setPen(QPen(QColor(0, 64, 128), 5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(22, 22), QPointF(29, 29));
  return emblem;
}

namespace {

// A folder drawn in the given outline, back and front colours.
QPixmap DrawFolder(QColor outline, QColor back, QColor front) {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setPen(outline);
  painter.setBrush(back);
  painter.drawPolygon(QPolygon({{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {1, 13}}));
  painter.setBrush(front);
  // The front flap comes second because it overlaps the lower part of the back.
  painter.drawPolygon(QPolygon({{1, 13}, {4, 7}, {15, 7}, {12, 13}}));
  return glyph;
}

}  // namespace

QIcon DrawOpenGlyph() {
  QIcon glyph;
  glyph.addPixmap(DrawFolder(Qt::black, QColor(128, 128, 0), QColor(255, 255, 0)), QIcon::Normal);
  glyph.addPixmap(DrawFolder(QColor(128, 128, 128), QColor(192, 192, 192), Qt::white), QIcon::Disabled);
  return glyph;
}

}  // namespace qb
