/*
 * Keeps a ring of per-second transfer rates computed from a running byte total, with the index of
 * the highest rate kept current as slots are overwritten.
 */
#include "service/speed_samples.h"

namespace service {

void SpeedSamples::Tick(uint32_t total_bytes, platform::UtcSeconds now) {
  // A total smaller than the last one is taken as a restart of the counter, so all of it counts as
  // moved.
  uint32_t moved = total_bytes >= last_total_ ? total_bytes - last_total_ : total_bytes;
  last_total_ = total_bytes;
  index_ = (index_ + 1) % kCount;
  if (!timed_) {
    last_time_ = now;
    timed_ = true;
  }
  if (now == last_time_) return;
  samples_[index_] = moved / (now - last_time_);
  last_time_ = now;
  if (index_ == highest_) {
    // The highest is being overwritten: find the new one among all samples.
    uint32_t best = 0;
    for (int i = 0; i < kCount; ++i) {
      if (samples_[i] > best) {
        best = samples_[i];
        highest_ = i;
      }
    }
  }
  if (samples_[index_] > samples_[highest_]) highest_ = index_;
}

void SpeedSamples::Clear() {
  samples_.fill(0);
  index_ = 0;
  highest_ = 0;
}

void SpeedSamples::ClearSamples() {
  samples_.fill(0);
  highest_ = 0;
}

}  // namespace service
