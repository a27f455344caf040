/*
 * Keeps one status line on a terminal from a background thread, which wakes every 100 ms to redraw
 * it while callers merely replace its text. One mutex guards the text, the drawn flag and the
 * writes made here, so a reported message cannot mix with a redraw. The destructor clears the line
 * and stops the thread.
 */
#include "cli/progress.h"

#include <cstdio>

namespace qb::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Work shorter than this shows no progress line: it would only flicker.
constexpr auto kGlance = std::chrono::milliseconds(300);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled), since_(Clock::now()) {
  if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() {
  if (!enabled_) return;
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
    Erase();
  }
  // Runs with the lock released: the ticker must retake the mutex to leave its wait, so joining
  // under it would deadlock.
  wake_.notify_all();
  ticker_.join();
}

void Progress::Show(const std::string& what) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  what_ = what;
}

void Progress::Report(const std::string& line) {
  const std::lock_guard lock(mutex_);
  Erase();
  err_ << line << "\n" << std::flush;
}

// The line: what is being done and for how long; erases what it drew before.
void Progress::Draw() {
  // 12345 ms gives 123 tenths, shown as 12.3 s.
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since_).count() / 100;
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, " (%lld.%lld s)", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  err_ << "\r\033[K" << "quibrel: " << what_ << elapsed << std::flush;
  drawn_ = true;
}

void Progress::Erase() {
  if (!drawn_) return;
  err_ << "\r\033[K" << std::flush;
  drawn_ = false;
}

void Progress::Tick() {
  std::unique_lock lock(mutex_);
  // A timeout returns false and may redraw; done_ returns true and ends the loop.
  while (!wake_.wait_for(lock, kRedraw, [this] { return done_; }))
    if (!what_.empty() && Clock::now() - since_ >= kGlance) Draw();
}

}  // namespace qb::cli
