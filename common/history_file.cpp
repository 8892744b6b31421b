/*
 * Stores and reads the per-profile history files through POSIX calls. AppendRecordToFile is the
 * write path: it makes the folders, opens the file owner-only, seeks past its whole records, then
 * writes, syncs and cuts back on failure. HistoryReader streams a file through a block buffer:
 * ReadRecord serves from the buffer, ReadRecordSlow refills it through Refill and, once the file
 * part is done, gives the pending record once. HistoryStore turns a profile into a phone path from
 * its registry settings, maps it with to_host_, and builds appends, counts, random reads and
 * readers on that path.
 */
#include "common/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/settings.h"

namespace common {

namespace {

using platform::Status;

// Closes a descriptor when the scope ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, so each descriptor has one closer to close it.
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

Status CreateParentFolders(const std::string& host_path) {
  std::filesystem::path parent = std::filesystem::path(host_path).parent_path();
  if (parent.empty()) return Status::Ok();
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);  // an existing folder is not an error
  if (ec) return Status::FromErrno(ec.value(), "create folder " + parent.string());
  return Status::Ok();
}

Status WriteAll(int fd, const unsigned char* data, size_t size, const std::string& what) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // An interrupted write is retried; a partial write is continued from where it stopped.
      if (errno == EINTR) continue;
      return Status::FromErrno(errno, what);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

}  // namespace

void EncodeHistoryRecord(const HistoryRecord& record, unsigned char out[kHistoryRecordSize]) {
  const uint32_t fields[3] = {record.time, record.received, record.sent};
  for (int f = 0; f < 3; ++f) {
    // Each field is stored low byte first: byte b of field f lands at f * 4 + b.
    for (int b = 0; b < 4; ++b) out[f * 4 + b] = static_cast<unsigned char>(fields[f] >> (8 * b));
  }
}

std::optional<HistoryRecord> PendingRecord(uint32_t last_time, uint32_t received, uint32_t sent) {
  // A last_time of 0 means there is no pending hour. The cast keeps the sum at 32 bits, so
  // 4294967295 and 1 add to 0 and yield nothing.
  if (last_time == 0 || static_cast<uint32_t>(received + sent) == 0) return std::nullopt;
  return HistoryRecord{last_time, received, sent};
}

Status AppendRecordToFile(const std::string& host_path, const HistoryRecord& record) {
  Status folders = CreateParentFolders(host_path);
  if (!folders.ok()) return folders;
  // The history is its owner's alone: made readable by the owner only, and an older file
  // that others could read is tightened.
  int fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status::FromErrno(errno, "open " + host_path);
  FdCloser closer(fd);

  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::FromErrno(errno, "stat " + host_path);
  // Keeps the owner and special bits and drops group and other; a failed chmod does not stop the
  // append.
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 07700);
  // A partial record at the end (an interrupted append) is overwritten by this one.
  off_t at = st.st_size - st.st_size % static_cast<off_t>(kHistoryRecordSize);
  if (::lseek(fd, at, SEEK_SET) < 0) return Status::FromErrno(errno, "seek " + host_path);

  unsigned char bytes[kHistoryRecordSize];
  EncodeHistoryRecord(record, bytes);
  // The caller resets the pending counters in the registry after this returns: the record must
  // survive a power cut first, or the hour would be lost from both places.
  Status written = WriteAll(fd, bytes, sizeof bytes, "write " + host_path);
  // The sync runs only after a complete write, and its failure counts as a failed append.
  if (written.ok() && ::fdatasync(fd) != 0) written = Status::FromErrno(errno, "sync " + host_path);
  if (!written.ok()) {
    // A failed append leaves no record behind: the caller keeps the hour and writes it again
    // later, and a record that made it to the file anyway would then count twice.
    (void)::ftruncate(fd, at);
  }
  return written;
}

// ---------------------------------------------------------------------------------------------

HistoryReader HistoryReader::Open(const std::string& host_path,
                                  std::optional<HistoryRecord> pending) {
  HistoryReader reader;
  reader.path_ = host_path;
  reader.pending_ = pending;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  // An unopenable file leaves fd_ at -1 with no file records, so reading yields only the pending
  // record.
  if (fd < 0) return reader;
  struct stat st;
  // Anything that is not a regular file, such as a folder, reads as empty too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return reader;
  }
  if ((st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 07700);  // see AppendRecordToFile
  reader.fd_ = fd;
  // Integer division leaves out a partial tail, and the count fixed here caps every later reading.
  reader.file_records_ = static_cast<uint64_t>(st.st_size) / kHistoryRecordSize;
  reader.unread_file_records_ = reader.file_records_;
  if (reader.file_records_ > 0) {
    reader.buffer_ = std::make_unique<unsigned char[]>(kBlockBytes);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  } else {
    // An empty file gets no buffer and no descriptor; the first read goes straight to the pending
    // record.
    reader.CloseFile();
  }
  return reader;
}

// The moved-from reader keeps no descriptor, no unread records and no pending record, so it reads
// nothing and closes nothing.
HistoryReader::HistoryReader(HistoryReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      file_records_(other.file_records_),
      unread_file_records_(std::exchange(other.unread_file_records_, 0)),
      pending_(std::exchange(other.pending_, std::nullopt)),
      pending_done_(other.pending_done_),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      end_(std::exchange(other.end_, 0)) {}

HistoryReader& HistoryReader::operator=(HistoryReader&& other) noexcept {
  if (this != &other) {
    // Closes its own descriptor before taking the other's, so that descriptor is not left open.
    CloseFile();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    file_records_ = other.file_records_;
    unread_file_records_ = std::exchange(other.unread_file_records_, 0);
    pending_ = std::exchange(other.pending_, std::nullopt);
    pending_done_ = other.pending_done_;
    buffer_ = std::move(other.buffer_);
    pos_ = std::exchange(other.pos_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

HistoryReader::~HistoryReader() { CloseFile(); }

void HistoryReader::Rewind() {
  CloseFile();
  pos_ = end_ = 0;
  pending_done_ = false;
  unread_file_records_ = 0;
  // A reader that had no file records at open has nothing to reopen and goes straight to the
  // pending record.
  if (file_records_ == 0) return;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // If the reopen fails, the file part is empty and only the pending record follows.
  if (fd < 0) return;
  fd_ = fd;
  unread_file_records_ = file_records_;
  // The buffer is made here when it is absent, as after a move took it away.
  if (!buffer_) buffer_ = std::make_unique<unsigned char[]>(kBlockBytes);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void HistoryReader::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HistoryReader::ReadRecordSlow(HistoryRecord* out) {
  if (Refill()) {
    *out = DecodeHistoryRecord(buffer_.get() + pos_);
    pos_ += kHistoryRecordSize;
    return true;
  }
  // pending_done_ makes the pending record come exactly once per reading.
  if (pending_ && !pending_done_) {
    pending_done_ = true;
    *out = *pending_;
    return true;
  }
  return false;
}

// Reads the next block of whole records into the buffer. False when the file part is done.
bool HistoryReader::Refill() {
  // Reset first, so a false return leaves ReadRecord's fast path empty.
  pos_ = end_ = 0;
  if (fd_ < 0 || unread_file_records_ == 0) {
    CloseFile();
    return false;
  }
  // A full block, or just the records left from the count at open, so records appended later are
  // never read.
  size_t want = kBlockRecords < unread_file_records_ ? kBlockBytes
                                                     : unread_file_records_ * kHistoryRecordSize;
  size_t got = 0;
  while (got < want) {
    // read may return less than asked, so the loop goes on until want is reached, the file ends or
    // an error occurs.
    ssize_t n = ::read(fd_, buffer_.get() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank or cannot be read: what is missing is skipped
    got += static_cast<size_t>(n);
  }
  size_t records = got / kHistoryRecordSize;
  // For example, getting 100 of 120 bytes gives 8 records: the 4 extra bytes are dropped and the
  // file part ends.
  if (got < want) {
    unread_file_records_ = 0;  // a short read ends the file part; its partial tail is dropped
  } else {
    unread_file_records_ -= records;
  }
  end_ = records * kHistoryRecordSize;
  // With nothing whole read, the descriptor is closed and the caller moves on to the pending
  // record.
  if (records == 0) {
    CloseFile();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

HistoryStore::HistoryStore(platform::Registry& registry, std::string exe_folder,
                           PhonePathMapper to_host)
    : registry_(registry), exe_folder_(std::move(exe_folder)), to_host_(std::move(to_host)) {
  while (!exe_folder_.empty() && exe_folder_.back() == '\\') exe_folder_.pop_back();
}

std::string HistoryStore::HistoryFilePath(int profile) const {
  SettingsKey key = ProfileKey(registry_, profile);
  std::string own = key.ReadText(kHistoryFileNameValue, "");
  // A file name set for the profile wins over the default.
  if (!own.empty()) return own;
  // The constructor stripped exe_folder_'s trailing backslashes, so this join gives a single
  // separator.
  return exe_folder_ + "\\" + std::string(kDefaultHistoryFileName);
}

platform::Status HistoryStore::AppendRecord(int profile, const HistoryRecord& record) const {
  return AppendRecordToFile(to_host_(HistoryFilePath(profile)), record);
}

uint64_t HistoryStore::RecordCount(int profile) const {
  struct stat st;
  std::string path = to_host_(HistoryFilePath(profile));
  // A missing file or anything that is not a regular file counts as 0 records.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size) / kHistoryRecordSize;
}

std::optional<HistoryRecord> HistoryStore::RecordAt(int profile, uint64_t index) const {
  std::string path = to_host_(HistoryFilePath(profile));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FdCloser closer(fd);
  unsigned char bytes[kHistoryRecordSize];
  ssize_t n = ::pread(fd, bytes, sizeof bytes, static_cast<off_t>(index * kHistoryRecordSize));
  // A short read, whether the index is past the end or lands on the partial last record, gives
  // nothing.
  if (n != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  return DecodeHistoryRecord(bytes);
}

HistoryReader HistoryStore::OpenHistory(int profile, bool with_pending) const {
  std::optional<HistoryRecord> pending;
  if (with_pending) {
    SettingsKey product = ProductKey(registry_);
    PendingPairNames names = PendingPairNamesOf(profile);
    // A missing value reads as 0, so a missing lastTime makes PendingRecord give nothing.
    uint32_t last_time = product.TryReadDword(kLastTimeValue).value_or(0);
    uint32_t received = product.TryReadDword(names.received).value_or(0);
    uint32_t sent = product.TryReadDword(names.sent).value_or(0);
    pending = PendingRecord(last_time, received, sent);
  }
  return HistoryReader::Open(to_host_(HistoryFilePath(profile)), pending);
}

}  // namespace common
