/*
 * Runs a counting callback through RunPartsOnThreads and checks that each part runs exactly once,
 * on a thread of its own, with part 0 on the calling thread.
 */
#include "component/schedule.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qb {
namespace {

// The way ParallelParts runs where threads exist without OpenMP.
TEST(RunPartsOnThreadsTest, EveryPartOnceEachOnItsOwnThreadTheFirstOnTheCaller) {
  for (int parts : {1, 2, 5}) {
    std::mutex lock;
    std::vector<int> runs(std::size_t(parts), 0);
    std::set<std::thread::id> threads;
    std::thread::id first;
    RunPartsOnThreads(parts, [&](int part) {
      // Parts may run at the same time, and they share the counts, the set of ids and `first`.
      const std::lock_guard<std::mutex> hold(lock);
      ++runs[std::size_t(part)];
      threads.insert(std::this_thread::get_id());
      if (part == 0) first = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(std::size_t(parts), 1)) << parts;
    // Fewer ids than parts would mean that two parts shared a thread.
    EXPECT_EQ(threads.size(), std::size_t(parts));
    EXPECT_EQ(first, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace qb
