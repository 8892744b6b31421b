/*
 * Writes output either straight to a stream or descriptor, or into a uniquely named new file
 * beside the target that Commit syncs and renames over it. Open picks one of three paths: standard
 * output, an existing non-regular file written in place, or a new file. Write and Commit do
 * nothing once failed() is true. Fail records the first error and calls Discard, which closes the
 * descriptor and removes any new file not yet renamed; the destructor calls Discard too.
 */
#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace app {
namespace {

// The folder that holds `path`, for syncing the rename.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare name is in the current folder, so "out.txt" gives "."; "/x" gives "/".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::FILE* standard_output) {
  if (path == "-") {
    stream_ = standard_output;
    return true;
  }
  struct stat st;
  // An existing target that is not a regular file is opened for writing in place, with no new file
  // and no rename, so target_ and temp_ stay empty.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || Fail(errno);
  }
  target_ = path;
  mode_t mode = 0666;  // narrowed by the umask
  if (::stat(path.c_str(), &st) == 0) {
    // A link is followed: the file it names is replaced, the link stays.
    char real[PATH_MAX];
    // For an existing target, a link is resolved to the file it names, and that file's permission
    // bits are kept for the new one.
    if (::realpath(path.c_str(), real)) target_ = real;
    mode = st.st_mode & 07777;
  }
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name joins the process id with a counter shared by every OutputFile in the process, e.g.
    // "out.txt.new-412-0"; only a name that already exists leads to another try, up to 100.
    temp_ = target_ + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temp_.clear();
    return Fail(errno);
  }
  // An existing file's mode is set explicitly so the umask does not narrow it; a failure here is
  // ignored.
  if (mode != 0666) (void)::fchmod(fd_, mode);
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  if (failed()) return false;
  if (stream_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) return Fail(errno);
    return true;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::Commit() {
  if (failed()) return false;
  if (stream_) return std::fflush(stream_) == 0 || Fail(errno);
  if (temp_.empty()) {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || Fail(errno);
  }
  if (::fsync(fd_) != 0) return Fail(errno);
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temp_.clear();
  // The new name on the disk too.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool OutputFile::Fail(int error_number) {
  // Only the first error is kept; an errno of 0 is reported as EIO.
  if (error_.empty()) error_ = std::strerror(error_number ? error_number : EIO);
  Discard();
  return false;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

common::ReportSink ExportTo(OutputFile* file, platform::Locale& locale) {
  auto encoder = std::make_shared<common::ExportEncoder>(locale);
  // bytes is a buffer kept across calls of the mutable sink; the encoder is shared by copies of
  // the sink, and file must outlive it.
  return [file, encoder, bytes = std::string()](std::string_view piece) mutable {
    return file->Write(encoder->Encode(piece, &bytes));
  };
}

}  // namespace app
