// Writes the seed corpora of fuzz_arguments and fuzz_effects from the tool's
// declaration: every effect's call with its defaults as text, and as effect inputs on small
// reductions of the stored photograph (24 × 18, a row, a column, one pixel
// and an empty picture) with a reduction of the stored texture for picture
// arguments.
//
// usage: fuzz_seeds SOURCE_DIR OUT_DIR
// writes OUT_DIR/arguments/NAME and OUT_DIR/effects/NAME-WxH.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/effect_input.h"
#include "quibrel/picture_file.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The stored picture `name` stretched to width × height.
void Reduced(const fs::path& source_dir, const char* name, int width, int height, qb::TBitmap& out) {
  qb::TBitmap full;
  qb::LoadPicture((source_dir / "demo" / "pictures" / name).string(), full);
  out.SetSize(width, height);
  out.SetPixelFormat(qb::TPixelFormat::pf24bit);
  out.Canvas().StretchDraw(qb::Rect(0, 0, width, height), full);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fuzz_seeds SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path source_dir = argv[1], out_dir = argv[2];
  try {
    fs::create_directories(out_dir / "arguments");
    fs::create_directories(out_dir / "effects");
    qb::TBitmap tile;
    Reduced(source_dir, "texture-64x64.bmp", 8, 8, tile);
    const struct {
      int width, height;
    } sizes[] = {{24, 18}, {9, 1}, {1, 9}, {1, 1}, {0, 0}};
    const auto& effects = qb::Effects();
    for (std::size_t index = 0; index < effects.size(); ++index) {
      const qb::EffectDecl& effect = effects[index];
      const std::string call =
          std::string(effect.name) + (effect.params.empty() ? "" : ":") + effect.DefaultArgumentsText();
      WriteFile(out_dir / "arguments" / effect.name, call);
      const std::vector<qb::EffectArg> defaults = effect.DefaultArguments();
      for (const auto& size : sizes) {
        qb::TBitmap picture;
        Reduced(source_dir, "original-204x153.bmp", size.width, size.height, picture);
        qb::fuzz::TEffectInputWriter input;
        input.Byte(std::uint8_t(index));
        input.Picture(picture);
        input.Arguments(effect, defaults, tile);
        WriteFile(out_dir / "effects" /
                      (std::string(effect.name) + "-" + std::to_string(size.width) + "x" + std::to_string(size.height)),
                  input.Bytes());
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "fuzz_seeds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
