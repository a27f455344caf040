// Saving a picture so that a failure never leaves a partial or changed file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "graphics/quoted.h"
#include "quibrel/picture_file.h"

namespace qb {
namespace {

std::string Lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The permission bits a new file beside an existing `path` takes: the
// existing file's, or those a new file gets under the process's umask.
mode_t ModeFor(const std::string& path) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes `bytes` to a new file beside `path` and renames it into place, so
// that `path` is either untouched or completely written.
void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : dir) + ".quibrel-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw EPictureError(SystemError("cannot write in " + Quoted(dir)));
  temp = name.data();
  auto fail = [&](const std::string& what) {
    const std::string message = SystemError(what);
    close(fd);
    unlink(temp.c_str());
    throw EPictureError(message);
  };
  const mode_t mode = ModeFor(path);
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
    throw EPictureError(message);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const std::string message = SystemError("cannot replace " + Quoted(path));
    unlink(temp.c_str());
    throw EPictureError(message);
  }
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
  throw EPictureError("cannot tell the output format of " + Quoted(path) +
                      ": name it .bmp, .png, .jpg, .jpeg, .webp, .tif or .tiff");
}

void SavePicture(const std::string& path, const TBitmap& bitmap, int jpeg_quality) {
  TPictureFile picture;
  picture.bitmap.Assign(bitmap);
  TSaveOptions options;
  options.quality = jpeg_quality;
  SavePicture(path, picture, options);
}

void SavePicture(const std::string& path, const TPictureFile& picture, const TSaveOptions& options) {
  const TPictureFormat format = PictureFormatOfName(path);
  std::string bytes;
  try {
    bytes = EncodePicture(picture, format, options);
  } catch (const EPictureError& e) {
    throw EPictureError("cannot write " + Quoted(path) + ": " + e.what());
  }
  WriteFileAtomically(path, bytes);
}

}  // namespace qb
