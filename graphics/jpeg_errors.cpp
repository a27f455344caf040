// libjpeg's errors and warnings turned into jumps back to the guarded step.
// Warnings about damaged data count as errors, so a truncated or corrupt
// file is refused rather than half decoded.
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

// Warnings (level −1) stop decoding like errors, except the three that say
// nothing about the pixels: a damaged ICC profile is left out and noted, as
// other readers do; trace messages are dropped.
void StopOnWarning(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_BOGUS_ICC) {
    reinterpret_cast<TJpegErrors*>(info->err)->damaged_icc = true;
    return;
  }
  if (code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM) StopOnError(info);
}

}  // namespace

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
