// JPEG strips on threads of their own, while another thread does the same:
// the encoder's and the decoder's strips share the picture's rows and the
// file's bytes only to read them, so the ThreadSanitizer build finds no race
// and every result equals the one-pass one.
#include <gtest/gtest.h>

#include <thread>

#include "graphics/codecs.h"
#include "test_support.h"

namespace qb {
namespace {

TEST(JpegStripsThreadsTest, StripsGiveTheOnePassPixelsWhileAnotherThreadCodes) {
  TPictureFile picture;
  test::MakeNoise(picture.bitmap, 150, 700, 3);
  TPictureFile reference;
  DecodeJpegInStrips(test::AsBytes(EncodeJpegInOnePass(picture, {})), reference, 1);
  const auto code = [&](bool& same) {
    TPictureFile read;
    const int strips = DecodeJpegInStrips(test::AsBytes(EncodeJpegInStrips(picture, {}, 3)), read, 3);
    same = strips == 3 && test::SamePixels(read.bitmap, reference.bitmap);
  };
  bool same_here = false, same_there = false;
  std::thread other(code, std::ref(same_there));
  code(same_here);
  other.join();
  EXPECT_TRUE(same_here);
  EXPECT_TRUE(same_there);
}

}  // namespace
}  // namespace qb
