/*
 * Turns parsed arguments into work and an exit code. A request other than processing is answered
 * on standard output; processing runs either one input, which may use the standard streams, or a
 * batch of files shared out among threads. A single run lets its errors climb to the entry point,
 * which prints them and picks the code, while a batch reports the failures it catches file by file
 * and carries on. Messages during the work go through the progress object, which keeps them apart
 * from its own line.
 */
#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/documentation.h"
#include "cli/progress.h"
#include "graphics/quoted.h"
#include "quibrel/engine.h"
#include "quibrel/pipeline.h"
#include "quibrel/version.h"

namespace qb::cli {

namespace {

// What the run reads: a file, or standard input from `in_fd`, judged by its
// first bytes before the rest is read, and streamed as a file is when it is
// one.
TRunSource Source(const std::string& input, int in_fd) {
  if (input != kStandardStream) return TRunSource::File(input);
  return {"standard input",
          [in_fd](TPictureFile& file, const TLoadOptions& options) { ReadPicture(in_fd, file, options); }};
}

// What the run writes: a file, or standard output in the --format format.
TRunTarget Target(const CommandLine& line, const std::string& output, std::ostream& out) {
  if (output != kStandardStream) return TRunTarget::File(output);
  return TRunTarget::Stream(FormatOfName(line.format), "standard output", [&out](const std::string& bytes) {
    // Cleared first, so that a nonzero value after the write does not stem from an earlier call;
    // if it is still zero, the general text is used.
    errno = 0;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushed before the check, so that a failure held back by buffering shows up here rather than
    // after success was returned.
    out.flush();
    if (!out) throw EPictureError(errno ? std::strerror(errno) : "the stream failed");
  });
}

TRunOptions RunOptions(const CommandLine& line, Progress& progress, TRunMessage status) {
  TRunOptions options = line.FileOptions();
  options.status = std::move(status);
  // What an output loses is told unless --quiet.
  if (!line.quiet) options.notice = [&progress](const std::string& notice) { progress.Report("quibrel: " + notice); };
  return options;
}

int RunOne(const CommandLine& line, Streams& streams, Progress& progress) {
  const std::string& output = line.outputs[0];
  if (line.inputs[0] == kStandardStream && streams.in_is_terminal)
    throw UsageError("standard input is a terminal: name an INPUT file or redirect it");
  if (output == kStandardStream && streams.out_is_terminal)
    throw UsageError("standard output is a terminal: name an OUTPUT file or redirect it");
  RunFile(Source(line.inputs[0], streams.in_fd), Target(line, output, streams.out), line.effects,
          RunOptions(line, progress, [&](const std::string& what) { progress.Show(what); }));
  return kExitOk;
}

// The files run in parallel, `jobs` at a time; the cores left over go to
// each file's effects, so the machine is used without being oversubscribed.
int RunBatch(const CommandLine& line, Progress& progress) {
  // Prepared once on this thread before the workers start, because they all use the same object.
  TPictureArguments pictures(line.effects);
  pictures.ReadAll();
  CreateOutputFolder(line.output_dir);
  // hardware_concurrency may return 0 when the count is unknown; that counts as one core.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = std::min(line.jobs > 0 ? line.jobs : cores, int(line.inputs.size()));
  // With 8 cores and 3 jobs each file gets 8 / 3 = 2 threads; with more jobs than cores the
  // quotient is 0 and is raised to 1.
  SetThreadCount(std::max(1, cores / jobs));

  const std::size_t total = line.batch.size();
  // Atomic because the workers update them without a lock; next is the index of the first file not
  // yet claimed.
  std::atomic<std::size_t> next{0}, succeeded{0}, failed{0};
  for (const TBatchFile& file : line.batch)
    if (!file.refusal.empty()) {
      progress.Report("quibrel: " + file.refusal);
      ++failed;
    }
  // With 2 succeeded and 1 failed out of 5 the text is "3 of 5 files, 1 failed".
  const auto show_count = [&] {
    progress.Show(std::to_string(succeeded + failed) + " of " + std::to_string(total) + " files" +
                  (failed ? ", " + std::to_string(failed) + " failed" : ""));
  };
  show_count();
  // No status callback here: with several files under way, the line shows the count instead.
  const TRunOptions options = RunOptions(line, progress, nullptr);
  const auto work = [&] {
    // The fetch and increment are one atomic step, so no two workers get the same index.
    for (std::size_t i; (i = next++) < total;) {
      const TBatchFile& file = line.batch[i];
      // Passed over without touching the counts; refusals were already counted before the workers
      // started.
      if (file.output.empty()) continue;
      try {
        RunFile(TRunSource::File(file.input), TRunTarget::File(file.output), pictures, options);
        ++succeeded;
      } catch (const Exception& e) {
        progress.Report(std::string("quibrel: ") + e.what());
        ++failed;
      } catch (const std::bad_alloc&) {
        // Handled inside the worker, since an exception leaving a thread's function would
        // terminate the process.
        progress.Report("quibrel: " + Quoted(file.input) + ": out of memory");
        ++failed;
      }
      show_count();
    }
  };
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread is itself one of the jobs; a single job starts no
  // thread.
  for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failed == 0) return kExitOk;
  progress.Report("quibrel: " + std::to_string(succeeded) + " of " + std::to_string(total) + " files done, " +
                  std::to_string(failed) + " failed");
  return kExitFailure;
}

int Process(const CommandLine& line, Streams& streams) {
  // Destroyed on return and on a throw alike, so the progress line is gone before RunQuibrel
  // prints an error.
  Progress progress(streams.err, streams.err_is_terminal && !line.quiet);
  return line.Batch() ? RunBatch(line, progress) : RunOne(line, streams, progress);
}

int Answer(const CommandLine& line, Streams& streams) {
  switch (line.request) {
    case Request::Help: PrintHelp(streams.out); break;
    case Request::Version: streams.out << "quibrel " QUIBREL_VERSION_STRING "\n"; break;
    case Request::List:
      if (line.list_effect.empty()) {
        PrintList(streams.out);
        break;
      }
      try {
        PrintEffect(streams.out, EffectNamed(line.list_effect));
      } catch (const EArgumentError& e) {
        // Rethrown as a usage error, so that an unknown effect name ends with kExitUsage and the
        // hint at --help.
        throw UsageError(e.what());
      }
      break;
    case Request::Process: break;
  }
  return kExitOk;
}

}  // namespace

int RunQuibrel(int argc, const char* const* argv, Streams streams) {
  // Skips the program name; with argc 0 the minimum keeps the start from passing the end, and the
  // list is empty.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  try {
    const CommandLine line = ParseCommandLine(args);
    return line.request == Request::Process ? Process(line, streams) : Answer(line, streams);
  } catch (const UsageError& e) {
    streams.err << "quibrel: " << e.what() << " (quibrel --help shows the usage)\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    // Stands ahead of the std::exception handler, which would otherwise catch bad_alloc too and
    // print its what() text.
    streams.err << "quibrel: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    streams.err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qb::cli
