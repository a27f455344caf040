// Saving a picture so that a failure never leaves a partial or changed file,
// nor a signal a temporary one.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "graphics/codecs.h"
#include "graphics/quoted.h"
#include "quibrel/picture_file.h"

namespace qb {
namespace {

std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files being written, for RemoveTemporaryFiles, which may run
// in a signal handler: a list of slots read there without locks or
// allocation. A slot is `taken` by one writer; its path is a file to remove
// while `live`. Slots are added at the head when all are taken, never
// removed, so that there are as many as saves have ever run at once.
struct TTemporarySlot {
  std::atomic<bool> taken{false}, live{false};
  char path[PATH_MAX];
  TTemporarySlot* next = nullptr;
};
std::atomic<TTemporarySlot*> g_temporaries{nullptr};

// A slot taken for the caller: a free one, or a new one added to the list.
TTemporarySlot& TakeSlot() {
  for (TTemporarySlot* slot = g_temporaries.load(); slot; slot = slot->next)
    if (!slot->taken.exchange(true)) return *slot;
  auto* slot = new TTemporarySlot;
  slot->taken = true;
  slot->next = g_temporaries.load();
  while (!g_temporaries.compare_exchange_weak(slot->next, slot)) {
  }
  return *slot;
}

// The saves between making a temporary file and listing it, and whether a
// cleanup signal is ending the process. The signal may be handled on any
// other thread: the handler sets `g_ending` and waits for `g_listing` to
// come to none before it removes the listed files, and a save that sees
// `g_ending` makes no file, so that no file is made that it misses.
std::atomic<int> g_listing{0};
std::atomic<bool> g_ending{false};

// Blocks the cleanup signals in this thread while in scope, so that a file
// and its slot are made and given up together.
class TCleanupSignalsBlocked {
 public:
  TCleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCleanupSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~TCleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TCleanupSignalsBlocked(const TCleanupSignalsBlocked&) = delete;
  TCleanupSignalsBlocked& operator=(const TCleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// A new file made by mkstemp from `name_template`, listed in a slot for
// RemoveTemporaryFiles while it exists under that name (unlisted when the
// name does not fit a slot, or no new slot can be had). The destructor
// closes and removes it unless it was renamed. Fd() is negative when mkstemp
// failed, or a cleanup signal is ending the process.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& name_template) : name_(name_template.begin(), name_template.end()) {
    name_.push_back('\0');
    const TCleanupSignalsBlocked blocked;
    ++g_listing;
    if (!g_ending) MakeAndList();
    --g_listing;
  }
  ~TTemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (exists_) unlink(name_.data());
    Unlist();
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Fd() const { return fd_; }
  // Closes the file; false, with errno set, when that failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  // Renames the file to `path`; false, with errno set, when that failed.
  bool RenameTo(const std::string& path) {
    const TCleanupSignalsBlocked blocked;
    if (rename(name_.data(), path.c_str()) != 0) return false;
    exists_ = false;
    Unlist();
    return true;
  }

 private:
  void Unlist() {
    if (!slot_) return;
    slot_->live = false;
    slot_->taken = false;
    slot_ = nullptr;
  }

  std::vector<char> name_;
  // Makes the file and lists it where the name fits a slot (and a new slot
  // could be had).
  void MakeAndList() {
    try {
      if (name_.size() <= sizeof TTemporarySlot::path) slot_ = &TakeSlot();
    } catch (const std::bad_alloc&) {
    }
    fd_ = mkstemp(name_.data());
    exists_ = fd_ >= 0;
    if (!exists_) return Unlist();
    if (!slot_) return;
    std::memcpy(slot_->path, name_.data(), name_.size());
    slot_->live = true;
  }

  int fd_ = -1;
  bool exists_ = false;  // a file of this name is ours to remove
  TTemporarySlot* slot_ = nullptr;
};

// Removes the listed temporary files, then lets the signal end the process
// as it would have: SA_RESETHAND restored its default action, and the signal
// raised again is delivered once the handler returns.
extern "C" void RemoveTemporariesAndDie(int signal) {
  g_ending = true;
  while (g_listing != 0) {
  }
  RemoveTemporaryFiles();
  raise(signal);
}

// A failed write to the file being saved, with the errno it gave.
struct TWriteFailed {
  int error;
};

// Writes all of `bytes` to `fd`, throwing TWriteFailed when it cannot.
void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw TWriteFailed{n < 0 ? errno : ENOSPC};
    bytes = bytes.subspan(std::size_t(n));
  }
}

// Passes an encoder's bytes to a file a mebibyte at a time, so that what
// the encoder makes in small pieces costs few system calls and what it makes
// in large ones is written without a copy.
class TFileSink final : public TByteSink {
 public:
  explicit TFileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  using TByteSink::Write;
  void Write(std::span<const std::uint8_t> bytes) override {
    if (buffer_.size() + bytes.size() > kBufferBytes) Flush();
    if (bytes.size() >= kBufferBytes) return WriteAll(fd_, bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  void Flush() {
    WriteAll(fd_, buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;
  int fd_;
  std::vector<std::uint8_t> buffer_;
};

// The permission bits of the file at `path`, without setuid, setgid and
// sticky; nothing when there is none.
std::optional<mode_t> ExistingMode(const std::string& path) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) != 0) return std::nullopt;
  return existing.st_mode & 0777;
}

// The permission bits a new file gets under the process's umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a save to `path` writes: `path` itself, or where the symbolic
// links it names lead, so that a save writes through a link as `cp` does
// and keeps it. A link's target need not exist; a loop of links is left to
// the rename, which then replaces the first.
std::string LinkTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;  // as the kernel follows
  std::string target = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t size = readlink(target.c_str(), buffer.data(), buffer.size() - 1);
    if (size < 0) return target;
    const std::string next(buffer.data(), std::size_t(size));
    const std::size_t slash = target.find_last_of('/');
    target = next.starts_with('/') || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
  }
  return path;
}

// Encodes `picture` into a new file beside `path` and renames it into place,
// so that `path` is either untouched or completely written. A file being
// replaced is only replaced once the new one is on the disk, so that a crash
// cannot lose both; a new name is not synced, since a crash can at worst
// leave a partial new file and loses nothing the user had.
void SaveAtomically(const std::string& path, const TPictureFile& picture, TPictureFormat format,
                    const TSaveOptions& options) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  TTemporaryFile temp((slash == std::string::npos ? std::string() : dir) + ".quibrel-XXXXXX");
  if (temp.Fd() < 0) throw EPictureError(SystemError("cannot write in " + Quoted(dir)));
  const auto fail = [](const std::string& what) { throw EPictureError(SystemError(what)); };
  try {
    TFileSink sink(temp.Fd());
    EncodePicture(picture, format, options, sink);
    sink.Flush();
  } catch (const TWriteFailed& failed) {
    errno = failed.error;
    fail("cannot write " + Quoted(path));
  } catch (const EPictureError& e) {
    throw EPictureError("cannot write " + Quoted(path) + ": " + e.what());
  }
  const std::optional<mode_t> replaced = ExistingMode(path);
  if (fchmod(temp.Fd(), replaced.value_or(NewFileMode())) != 0 || (replaced && fsync(temp.Fd()) != 0) ||
      !temp.Close())
    fail("cannot write " + Quoted(path));
  if (!temp.RenameTo(path)) fail("cannot replace " + Quoted(path));
}

}  // namespace

TPictureFormat PictureFormatOfName(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  const std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : Lowercase(path.substr(dot));
  if (ext == ".bmp") return TPictureFormat::Bmp;
  if (ext == ".png") return TPictureFormat::Png;
  if (ext == ".jpg" || ext == ".jpeg") return TPictureFormat::Jpeg;
  if (ext == ".webp") return TPictureFormat::WebP;
  if (ext == ".tif" || ext == ".tiff") return TPictureFormat::Tiff;
  if (ext == ".avif") return TPictureFormat::Avif;
  if (ext == ".heic" || ext == ".heif") return TPictureFormat::Heic;
  throw EPictureError("cannot tell the output format of " + Quoted(path) +
                      ": name it .bmp, .png, .jpg, .jpeg, .webp, .tif, .tiff, .avif or .heic");
}

void RemoveTemporaryFiles() noexcept {
  for (TTemporarySlot* slot = g_temporaries.load(); slot; slot = slot->next)
    if (slot->live) unlink(slot->path);
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kCleanupSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : kCleanupSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

void SavePicture(const std::string& path, const TBitmap& bitmap, int jpeg_quality) {
  TPictureFile picture;
  picture.bitmap.Assign(bitmap);
  TSaveOptions options;
  options.quality = jpeg_quality;
  SavePicture(path, picture, options);
}

void SavePicture(const std::string& path, const TPictureFile& picture, const TSaveOptions& options) {
  SaveAtomically(LinkTarget(path), picture, PictureFormatOfName(path), options);
}

}  // namespace qb
