// The per-profile history file: 12-byte records {UTC hour, received, sent}, little-endian, no
// header. The service appends one record per profile and flush; readers stream the file in large
// blocks and may add the pending hour from the registry as one more record at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/registry.h"
#include "platform/core/result.h"

namespace common {

struct HistoryRecord {
  uint32_t time = 0;  // UTC seconds, a whole hour
  uint32_t received = 0;
  uint32_t sent = 0;
  bool operator==(const HistoryRecord&) const = default;
};

inline constexpr size_t kHistoryRecordSize = 12;
inline constexpr std::string_view kDefaultHistoryFileName = "Tallyband.dat";
inline constexpr std::string_view kHistoryFileNameValue = "filename";

void EncodeHistoryRecord(const HistoryRecord& record, unsigned char out[kHistoryRecordSize]);
inline HistoryRecord DecodeHistoryRecord(const unsigned char* in) {
  auto le32 = [](const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  };
  return {le32(in), le32(in + 4), le32(in + 8)};
}

// The pending hour as a record: {last_time, received, sent} when "lastTime" is set and the pair
// is not 0 modulo 2^32 (a pair that wrapped to 0 carries nothing a reader could show).
std::optional<HistoryRecord> PendingRecord(uint32_t last_time, uint32_t received, uint32_t sent);

// Turns a phone path ("\Program Files\Tallyband\Tallyband.dat") into the host file that holds
// it. The composition root passes the device's file-system mapping; tests pass their own.
using PhonePathMapper = std::function<std::string(std::string_view phone_path)>;

// Appends one record to the file at `host_path`: creates the missing folders and the file, puts
// the record over a partial record left at the end by an interrupted write, and makes the write
// durable before returning. IoError (or the errno's code) when the file cannot be opened,
// created, written or synced; the file is then cut back to its whole records, so a failed append
// never leaves a record that a later retry would repeat.
platform::Status AppendRecordToFile(const std::string& host_path, const HistoryRecord& record);

// Streams the records of one history file, then the pending record if one was given. The record
// count is fixed when the reader opens: records appended later are not read. Owns its file
// descriptor; not thread-safe.
class HistoryReader {
 public:
  // A file that cannot be opened (missing, unreadable) reads as empty.
  static HistoryReader Open(const std::string& host_path, std::optional<HistoryRecord> pending);

  HistoryReader(HistoryReader&& other) noexcept;
  HistoryReader& operator=(HistoryReader&& other) noexcept;
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;
  ~HistoryReader();

  // Whole records in the file at open (a partial tail is not counted), plus 1 with a pending
  // record.
  uint64_t count() const { return file_records_ + (pending_ ? 1 : 0); }
  bool has_pending() const { return pending_.has_value(); }

  // Reads again from the first record: as many file records as at open, then the same pending
  // record, so every reading gives the same records (a file cleared meanwhile gives what is left).
  void Rewind();

  // The next record into *out; false after the last. Records come in file order, then the
  // pending one. If the file shrank while open (a profile was cleared), the missing records are
  // skipped and the pending record still follows.
  bool ReadRecord(HistoryRecord* out) {
    if (pos_ < end_) {
      *out = DecodeHistoryRecord(buffer_.get() + pos_);
      pos_ += kHistoryRecordSize;
      return true;
    }
    return ReadRecordSlow(out);
  }

 private:
  // 5461 records: one read() of just under 64 KB per refill.
  static constexpr size_t kBlockRecords = 5461;
  static constexpr size_t kBlockBytes = kBlockRecords * kHistoryRecordSize;

  HistoryReader() = default;
  bool ReadRecordSlow(HistoryRecord* out);
  bool Refill();
  void CloseFile();

  std::string path_;
  int fd_ = -1;
  uint64_t file_records_ = 0;
  uint64_t unread_file_records_ = 0;
  std::optional<HistoryRecord> pending_;
  bool pending_done_ = false;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// The history files of the five profiles as the deliverables find them: the profile's "filename"
// value when it is set, else the default file in the executable's folder. The registry must
// outlive the store.
class HistoryStore {
 public:
  // `exe_folder` is the phone folder of the running executable ("\Program Files\Tallyband").
  HistoryStore(platform::Registry& registry, std::string exe_folder, PhonePathMapper to_host);

  // Phone path of the profile's history file.
  std::string HistoryFilePath(int profile) const;
  // Appends to the profile's file (see AppendRecordToFile). Posting the service's quit request on
  // failure is the caller's business.
  platform::Status AppendRecord(int profile, const HistoryRecord& record) const;
  // Whole records in the profile's file now (0 when it is missing): the index the next append
  // writes at.
  uint64_t RecordCount(int profile) const;
  // The record at `index` of the profile's file; nothing when the file is shorter.
  std::optional<HistoryRecord> RecordAt(int profile, uint64_t index) const;
  // A reader over the profile's file; with `with_pending`, the profile's pending-hour counters
  // from the product key follow as one more record (see PendingRecord). The pending values are
  // read without creating them: only the service writes them.
  HistoryReader OpenHistory(int profile, bool with_pending) const;

 private:
  platform::Registry& registry_;
  std::string exe_folder_;
  PhonePathMapper to_host_;
};

}  // namespace common
