// A progress line on a terminal: redrawn in place while long work runs,
// erased when it is done. Off when standard error is no terminal, or with
// --quiet; then it writes nothing at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace qb::cli {

class Progress {
 public:
  Progress(std::ostream& err, bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What is being done now; the line shows it with the time it has taken,
  // once the work has run longer than a glance.
  void Show(const std::string& what);
  // Writes a message line to standard error, above the progress line.
  void Report(const std::string& line);

 private:
  void Draw();
  void Erase();
  void Tick();

  std::ostream& err_;
  const bool enabled_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool drawn_ = false;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  std::thread ticker_;
};

}  // namespace qb::cli
