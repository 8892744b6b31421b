// A profile's history file as the deliverables read it, whatever a crash or another program left
// in it: the reader gives exactly the whole 12-byte records of the file, then the pending hour;
// an append after any content keeps every whole record and adds one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/history_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_file.h"

namespace {

std::string ReadFile() {
  int fd = open(fuzz::ScratchPath().c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t whole = size / common::kHistoryRecordSize;
  fuzz::WriteScratch(std::string_view(reinterpret_cast<const char*>(data), size));
  const common::HistoryRecord pending{0x5F000000, 7, 9};
  for (const std::optional<common::HistoryRecord>& with :
       {std::optional<common::HistoryRecord>(), std::optional(pending)}) {
    auto reader = common::HistoryReader::Open(fuzz::ScratchPath(), with);
    FUZZ_CHECK(reader.count() == whole + (with ? 1 : 0));
    common::HistoryRecord record;
    for (size_t i = 0; i < whole; ++i) {
      FUZZ_CHECK(reader.ReadRecord(&record));
      const uint8_t* at = data + i * common::kHistoryRecordSize;
      FUZZ_CHECK(record == common::DecodeHistoryRecord(at));
      unsigned char encoded[common::kHistoryRecordSize];
      common::EncodeHistoryRecord(record, encoded);
      FUZZ_CHECK(std::memcmp(encoded, at, sizeof(encoded)) == 0);
    }
    if (with) {
      FUZZ_CHECK(reader.ReadRecord(&record));
      FUZZ_CHECK(record == *with);
    }
    FUZZ_CHECK(!reader.ReadRecord(&record));
  }

  // An append puts its record over a partial tail and keeps every whole record.
  const common::HistoryRecord added{0x60000000, 1, 2};
  FUZZ_CHECK(common::AppendRecordToFile(fuzz::ScratchPath(), added).ok());
  const std::string after = ReadFile();
  const size_t kept = whole * common::kHistoryRecordSize;
  FUZZ_CHECK(after.size() == kept + common::kHistoryRecordSize);
  FUZZ_CHECK(std::memcmp(after.data(), data, kept) == 0);
  FUZZ_CHECK(common::DecodeHistoryRecord(reinterpret_cast<const unsigned char*>(after.data()) +
                                         kept) == added);
  return 0;
}
