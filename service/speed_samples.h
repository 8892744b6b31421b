// The current speed: one sample per second of the bytes moved, the highest of the last 20
// samples being the speed shown everywhere.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/clock.h"

namespace service {

class SpeedSamples {
 public:
  static constexpr int kCount = 20;

  // One second of the timer: `total_bytes` is the current key's transfer so far (received +
  // sent, rounding excluded). A total below the previous one means the totals were cleared in
  // between; then the total itself is what moved. Two calls within one UTC second advance the
  // slot without writing a sample.
  void Tick(uint32_t total_bytes, platform::UtcSeconds now);
  // A new session of the current connection: everything starts over.
  void Clear();
  // The end of a session: samples and the highest go, the slot index stays.
  void ClearSamples();

  // Bytes per second: the highest of the last samples.
  uint32_t Current() const { return samples_[highest_]; }
  int index() const { return index_; }
  int highest() const { return highest_; }
  uint32_t sample(int i) const { return samples_[i]; }

 private:
  std::array<uint32_t, kCount> samples_{};
  int index_ = 0;
  int highest_ = 0;
  uint32_t last_total_ = 0;
  platform::UtcSeconds last_time_ = 0;
  bool timed_ = false;
};

}  // namespace service
