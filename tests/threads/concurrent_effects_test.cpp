// Effects on different TQuibrel objects in different threads at the same
// time: each thread has its own generator, so every result equals the one
// the same effects give alone. The ThreadSanitizer build runs this file on
// its own (scripts/test.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "quibrel/effects.h"
#include "quibrel/engine.h"
#include "quibrel/picture_file.h"
#include "test_support.h"

namespace qb {
namespace {

using test::Bytes;

// Every declared effect with its defaults, pictures loaded. Effects may
// convert or resize the pictures given as arguments, so each thread loads its
// own.
std::vector<EffectCall> DefaultCalls() {
  const std::filesystem::path source_dir = std::filesystem::path(QB_STORED_PICTURES_DIR).parent_path().parent_path();
  std::vector<EffectCall> calls;
  for (const EffectDecl& effect : Effects()) {
    calls.push_back({&effect, effect.DefaultArguments()});
    for (EffectArg& arg : calls.back().args)
      if (!arg.path.empty()) arg.path = (source_dir / arg.path).string();
    calls.back().LoadBitmaps();
  }
  return calls;
}

// The bytes of each call in `order` applied to a copy of `photo`, the
// generator at 0 before the first and left running between the others, so
// that a thread whose generator another thread disturbed gives other bytes.
std::vector<std::vector<std::uint8_t>> RunChain(const std::vector<EffectCall>& calls, const std::vector<int>& order,
                                                 const TBitmap& photo) {
  std::vector<std::vector<std::uint8_t>> results;
  RandSeed = 0;
  for (const int i : order) {
    TQuibrel control;
    control.Picture.Bitmap().Assign(photo);
    calls[std::size_t(i)].Apply(control);
    results.push_back(Bytes(control.Picture.Bitmap()));
  }
  return results;
}

class ConcurrentEffectsTest : public testing::Test {
 protected:
  // One thread per effect call inside each effect, so that only the threads
  // this test starts run at once.
  void SetUp() override { SetThreadCount(1); }
  void TearDown() override { SetThreadCount(0); }
};

TEST_F(ConcurrentEffectsTest, EveryEffectGivesTheSameBytesAsAloneWhileAnotherThreadRuns) {
  const std::vector<EffectCall> calls = DefaultCalls();
  TBitmap photo;
  LoadPicture(test::StoredPicturePath("original-204x153.bmp"), photo);
  std::vector<int> forward, backward;
  for (int i = 0; i < int(calls.size()); ++i) forward.push_back(i);
  backward.assign(forward.rbegin(), forward.rend());
  const auto alone_forward = RunChain(calls, forward, photo);
  const auto alone_backward = RunChain(calls, backward, photo);

  constexpr int kThreads = 4;
  std::vector<std::vector<std::vector<std::uint8_t>>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { together[t] = RunChain(DefaultCalls(), t % 2 ? backward : forward, photo); });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], t % 2 ? alone_backward : alone_forward) << "thread " << t;
}

TEST_F(ConcurrentEffectsTest, EachThreadStartsWithItsOwnGeneratorAtZero) {
  RandSeed = 12345;
  std::uint32_t seen = 1;
  std::thread([&] { seen = RandSeed; }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(RandSeed, 12345u);
  RandSeed = 0;
}

}  // namespace
}  // namespace qb
