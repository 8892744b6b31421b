// The history both report benchmarks read: ten years of hourly records (87,600) from
// 2016-01-01 00:00 UTC, with varied amounts.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "common/history_file.h"

namespace bench_report {

inline constexpr int kYears = 10;
inline constexpr int kRecords = kYears * 365 * 24;           // 87,600
inline constexpr uint32_t kFirstHour = 1451606400;           // 2016-01-01 00:00 UTC
inline constexpr uint32_t kLastHour = kFirstHour + 3600u * (kRecords - 1);

inline uint32_t Received(int i) { return 20000u + static_cast<uint32_t>(i * 7919u % 400000u); }
inline uint32_t Sent(int i) { return 1000u + static_cast<uint32_t>(i * 104729u % 50000u); }

// Writes the records to `path` as the service's history file; false when it cannot.
inline bool WriteTenYears(const std::string& path) {
  std::string bytes;
  bytes.reserve(kRecords * common::kHistoryRecordSize);
  for (int i = 0; i < kRecords; ++i) {
    unsigned char record[common::kHistoryRecordSize];
    common::EncodeHistoryRecord({kFirstHour + 3600u * i, Received(i), Sent(i)}, record);
    bytes.append(reinterpret_cast<char*>(record), sizeof record);
  }
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

}  // namespace bench_report
