// A taskbar icon bar's stored text ("%d %lf %d %d %x"): any text gives settings (the bar's
// defaults when it cannot be read), they store back to a text that reads the same, and the fill
// level comes out 0..5 without undefined behaviour for any inputs.
#include <cstdint>
#include <string>

#include "common/icon_bar_settings.h"
#include "fuzz/fuzz_check.h"

namespace {

common::IconBarInputs Inputs(uint32_t v, int64_t inclusive, uint32_t block) {
  common::IconBarInputs in;
  in.speed = in.session = in.day = in.day_inclusive = in.month = in.battery = v;
  in.month_inclusive = inclusive;
  in.block_size = block;
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int index = size % common::kIconBarCount;
  common::IconBarSettings bar = common::ParseIconBar(index, &text);
  FUZZ_CHECK(bar.bar_index == index);

  const std::string stored = common::FormatIconBar(bar);
  common::IconBarSettings back = common::ParseIconBar(index, &stored);
  FUZZ_CHECK(back.type == bar.type && back.data_unit == bar.data_unit &&
             back.reset_when_full == bar.reset_when_full && back.colour == bar.colour);
  FUZZ_CHECK(common::FormatIconBar(back) == stored);

  for (const common::IconBarInputs& in :
       {Inputs(0, 0, 1), Inputs(12345, 20971520, 10240), Inputs(0xFFFFFFFF, INT64_MAX, 1),
        Inputs(0xFFFFFFFF, INT64_MIN, 0)}) {
    int level = common::IconBarLevel(bar, in);
    FUZZ_CHECK(level >= 0 && level <= common::kMaxBarLevel);
  }
  return 0;
}
