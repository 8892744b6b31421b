#include "common/tariff_catalogue.h"

#include <charconv>
#include <string>

#include "common/tariff.h"

namespace common {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// "%d" skips these before the number.
bool IsScanfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The response's bytes are characters of the same code (no code page): Latin-1 to UTF-8.
std::string BytesAsCharacters(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::optional<int32_t> CatalogueKeyId(std::string_view key_line) {
  size_t i = 0;
  while (i < key_line.size() && IsScanfSpace(key_line[i])) ++i;
  std::string_view number = key_line.substr(i);
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty() || number[0] < '0' || number[0] > '9') return std::nullopt;
  int64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  const int64_t id = negative ? -magnitude : magnitude;
  if (id < INT32_MIN || id > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(id);
}

bool CatalogueBodyReader::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (ended_) return false;
    if (at_line_start_) {
      if (IsLineEnd(c)) {
        if (!skipped_ending_) {
          skipped_ending_ = true;  // the rest of the previous line's ending
        } else {
          EndLine();  // an empty line
        }
        continue;
      }
      at_line_start_ = false;
      line_.push_back(c);
      continue;
    }
    if (IsLineEnd(c)) {
      EndLine();
    } else {
      line_.push_back(c);
    }
  }
  return !ended_;
}

void CatalogueBodyReader::EndLine() {
  if (!have_key_) {
    if (line_.empty()) {
      ended_ = true;
    } else {
      key_ = std::move(line_);
      have_key_ = true;
    }
  } else {
    sink_(key_, line_);
    have_key_ = false;
  }
  line_.clear();
  at_line_start_ = true;
  skipped_ending_ = false;
}

void CatalogueBodyReader::Finish() {
  if (ended_) return;
  // What was read of a value line counts; a key line alone has no entry.
  if (have_key_) EndLine();
  ended_ = true;
}

CatalogueWriter::CatalogueWriter(platform::Registry& registry)
    : key_(registry, platform::RegRoot::kLocalMachine, std::string(kTariffCatalogueKeyPath)) {}

bool CatalogueWriter::Apply(std::string_view key_line, std::string_view value_line) {
  const std::optional<int32_t> id = CatalogueKeyId(key_line);
  if (!id) return false;
  const std::string value = BytesAsCharacters(value_line);
  Tariff tariff;
  if (!ParseTariff(value, &tariff)) return false;
  // Stored under the id's plain decimal form, the name the Tariff page loads an entry by, so
  // that "+12" or " 12" replace entry 12 instead of adding one that could never be loaded.
  if (!key_.WriteText(std::to_string(*id), value)) return false;
  ++written_;
  return true;
}

int UpdateTariffCatalogue(platform::Registry& registry, std::string_view server,
                          CatalogueFetcher& fetcher) {
  CatalogueWriter writer(registry);
  const std::string path = ProductKey(registry).ReadText(kUpdatePathValue, "");
  CatalogueBodyReader reader(
      [&](std::string_view key, std::string_view value) { writer.Apply(key, value); });
  const int result =
      fetcher.Fetch(server, path, [&](std::string_view bytes) { return reader.Feed(bytes); });
  // Only a body that ended as it should completes its last line; after a broken transfer the
  // line being read may be cut anywhere.
  if (result == kCatalogueOk) reader.Finish();
  return result;
}

}  // namespace common
