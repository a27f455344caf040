// Renders every declared effect (with its default arguments),
// every gradient shape and every artistic frame type on the stored
// photograph into one labelled contact sheet:
//   quibrel-contact-sheet OUTPUT.jpg|png|bmp
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "quibrel/effects.h"
#include "quibrel/picture_file.h"

namespace {

// Tiles have the photograph's own size, 204 × 153, so pictures are drawn unscaled.
constexpr int kTileWidth = 204, kTileHeight = 153, kLabelHeight = 18, kGap = 6, kColumns = 8;

struct Tile {
  std::string label;  // the effect call shown under the picture
  qb::TBitmap picture;
};

// Applies one effect call, written as on the command line, to a fresh copy of
// the photograph with the generator at its start-up state.
void RenderTile(const std::string& call_text, const qb::TBitmap& photograph, Tile& tile) {
  // The order matters: the call's own bitmaps are loaded before Apply uses them, and the
  // photograph is assigned afresh because Apply changes the picture in place.
  qb::EffectCall call = qb::ParseEffectCall(call_text);
  call.LoadBitmaps();
  qb::TQuibrel q;
  q.Picture.Bitmap().Assign(photograph);
  // The seed is a global shared by all calls; without the reset a tile could depend on the effects
  // run before it.
  qb::RandSeed = 0;
  call.Apply(q);
  tile.label = call_text;
  tile.picture.Assign(q.Picture.Bitmap());
}

// The order of this list is the order of the tiles on the sheet: effects first, then gradient
// shapes, then frame types. Each entry is text that ParseEffectCall reads back, so the label under
// a tile is also the call that made it.
std::vector<std::string> SheetCalls() {
  std::vector<std::string> calls;
  // Every effect at its defaults, its pictures from the project's folder.
  for (const qb::EffectDecl& e : qb::Effects())
    calls.push_back(qb::EffectCall{&e, e.DefaultArguments()}.Text());
  for (const char* shape : qb::kGradientShapeNames)
    calls.push_back(std::string("addalphagradient:#000000,#FFFFFF,70,") + shape);
  for (const char* type : qb::kFrameTypeNames)
    calls.push_back(std::string("addartisticframe:20,100,gsRoundRect,") + type + ",false");
  return calls;
}

QImage ToImage(const qb::TBitmap& b) {
  QImage image(b.Width(), b.Height(), QImage::Format_RGB888);
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* in = b.ScanLine(y);
    uchar* out = image.scanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      // TBitmap stores blue, green, red and RGB888 stores red, green, blue, so the outer two bytes
      // change places.
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
  return image;
}

void FromImage(const QImage& source, qb::TBitmap& b) {
  // The conversion guarantees three bytes per pixel, which the indexing below relies on, whatever
  // format the source has.
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  b.SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const uchar* in = image.constScanLine(y);
    std::uint8_t* out = b.ScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
  }
}

QImage ComposeSheet(const std::vector<Tile>& tiles) {
  // Rounds up so that a partly filled last row still gets its space: 17 tiles give (17 + 7) / 8 =
  // 3 rows.
  const int rows = int(tiles.size() + kColumns - 1) / kColumns;
  QImage sheet(kGap + kColumns * (kTileWidth + kGap), kGap + rows * (kTileHeight + kLabelHeight + kGap),
               QImage::Format_RGB888);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  QFont font;
  font.setFamilies({"Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(11);
  painter.setFont(font);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Columns are 204 + 6 = 210 apart and rows 153 + 18 + 6 = 177. Tile 9 is thus in column 1 of
    // row 1, at x = 216 and y = 183.
    const int x = kGap + int(i % kColumns) * (kTileWidth + kGap);
    const int y = kGap + int(i / kColumns) * (kTileHeight + kLabelHeight + kGap);
    painter.drawImage(x, y, ToImage(tiles[i].picture));
    // Eliding in the middle keeps both the effect's name and its last arguments readable, and the
    // latter tell the gradient and frame tiles apart.
    const QString label = painter.fontMetrics().elidedText(QString::fromStdString(tiles[i].label), Qt::ElideMiddle,
                                                           kTileWidth);
    painter.drawText(QRect(x, y + kTileHeight, kTileWidth, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  return sheet;
}

// The extension is compared exactly, and whatever is neither .png nor .bmp is written as JPEG.
qb::TPictureFormat FormatOf(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".png") return qb::TPictureFormat::Png;
  if (ext == ".bmp") return qb::TPictureFormat::Bmp;
  return qb::TPictureFormat::Jpeg;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quibrel-contact-sheet OUTPUT.jpg|png|bmp (run from the project folder)\n";
    return 2;
  }
  // Fonts and text drawing in ComposeSheet need the application object, so it is created before
  // any tile is made.
  QApplication app(argc, argv);
  try {
    qb::TBitmap photograph;
    qb::LoadPicture("demo/pictures/original-204x153.bmp", photograph);
    const std::vector<std::string> calls = SheetCalls();
    // Sized at once, so that each call fills the tile with its own index.
    std::vector<Tile> tiles(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) RenderTile(calls[i], photograph, tiles[i]);
    qb::TBitmap sheet;
    FromImage(ComposeSheet(tiles), sheet);
    std::ofstream(argv[1], std::ios::binary) << qb::EncodePicture(sheet, FormatOf(argv[1]), 85);
  } catch (const std::exception& e) {
    std::cerr << "quibrel-contact-sheet: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
