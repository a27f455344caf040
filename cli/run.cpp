#include "cli/run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/documentation.h"
#include "cli/progress.h"
#include "component/fit.h"
#include "graphics/quoted.h"
#include "quibrel/engine.h"
#include "quibrel/version.h"

namespace qb::cli {

namespace {

// A failure of the work itself (exit status 1).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxStreamBytes = std::size_t(1) << 30;

// Reports what is being done: an effect's name, a file's.
using StatusFn = std::function<void(const std::string&)>;

// All of standard input; more than 1 GiB is refused, as for files.
std::vector<std::uint8_t> ReadStream(std::istream& in) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t size = 0;;) {
    bytes.resize(size + (std::size_t(1) << 20));
    in.read(reinterpret_cast<char*>(bytes.data() + size), std::streamsize(bytes.size() - size));
    size += std::size_t(in.gcount());
    if (size > kMaxStreamBytes) throw EPictureError("standard input is larger than 1 GiB");
    if (!in) {
      if (in.bad()) throw EPictureError("standard input cannot be read");
      bytes.resize(size);
      return bytes;
    }
  }
}

std::string DescribeInput(const std::string& input) {
  return input == kStandardStream ? "standard input" : Quoted(input);
}

// Reads every picture the effects take as arguments, once for each distinct
// file, before any work.
void LoadEffectPictures(std::vector<EffectCall>& effects) {
  std::map<std::string, std::shared_ptr<TBitmap>> loaded;
  for (EffectCall& call : effects) {
    for (EffectArg& arg : call.args) {
      if (arg.path.empty()) continue;
      std::shared_ptr<TBitmap>& picture = loaded[arg.path];
      if (!picture) {
        picture = std::make_shared<TBitmap>();
        try {
          LoadPicture(arg.path, *picture);
        } catch (const EPictureError& e) {
          throw WorkError(std::string(call.effect->name) + ": cannot read " + Quoted(arg.path) + ": " + e.what());
        }
      }
      arg.bitmap = picture;
    }
  }
}

// The call with picture arguments of its own: effects may resize or convert
// the pictures they are given, and each run must meet them as they were
// read. Copies share their pixels until one changes.
EffectCall OwnCopy(const EffectCall& call) {
  EffectCall copy = call;
  for (EffectArg& arg : copy.args) {
    if (!arg.bitmap) continue;
    auto own = std::make_shared<TBitmap>();
    own->Assign(*arg.bitmap);
    arg.bitmap = std::move(own);
  }
  return copy;
}

void ReadInput(const CommandLine& line, const std::string& input, std::istream& in, TPictureFile& file) {
  try {
    if (input == kStandardStream)
      DecodePicture(ReadStream(in), file, line.load);
    else
      LoadPicture(input, file, line.load);
  } catch (const EPictureError& e) {
    throw WorkError("cannot read " + DescribeInput(input) + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw WorkError("cannot read " + DescribeInput(input) + ": out of memory");
  }
}

std::string DescribeOutput(const std::string& output) {
  return output == kStandardStream ? std::string("standard output") : Quoted(output);
}

TPictureFormat OutputFormat(const CommandLine& line, const std::string& output) {
  return output == kStandardStream ? FormatOfName(line.format) : PictureFormatOfName(output);
}

// Refuses, before any work, a picture the output format cannot hold.
void CheckOutputSize(const CommandLine& line, const std::string& output, const TBitmap& bitmap) {
  try {
    CheckEncodable(OutputFormat(line, output), bitmap.Width(), bitmap.Height());
  } catch (const EPictureError& e) {
    throw WorkError("cannot write " + DescribeOutput(output) + ": " + e.what());
  }
}

void FitPictureAndAlpha(TQuibrel& picture, TPictureFile& file) {
  try {
    TBitmap loaded;
    loaded.Assign(picture.Picture.Bitmap());
    const FittedSize fitted = FitPicture(picture, loaded);
    if (file.HasAlpha()) FitPlane(file.alpha, loaded.Width(), loaded.Height(), fitted);
  } catch (const std::bad_alloc&) {
    throw WorkError("--fit failed: out of memory");
  }
}

// Runs one call, moving the alpha beside the picture as the call moves the
// pixels.
void ApplyEffect(const EffectCall& call, TQuibrel& picture, TPictureFile& file) {
  const std::string name = call.effect->name;
  try {
    call.Apply(picture, file.alpha);
  } catch (const std::bad_alloc&) {
    throw WorkError(name + " failed: out of memory");
  } catch (const std::exception& e) {
    throw WorkError(name + " failed: " + e.what());
  }
}

// The effects in order. With `pictures`, each call's picture arguments are
// read when it runs and dropped after their last call (one picture); without,
// the calls' pictures were read beforehand, and each call gets its own copy.
void ApplyEffects(std::vector<EffectCall>& effects, TQuibrel& picture, TPictureFile& file,
                  TPictureArguments* pictures, const StatusFn& status) {
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (status)
      status(EffectCallName(*effects[i].effect) + " (" + std::to_string(i + 1) + " of " +
             std::to_string(effects.size()) + ")");
    if (!pictures) {
      ApplyEffect(OwnCopy(effects[i]), picture, file);
      continue;
    }
    try {
      pictures->Load(i);
    } catch (const EPictureError& e) {
      throw WorkError(std::string(effects[i].effect->name) + ": cannot read " + e.what());
    }
    ApplyEffect(effects[i], picture, file);
    pictures->Release(i);
  }
}

void WriteOutput(const CommandLine& line, const std::string& output, const TPictureFile& file, Streams& streams) {
  try {
    if (output != kStandardStream) return SavePicture(output, file, line.save);
    const std::string bytes = EncodePicture(file, FormatOfName(line.format), line.save);
    streams.out.write(bytes.data(), std::streamsize(bytes.size()));
    streams.out.flush();
    if (!streams.out) throw WorkError("cannot write standard output");
  } catch (const EPictureError& e) {
    throw WorkError(output == kStandardStream ? std::string("cannot write standard output: ") + e.what() : e.what());
  } catch (const std::bad_alloc&) {
    throw WorkError("cannot write " + DescribeOutput(output) + ": out of memory");
  }
}

// One picture from `input` to `output`: read and turned upright, fitted if
// asked, the effects in order from the generator's start, written safely
// with its alpha and metadata.
void ProcessPicture(const CommandLine& line, std::vector<EffectCall>& effects, TPictureArguments* pictures,
                    const std::string& input, const std::string& output, Streams& streams, const StatusFn& status) {
  if (status) status("reading " + DescribeInput(input));
  TPictureFile file;
  ReadInput(line, input, streams.in, file);
  TQuibrel picture;
  picture.Picture.Bitmap() = std::move(file.bitmap);
  if (line.fit) FitPictureAndAlpha(picture, file);
  CheckOutputSize(line, output, picture.Picture.Bitmap());
  RandSeed = 0;
  ApplyEffects(effects, picture, file, pictures, status);
  if (status) status("writing " + DescribeOutput(output));
  file.bitmap = std::move(picture.Picture.Bitmap());
  WriteOutput(line, output, file, streams);
}

int RunOne(CommandLine& line, Streams& streams, Progress& progress) {
  if (line.output == kStandardStream && streams.out_is_terminal)
    throw UsageError("standard output is a terminal: name an OUTPUT file or redirect it");
  TPictureArguments pictures(line.effects);
  ProcessPicture(line, line.effects, &pictures, line.inputs[0], line.output, streams,
                 [&](const std::string& what) { progress.Show(what); });
  return kExitOk;
}

// The files run in parallel, `jobs` at a time; the cores left over go to
// each file's effects, so the machine is used without being oversubscribed.
int RunBatch(CommandLine& line, Streams& streams, Progress& progress) {
  LoadEffectPictures(line.effects);
  std::error_code error;
  std::filesystem::create_directories(line.output_dir, error);
  if (error) throw WorkError("cannot create " + Quoted(line.output_dir) + ": " + error.message());
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = std::min(line.jobs > 0 ? line.jobs : cores, int(line.inputs.size()));
  SetThreadCount(std::max(1, cores / jobs));

  const std::size_t total = line.inputs.size();
  std::atomic<std::size_t> next{0}, succeeded{0}, failed{0};
  const auto show_count = [&] {
    progress.Show(std::to_string(succeeded + failed) + " of " + std::to_string(total) + " files" +
                  (failed ? ", " + std::to_string(failed) + " failed" : ""));
  };
  show_count();
  const auto work = [&] {
    for (std::size_t i; (i = next++) < total;) {
      const std::string& input = line.inputs[i];
      try {
        ProcessPicture(line, line.effects, nullptr, input, BatchOutputPath(line, input), streams, nullptr);
        ++succeeded;
      } catch (const WorkError& e) {
        progress.Report(std::string("quibrel: ") + e.what());
        ++failed;
      } catch (const std::bad_alloc&) {
        progress.Report("quibrel: " + Quoted(input) + ": out of memory");
        ++failed;
      }
      show_count();
    }
  };
  std::vector<std::thread> workers;
  for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failed == 0) return kExitOk;
  progress.Report("quibrel: " + std::to_string(succeeded) + " of " + std::to_string(total) + " files done, " +
                  std::to_string(failed) + " failed");
  return kExitFailure;
}

int Process(CommandLine& line, Streams& streams) {
  Progress progress(streams.err, streams.err_is_terminal && !line.quiet);
  return line.Batch() ? RunBatch(line, streams, progress) : RunOne(line, streams, progress);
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
        throw UsageError(e.what());
      }
      break;
    case Request::Process: break;
  }
  return kExitOk;
}

}  // namespace

int RunQuibrel(int argc, const char* const* argv, Streams streams) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  try {
    CommandLine line = ParseCommandLine(args);
    return line.request == Request::Process ? Process(line, streams) : Answer(line, streams);
  } catch (const UsageError& e) {
    streams.err << "quibrel: " << e.what() << " (quibrel --help shows the usage)\n";
    return kExitUsage;
  } catch (const WorkError& e) {
    streams.err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    streams.err << "quibrel: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    streams.err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qb::cli
