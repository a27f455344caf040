// libjpeg's errors and warnings turned into jumps back to the guarded step.
// Warnings about damaged data count as errors, so a truncated or corrupt
// file is refused rather than half decoded; those that leave the pixels
// whole are noted instead by a lenient reader.
#include "graphics/jpeg_private.h"

namespace qb::jpeg {
namespace {

// Records why libjpeg stopped and jumps back to the guarded step.
[[noreturn]] void StopOnError(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JERR_INPUT_EOF)
    std::snprintf(message, sizeof message, "file is truncated");
  else
    info->err->format_message(info, message);
  StopWith(info, message);
}

// Notes a warning that leaves the pixels whole; false for one that tells of
// damage. Bytes where a marker was due (junk between segments, padding after
// a scan's data or a restart interval's, a segment shorter than its length
// says) are skipped by libjpeg as other readers skip them, every coefficient
// decoded; a damaged ICC profile is left out, as other readers leave it.
bool NoteHarmless(TJpegErrors& errors, int code, const int* parameters) {
  if (code == JWRN_EXTRANEOUS_DATA) {
    if (errors.extraneous_markers++ == 0) errors.first_extraneous_marker = parameters[1];
    errors.extraneous_bytes += unsigned(parameters[0]);
    return true;
  }
  if (code == JWRN_BOGUS_ICC) {
    errors.damaged_icc = true;
    return true;
  }
  return false;
}

// Warnings (level −1) stop decoding like errors, except those a lenient
// reader notes and the two about header values libjpeg does without (an
// unknown JFIF version or Adobe transform); trace messages are dropped.
void StopOnWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto& errors = *reinterpret_cast<TJpegErrors*>(info->err);
  const int code = info->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  if (!errors.lenient || !NoteHarmless(errors, code, info->err->msg_parm.i)) StopOnError(info);
}

}  // namespace

std::vector<std::string> WarningsOf(const TJpegErrors& errors) {
  std::vector<std::string> warnings;
  if (errors.damaged_icc) warnings.push_back("JPEG: damaged ICC profile left out");
  if (errors.extraneous_markers == 1) {
    char line[128];
    std::snprintf(line, sizeof line, "JPEG: %llu extraneous bytes before marker 0x%02x skipped",
                  static_cast<unsigned long long>(errors.extraneous_bytes), errors.first_extraneous_marker);
    warnings.emplace_back(line);
  } else if (errors.extraneous_markers > 1) {
    warnings.push_back("JPEG: " + std::to_string(errors.extraneous_bytes) + " extraneous bytes before " +
                       std::to_string(errors.extraneous_markers) + " markers skipped");
  }
  return warnings;
}

void StopWith(j_common_ptr info, const char* message) {
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(errors->jump, 1);
}

jpeg_error_mgr* InstallErrors(TJpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = StopOnError;
  errors.manager.emit_message = StopOnWarning;
  return &errors.manager;
}

}  // namespace qb::jpeg
