// A caller's pixels into a bitmap and back: the byte order, padded and
// bottom-up rows, and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "quibrel/pixel_buffer.h"
#include "test_support.h"

namespace qb {
namespace {

// A 2 × 2 picture in red-green-blue order, rows padded to 8 bytes.
constexpr std::uint8_t kRgbPadded[] = {
    1, 2, 3, 4, 5, 6, 0xEE, 0xEE,  //
    7, 8, 9, 10, 11, 12, 0xEE, 0xEE,
};

TEST(PixelBufferTest, CopiesInByTheBuffersOrderAndStride) {
  std::vector<std::uint8_t> rgb(std::begin(kRgbPadded), std::end(kRgbPadded));
  TBitmap bitmap;
  CopyIntoBitmap({rgb.data(), 2, 2, 8, TChannelOrder::Rgb}, bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.ScanLine(0), bitmap.ScanLine(0) + 6),
            (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.ScanLine(1), bitmap.ScanLine(1) + 6),
            (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10}));

  // Bottom-up rows: the buffer's pointer at its top row, the stride negative.
  TBitmap upside;
  CopyIntoBitmap({rgb.data() + 8, 2, 2, -8, TChannelOrder::Bgr}, upside);
  EXPECT_EQ(upside.ScanLine(0)[0], 7);
  EXPECT_EQ(upside.ScanLine(1)[0], 1);
}

TEST(PixelBufferTest, CopiesOutWhatCameInLeavingThePaddingAlone) {
  for (const TChannelOrder order : {TChannelOrder::Bgr, TChannelOrder::Rgb}) {
    std::vector<std::uint8_t> in(std::begin(kRgbPadded), std::end(kRgbPadded));
    TBitmap bitmap;
    CopyIntoBitmap({in.data(), 2, 2, 8, order}, bitmap);
    std::vector<std::uint8_t> out(16, 0xEE);
    CopyFromBitmap(bitmap, {out.data(), 2, 2, 8, order});
    EXPECT_EQ(out, in);
  }
}

TEST(PixelBufferTest, RefusesWhatDoesNotFit) {
  std::vector<std::uint8_t> pixels(64);
  TBitmap bitmap(3, 2);
  const TPixelBuffer refused_in[] = {
      {pixels.data(), 3, 2, 8},   // a stride shorter than a row
      {pixels.data(), -1, 2, 8},  // a size no bitmap takes
  };
  for (const TPixelBuffer& buffer : refused_in) {
    EXPECT_THROW(CopyIntoBitmap(buffer, bitmap), EGraphicError);
    EXPECT_EQ(bitmap.Width(), 3);
  }
  EXPECT_THROW(CopyFromBitmap(bitmap, {pixels.data(), 2, 2, 9}), EGraphicError);
  EXPECT_THROW(CopyFromBitmap(bitmap, {pixels.data(), 3, 2, 6}), EGraphicError);
}

}  // namespace
}  // namespace qb
