// The 40-byte DataReply as the main application and the Today item receive it: a short block is
// refused, any 40 bytes decode, and decoding then encoding gives the same 40 bytes back.
#include <algorithm>
#include <cstdint>
#include <span>

#include "common/messages.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = common::DecodeDataReply(std::span<const unsigned char>(data, size));
  FUZZ_CHECK(reply.ok() == (size >= common::kDataReplySize));
  if (!reply.ok()) return 0;
  auto block = common::EncodeDataReply(*reply);
  FUZZ_CHECK(std::equal(block.begin(), block.end(), data));
  auto again = common::DecodeDataReply(block);
  FUZZ_CHECK(again.ok());
  // Compared as bytes: a NaN cost is not equal to itself.
  FUZZ_CHECK(common::EncodeDataReply(*again) == block);
  return 0;
}
