// The tariff catalogue server's response body, as any server may send it: read line by line
// and written into a catalogue that already holds entries. Each written value is a complete
// tariff stored under its id's plain decimal name, in valid UTF-8; no entry is ever deleted; and
// the pairs read do not depend on how the bytes were cut into pieces on their way.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tariff.h"
#include "common/tariff_catalogue.h"
#include "fuzz/fuzz_check.h"
#include "platform/core/text.h"
#include "platform/testing/memory_registry.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Read(std::string_view body, size_t chunk) {
  Pairs pairs;
  common::CatalogueBodyReader reader([&](std::string_view k, std::string_view v) {
    pairs.emplace_back(std::string(k), std::string(v));
  });
  for (size_t i = 0; i < body.size(); i += chunk) {
    if (!reader.Feed(body.substr(i, chunk))) break;
  }
  reader.Finish();
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Pairs whole = Read(body, body.size() + 1);
  FUZZ_CHECK(Read(body, 1) == whole);
  FUZZ_CHECK(Read(body, 7) == whole);
  for (const auto& [key, value] : whole) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(key.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
  }

  platform::testing::MemoryRegistry registry;
  const std::string path(common::kTariffCatalogueKeyPath);
  (void)registry.CreateKey(platform::RegRoot::kLocalMachine, path);
  (void)registry.SetValue(platform::RegRoot::kLocalMachine, path,
                          platform::RegValue::Text("5", "0 1 2 3 0 0 0 1|Kept"));
  {
    common::CatalogueWriter writer(registry);
    for (const auto& [key, value] : whole) writer.Apply(key, value);
  }
  auto values = registry.ListValues(platform::RegRoot::kLocalMachine, path);
  FUZZ_CHECK(values.ok());
  bool kept = false;
  for (const platform::RegValue& v : *values) {
    kept = kept || v.name == "5";
    const std::optional<int32_t> id = common::CatalogueKeyId(v.name);
    FUZZ_CHECK(id && std::to_string(*id) == v.name);
    common::Tariff t;
    FUZZ_CHECK(common::ParseTariff(v.text, &t));
    FUZZ_CHECK(platform::Utf16ToUtf8(platform::Utf8ToUtf16(v.text)) == v.text);
  }
  FUZZ_CHECK(kept);
  return 0;
}
