#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/arguments.h"
#include "component/fit.h"
#include "graphics/picture_file.h"

namespace qb::cli {

namespace {

constexpr const char* kVersion = "quibrel 1.0.0";
constexpr const char* kUsage =
    "usage: quibrel [--fit] [--quality N] INPUT OUTPUT [EFFECT ...]\n"
    "       quibrel --list | --help | --version\n";

// A failure of the work itself (exit status 1).
class WorkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool fit = false;
  int quality = 90;
  std::string input, output;
  TPictureFormat format = TPictureFormat::Png;
  std::vector<EffectCall> effects;
};

std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

TPictureFormat OutputFormat(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  const std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : Lowercase(path.substr(dot));
  if (ext == ".bmp") return TPictureFormat::Bmp;
  if (ext == ".png") return TPictureFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return TPictureFormat::Jpeg;
  throw UsageError("cannot tell the output format of " + Quoted(path) + ": name it .bmp, .png, .jpg or .jpeg");
}

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fit") {
      o.fit = true;
    } else if (a == "--quality") {
      if (i + 1 == args.size()) throw UsageError("--quality needs a number from 1 to 100");
      const std::int64_t q = ParseValue(args[++i], {"--quality", ParamType::Int});
      if (q < 1 || q > 100) throw UsageError("--quality must be from 1 to 100, not " + Quoted(args[i]));
      o.quality = int(q);
    } else if (a.size() > 1 && a[0] == '-' && positional.size() < 2) {
      throw UsageError("unknown option " + Quoted(a));
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) throw UsageError(positional.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT");
  o.input = positional[0];
  o.output = positional[1];
  o.format = OutputFormat(o.output);
  for (std::size_t i = 2; i < positional.size(); ++i) o.effects.push_back(ParseEffectCall(positional[i]));
  return o;
}

void PrintList(std::ostream& out) {
  for (const EffectInfo& e : Effects()) {
    std::string call = Lowercase(e.name);
    for (std::size_t i = 0; i < e.params.size(); ++i) call += (i ? "," : ":") + std::string(e.params[i].name);
    out << call << "\n    " << e.description << "\n";
    for (const Param& p : e.params) out << "    " << DescribeParam(p) << "\n";
    out << "    e.g. " << Lowercase(e.name) << (e.params.empty() ? "" : ":") << e.example << "\n";
  }
}

void PrintHelp(std::ostream& out) {
  out << kUsage
      << "\nLoads INPUT (BMP, JPEG or PNG; the content decides), applies the EFFECTs in order and\n"
         "writes OUTPUT in the format its extension names (.bmp, .png, .jpg, .jpeg).\n"
         "An EFFECT is NAME or NAME:ARG,ARG,... with NAME in any case.\n\n"
         "  --fit        first fit the picture into 204 x 153 as the demonstration window does\n"
         "  --quality N  JPEG quality 1..100 (default 90)\n"
         "  --list       list every effect with its parameters\n"
         "  --version    print the version\n\n"
         "Exit status: 0 done, 1 the work failed (input, effect or output), 2 usage error.\n"
         "OUTPUT is replaced only when everything succeeded.\n\nEffects:\n";
  PrintList(out);
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes `bytes` to a new file beside `path` and renames it into place, so
// that `path` is either untouched or completely written.
void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : dir) + ".quibrel-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw WorkError(SystemError("cannot write in " + Quoted(dir)));
  temp = name.data();
  auto fail = [&](const std::string& what) {
    const std::string message = SystemError(what);
    close(fd);
    unlink(temp.c_str());
    throw WorkError(message);
  };
  struct stat existing {};
  mode_t mode;
  if (stat(path.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write " + Quoted(path));
    done += std::size_t(n);
  }
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) fail("cannot write " + Quoted(path));
  if (close(fd) != 0) {
    const std::string message = SystemError("cannot write " + Quoted(path));
    unlink(temp.c_str());
    throw WorkError(message);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const std::string message = SystemError("cannot replace " + Quoted(path));
    unlink(temp.c_str());
    throw WorkError(message);
  }
}

void Run(Options& o) {
  TQuibrel picture;
  try {
    LoadPicture(o.input, picture.Picture.Bitmap());
  } catch (const EPictureError& e) {
    throw WorkError("cannot read " + Quoted(o.input) + ": " + e.what());
  }
  for (EffectCall& call : o.effects) {
    try {
      LoadBitmaps(call);
    } catch (const EPictureError& e) {
      throw WorkError(std::string(call.effect->name) + ": cannot read " + e.what());
    }
  }
  if (o.fit) {
    TBitmap loaded;
    loaded.Assign(picture.Picture.Bitmap());
    FitPicture(picture, loaded);
  }
  for (const EffectCall& call : o.effects) {
    try {
      call.effect->apply(picture, call.args);
    } catch (const std::bad_alloc&) {
      throw WorkError(std::string(call.effect->name) + " failed: out of memory");
    } catch (const std::exception& e) {
      throw WorkError(std::string(call.effect->name) + " failed: " + e.what());
    }
  }
  std::string bytes;
  try {
    bytes = EncodePicture(picture.Picture.Bitmap(), o.format, o.quality);
  } catch (const EPictureError& e) {
    throw WorkError("cannot write " + Quoted(o.output) + ": " + e.what());
  }
  WriteFileAtomically(o.output, bytes);
}

}  // namespace

int RunQuibrel(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (args.size() == 1 && args[0] == "--help") return PrintHelp(out), kExitOk;
  if (args.size() == 1 && args[0] == "--list") return PrintList(out), kExitOk;
  if (args.size() == 1 && args[0] == "--version") return (out << kVersion << "\n"), kExitOk;
  try {
    Options options = ParseCommandLine(args);
    Run(options);
    return kExitOk;
  } catch (const UsageError& e) {
    err << "quibrel: " << e.what() << " (quibrel --help shows the usage)\n";
    return kExitUsage;
  } catch (const WorkError& e) {
    err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    err << "quibrel: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << "quibrel: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qb::cli
