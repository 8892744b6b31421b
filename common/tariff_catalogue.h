// The tariff catalogue update: the response's line rules, which entries are written, and the
// result codes. The transfer itself is behind CatalogueFetcher, so that the rules are tested
// without a network and the HTTP client can be tried against a server of the test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "platform/core/registry.h"

namespace common {

// Result codes of an update; any code but kCatalogueOk means "Error while updating tariffs.".
enum CatalogueResult : int {
  kCatalogueOk = 0,
  kCatalogueNoConnection = 4,   // no server named, or it cannot be reached
  kCatalogueOpenFailed = 5,     // the request for the object path could not be made
  kCatalogueSendFailed = 6,     // the request could not be sent
  kCatalogueExchangeError = 7,  // the exchange broke off (time-out, error status, transfer error)
};

// Product key values that name the catalogue server (host, optionally "host:port") and the
// object path asked of it.
inline constexpr std::string_view kUpdateServerValue = "updatetariffsserver";
inline constexpr std::string_view kUpdatePathValue = "updatetariffsurl";

// Fetches the catalogue's body. Bytes are handed to `on_bytes` as they arrive; it returns false
// to stop the transfer early (the list ended), which is not an error. Returns a CatalogueResult:
// kCatalogueOk when the body ended (also when the server closed the connection early),
// otherwise the code of the step that failed. Runs on the calling thread and blocks it.
class CatalogueFetcher {
 public:
  virtual ~CatalogueFetcher() = default;
  virtual int Fetch(std::string_view server, std::string_view path,
                    const std::function<bool(std::string_view bytes)>& on_bytes) = 0;
};

// The catalogue id a key line names: one decimal integer (leading blanks and a sign allowed, as
// "%d" reads it) with nothing after it, within 32 bits. "12a", "12 " and "" name none.
std::optional<int32_t> CatalogueKeyId(std::string_view key_line);

// Splits a body into key and value lines as it arrives. A line runs to the next CR or LF; one CR
// or LF at the start of a line is skipped (the rest of a CR LF), so "a\r\n\r\n" and "a\n\n\n"
// end with an empty line but "a\n\nb" is the lines "a" and "b". The body's end ends a line, and
// at the start of a line gives an empty one. The list ends at the first empty key line. A pair goes
// to the sink once its value line has ended, or at Finish() when the body ended in the middle of
// it; a key line without its value line is dropped.
class CatalogueBodyReader {
 public:
  using Sink = std::function<void(std::string_view key_line, std::string_view value_line)>;
  explicit CatalogueBodyReader(Sink sink) : sink_(std::move(sink)) {}
  // Returns false once the list has ended (later bytes are ignored).
  bool Feed(std::string_view bytes);
  // The end of the body: a value line that was being read counts as read.
  void Finish();
  bool ended() const { return ended_; }

 private:
  void EndLine();

  Sink sink_;
  std::string line_;
  bool at_line_start_ = true;  // nothing of the current line read yet
  bool skipped_ending_ = false;
  bool have_key_ = false;
  std::string key_;
  bool ended_ = false;
};

// Writes the valid pairs of one update into the catalogue key (created when missing, flushed
// when this object ends). Entries the response does not name are left alone.
class CatalogueWriter {
 public:
  explicit CatalogueWriter(platform::Registry& registry);
  // Writes `value_line` (its bytes taken as characters of the same code) under the id's decimal
  // name when the key names an id and the value is a complete tariff; returns whether it did.
  bool Apply(std::string_view key_line, std::string_view value_line);
  int written() const { return written_; }

 private:
  SettingsKey key_;
  int written_ = 0;
};

// One whole update: reads "updatetariffsurl", fetches from `server` and writes every valid
// entry as it arrives. Returns the fetcher's result (entries written before a failure stay).
int UpdateTariffCatalogue(platform::Registry& registry, std::string_view server,
                          CatalogueFetcher& fetcher);

}  // namespace common
