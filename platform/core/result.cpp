/*
 * Holds the out-of-line parts of Status and Result: the code names, the mapping from errno, the
 * "Code: message" text, and the abort taken when value() is read from an error result.
 */
#include "platform/core/result.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::kOk: return "OK";
    case ErrorCode::kNotFound: return "NotFound";
    case ErrorCode::kInvalidArgument: return "InvalidArgument";
    case ErrorCode::kIoError: return "IoError";
    case ErrorCode::kUnavailable: return "Unavailable";
    case ErrorCode::kCorruption: return "Corruption";
    case ErrorCode::kPermissionDenied: return "PermissionDenied";
  }
  return "Unknown";
}

// The message is "what: " followed by the system text for err. Missing paths map to NotFound,
// access and read-only errors to PermissionDenied, bad or overlong names to InvalidArgument, busy
// and broken connections to Unavailable, and every other errno to IoError.
Status Status::FromErrno(int err, const std::string& what) {
  std::string msg = what + ": " + std::strerror(err);
  switch (err) {
    case ENOENT:
    case ENOTDIR: return NotFound(std::move(msg));
    case EACCES:
    case EPERM:
    case EROFS: return PermissionDenied(std::move(msg));
    case EINVAL:
    case ENAMETOOLONG: return InvalidArgument(std::move(msg));
    case EAGAIN:
    case EBUSY:
    case ECONNREFUSED:
    case EPIPE:
    case ECONNRESET: return Unavailable(std::move(msg));
    default: return IoError(std::move(msg));
  }
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  return std::string(ErrorCodeName(code_)) + ": " + message_;
}

// It prints the status to stderr and aborts, so it never returns, as its [[noreturn]] declaration
// requires.
void ResultValueOfError(const Status& status) {
  std::fprintf(stderr, "value() of an error result: %s\n", status.ToString().c_str());
  std::abort();
}

}  // namespace platform
