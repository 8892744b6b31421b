// The main application's report over a date range: one walk of the history records in time order,
// grouped into billing months, local days and hours and priced with the tariff, written as the
// HTML body the report page shows, the pipe-separated text export, and a JSON form for scripts.
// No window here: the page and the command line only call these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/chart_buckets.h"
#include "common/tariff.h"
#include "platform/core/clock.h"
#include "platform/core/locale.h"

namespace common {

class LocalizationTable;

// The range [from, to) of whole local days the two dates name, or empty when "To" lies more than
// one day before "From" (one day before gives from == to, a range without records).
struct ReportRange {
  platform::UtcSeconds from = 0;
  platform::UtcSeconds to = 0;
  bool empty = false;
};
ReportRange PrepareReportRange(platform::TimeZone& zone, platform::UtcSeconds from_date,
                               platform::UtcSeconds to_date);

struct ReportQuery {
  ReportRange range;
  Tariff tariff;
  int payment_day = 1;
};

enum ReportOutput : unsigned {
  kReportHtml = 1,
  kReportText = 2,
  kReportJson = 4,
};

struct Report {
  // Set when the range is empty or holds no records: the translated message, which is then the
  // whole HTML body and the whole text export (the JSON carries it as "message").
  std::string message;
  std::string html_body;  // with the total line in front
  std::string text;       // UTF-8; see ExportBytes
  std::string json;
};

// Where an output goes as it is made: each call is the next piece, whole characters (and whole
// rows of the export). False when the output takes no more; the writer then gives it nothing else.
using ReportSink = std::function<bool(std::string_view piece)>;

// The outputs to write; an empty sink is an output not asked for. `html` receives the body (the
// total line, then the months), `text` the export in UTF-8 (see ExportEncoder), `json` the JSON.
struct ReportSinks {
  ReportSink html;
  ReportSink text;
  ReportSink json;
};

// Each record of the range counts at its own time, whatever stands before it. Writes each output
// to its sink as it is made, holding no more of it than a month's days at a time. The records
// (file order, then the pending hour) are read once for each walk over them when they can be read
// again and are in time order, as the service writes them; otherwise (or given once) the range's
// records are held, sorted. Returns the message when the range is empty or holds no records (then
// each output is that message; the JSON carries it as "message"), else "".
std::string WriteReport(const ReportQuery& query, platform::TimeZone& zone,
                        platform::Locale& locale, const LocalizationTable* table,
                        const RecordReplay& records, const ReportSinks& sinks);
std::string WriteReport(const ReportQuery& query, platform::TimeZone& zone,
                        platform::Locale& locale, const LocalizationTable* table,
                        const RecordSource& records, const ReportSinks& sinks);

// WriteReport into strings, for the outputs asked for.
Report BuildReport(const ReportQuery& query, platform::TimeZone& zone, platform::Locale& locale,
                   const LocalizationTable* table, const RecordSource& records, unsigned outputs);

// The document the HTML view is given: the fixed head, the body, the fixed tail.
inline constexpr std::string_view kReportHtmlHead = "<html>\n<body>\n<basefont size=2>\n";
inline constexpr std::string_view kReportHtmlTail = "</body>\n</html>";
std::string ReportHtmlDocument(const std::string& body);

// The text export's bytes: the text in the device's ANSI code page, piece by piece (each piece
// whole characters).
class ExportEncoder {
 public:
  explicit ExportEncoder(platform::Locale& locale) : locale_(locale) {}
  void Append(std::string_view text, std::string* out);
  // The bytes of `text`: the text itself when it is ASCII (the same in every code page), else
  // converted into `storage`.
  std::string_view Encode(std::string_view text, std::string* storage);

 private:
  platform::Locale& locale_;
  std::unordered_map<std::string, std::string> converted_;
};
std::string ExportBytes(platform::Locale& locale, const std::string& text);

// A data amount as the report writes it: up to 1023 bytes in bytes, then whole kilobytes (cut),
// from 1 MB on megabytes cut to two decimals below 10 MB and to one above. Units translated.
std::string ReportBytesText(platform::Locale& locale, const LocalizationTable* table,
                            uint64_t bytes);

// Money as the report writes it: the value to 15 significant digits in the currency format.
std::string ReportMoneyText(platform::Locale& locale, double value);

}  // namespace common
