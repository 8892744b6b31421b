#include "common/report.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/c_numeric_locale.h"
#include "common/calendar.h"
#include "common/day_cache.h"
#include "common/localization.h"
#include "common/texts.h"

namespace common {
namespace {

using platform::LocalTime;
using platform::UtcSeconds;

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = 1048576;
constexpr UtcSeconds kHour = 3600;

std::string Tr(const LocalizationTable* table, const char* english) {
  return table ? table->TranslateText(english) : std::string(english);
}
std::string TrFormat(const LocalizationTable* table, const char* english) {
  return table ? table->TranslateFormat(english) : std::string(english);
}

// printf into a std::string, for the translated formats (whose conversions match the English).
template <typename... Args>
void AppendF(std::string* out, const std::string& format, Args... args) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), args...);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out->append(buffer, n);
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format.c_str(), args...);
  big.resize(n);
  out->append(big);
}

// A format whose only conversions are two "%s", cut around them, so a line per hour is three
// appends rather than a printf; empty when the format has anything else.
struct TwoStringFormat {
  std::string parts[3];
  bool ok = false;
  explicit TwoStringFormat(const std::string& format) {
    int part = 0;
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%') {
        parts[part] += format[i];
        continue;
      }
      if (i + 1 >= format.size() || format[i + 1] != 's' || part == 2) return;
      ++part;
      ++i;
    }
    ok = part == 2;
  }
};

void AppendNumber(std::string* out, uint64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out->append(buffer, static_cast<size_t>(end - buffer));
}

// A row made in a fixed buffer and appended at once: the hour rows of ten years are written
// without printf and without growing a string piece by piece.
class Row {
 public:
  Row& Text(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  Row& Number(uint64_t value) {
    end_ = std::to_chars(end_, buffer_ + sizeof buffer_, value).ptr;
    return *this;
  }
  std::string_view view() const { return {buffer_, static_cast<size_t>(end_ - buffer_)}; }

 private:
  char buffer_[192];  // the longest row (a JSON hour with every number at its widest) is 123
  char* end_ = buffer_;
};

std::string MoneyNumber(double value) {
  // JSON has no NaN or infinity; a tariff never gives them, but a number must stay a number.
  if (value != value || value > 1e300 || value < -1e300) return "0";
  return MoneyText(value);
}

// The locale's number texts for the amounts of a report. The locale writes an integer as its
// digits and a fraction with its decimal separator, shortest form; when it does so (checked once),
// the report writes them itself, as a year of hours would otherwise ask the locale 20,000 times.
class NumberTexts {
 public:
  explicit NumberTexts(platform::Locale& locale) : locale_(locale) {
    const std::string half = locale.NumberToText(0.5);
    if (locale.NumberToText(1234567890.0) == "1234567890" && half.size() >= 3 &&
        half.front() == '0' && half.back() == '5') {
      separator_ = half.substr(1, half.size() - 2);
      fast_ = true;
    }
  }

  // units / 10^decimals, written as the locale writes that number.
  void Append(std::string* out, uint64_t units, int decimals) {
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    if (!fast_) {
      out->append(locale_.NumberToText(static_cast<double>(units) / static_cast<double>(scale)));
      return;
    }
    AppendNumber(out, units / scale);
    uint64_t fraction = units % scale;
    if (fraction == 0) return;
    int digits = decimals;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    out->append(separator_);
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*llu", digits,
                  static_cast<unsigned long long>(fraction));
    out->append(buffer);
  }

 private:
  platform::Locale& locale_;
  bool fast_ = false;
  std::string separator_;
};

void AppendBytesText(std::string* out, NumberTexts& numbers, const std::string units[3],
                     uint64_t n) {
  if (n < kKilobyte) {
    numbers.Append(out, n, 0);
    out->append(units[0]);
  } else if (n >= kMegabyte) {
    const int decimals = n < 10 * kMegabyte ? 2 : 1;
    const uint64_t scale = decimals == 2 ? 100 : 10;
    numbers.Append(out, (n / kMegabyte) * scale + (n % kMegabyte) * scale / kMegabyte, decimals);
    out->append(units[2]);
  } else {
    numbers.Append(out, n / kKilobyte, 0);
    out->append(units[1]);
  }
}

std::string FormatMoney(platform::Locale& locale, double value) {
  // The value as "%.15g" writes it, then in the currency format.
  const std::string text = MoneyText(value);
  double rounded = 0;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return locale.FormatCurrency(rounded);
}

// The walk's texts, each asked of the locale once per distinct value.
class ReportTexts {
 public:
  ReportTexts(platform::Locale& locale, const LocalizationTable* table)
      : locale_(locale), numbers_(locale) {
    units_[0] = Tr(table, "B");
    units_[1] = Tr(table, "KB");
    units_[2] = Tr(table, "MB");
  }

  void Bytes(std::string* out, uint64_t n) { AppendBytesText(out, numbers_, units_, n); }
  std::string BytesText(uint64_t n) {
    std::string out;
    Bytes(&out, n);
    return out;
  }
  const std::string& Money(double value) {
    auto it = money_.find(value);
    if (it == money_.end()) {
      // Most amounts of a long report are asked for once (a day's cost): the cache is kept to
      // the few that repeat (a payment, a day's online price, nothing) by starting it afresh.
      if (money_.size() >= kCacheEntries) money_.clear();
      it = money_.emplace(value, FormatMoney(locale_, value)).first;
    }
    return it->second;
  }
  // "10:00-11:00" for the hour that starts at the local time `t`.
  const std::string& HourRange(const LocalTime& t) {
    // Records start on the hour but in zones a half or a quarter hour off it.
    if (t.minute == 0 && t.hour >= 0 && t.hour < 24) {
      std::string& text = whole_hours_[t.hour];
      if (text.empty()) text = MakeHourRange(t);  // never empty once made: it holds the '-'
      return text;
    }
    const int key = t.hour * 60 + t.minute;
    auto it = hours_.find(key);
    if (it == hours_.end()) it = hours_.emplace(key, MakeHourRange(t)).first;
    return it->second;
  }
  std::string Date(const LocalTime& t, const char* picture) {
    return locale_.FormatDate(t, picture);
  }
  const std::string& DayName(const LocalTime& t) {
    const int key = t.year * 400 + t.month * 32 + t.day;
    auto it = days_.find(key);
    if (it == days_.end()) {
      if (days_.size() >= kCacheEntries) days_.clear();
      it = days_.emplace(key, locale_.FormatDate(t, "MMMM, d")).first;
    }
    return it->second;
  }

 private:
  std::string MakeHourRange(const LocalTime& t) {
    LocalTime next = t;
    next.hour = (t.hour + 1) % 24;
    return locale_.FormatTime(t) + "-" + locale_.FormatTime(next);
  }

  static constexpr size_t kCacheEntries = 256;
  platform::Locale& locale_;
  NumberTexts numbers_;
  std::string units_[3];
  std::unordered_map<double, std::string> money_;
  std::array<std::string, 24> whole_hours_;
  std::unordered_map<int, std::string> hours_;
  std::unordered_map<int, std::string> days_;
};

// Traffic totals of a month as the two outputs keep them: the HTML as one number, the export as
// received and sent, its received including the blocks added by hourly rounding.
struct Totals {
  uint64_t traffic = 0;   // received + sent as recorded
  uint64_t received = 0;  // export: with the hourly rounding blocks
  uint64_t sent = 0;
  uint64_t export_traffic() const { return received + sent; }
};

// One output as it is made: pieces gather in a buffer that goes to the sink whenever it holds
// enough, always between two texts (so a piece is whole characters and, in the export, whole
// rows). After the sink refuses a piece nothing more is given to it.
class OutputStream {
 public:
  explicit OutputStream(const ReportSink& sink) : sink_(sink) {}
  ~OutputStream() { Flush(); }
  std::string& buffer() { return buffer_; }
  void Piece() {
    if (buffer_.size() >= kPieceBytes) Flush();
  }
  // A text that may be long, given on without a copy when it is.
  void Write(std::string_view text) {
    if (text.size() < kPieceBytes) {
      buffer_ += text;
      Piece();
      return;
    }
    Pass(text);
  }
  void Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_);
    buffer_.clear();
  }
  // A text given on at once, after what the buffer holds.
  void Pass(std::string_view text) {
    Flush();
    if (ok_ && !text.empty()) ok_ = sink_(text);
  }

 private:
  static constexpr size_t kPieceBytes = 64 * 1024;
  const ReportSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// The local time of a record: from the cached day when the day has 24 hours (the zone is asked
// only on the days of a clock change).
class LocalHours {
 public:
  explicit LocalHours(platform::TimeZone& zone) : zone_(zone), days_(zone) {}
  LocalTime Of(UtcSeconds t) {
    const UtcSeconds start = days_.DayStart(t);
    if (days_.DayEnd() - start != kSecondsPerDay) return zone_.ToLocal(t);
    LocalTime local = days_.date();
    const UtcSeconds into = t - start;
    local.hour = static_cast<int>(into / kHour);
    local.minute = static_cast<int>(into % kHour / 60);
    local.second = static_cast<int>(into % 60);
    return local;
  }

 private:
  platform::TimeZone& zone_;
  DayCache days_;
};

// The records of the range in time order, for each walk over them, and the earliest record
// after the range (it ends a session running into it as a file in order would). A file in time
// order that can be read again is read again for each walk; otherwise the range's records are
// held, sorted.
class RangePasses {
 public:
  RangePasses(const RecordReplay& records, UtcSeconds from, UtcSeconds to)
      : records_(records), from_(from), to_(to) {
    if (records.rewind) {
      HistoryRecord r;
      bool in_order = true;
      while (records.next(&r)) {
        if (r.time < from) continue;
        if (r.time >= to) {
          if (!next_ || r.time < next_->time) next_ = r;
          continue;
        }
        if (!first_) {
          first_ = r;
        } else if (r.time < last_) {
          in_order = false;
        }
        last_ = r.time;
      }
      if (in_order) return;
      records.rewind();
    }
    held_ = RecordsInRange(records.next, from, to);
    holding_ = true;
    next_ = held_.next;
    first_.reset();
    if (!held_.records.empty()) first_ = held_.records.front();
  }

  bool empty() const { return !first_; }
  const HistoryRecord& first() const { return *first_; }
  const std::optional<HistoryRecord>& next() const { return next_; }

  template <typename Fn>
  void ForEach(Fn&& fn) const {
    if (holding_) {
      for (const HistoryRecord& r : held_.records) fn(r);
      return;
    }
    records_.rewind();
    HistoryRecord r;
    while (records_.next(&r)) {
      if (r.time >= from_ && r.time < to_) fn(r);
    }
  }

 private:
  const RecordReplay& records_;
  const UtcSeconds from_, to_;
  bool holding_ = false;
  RangeRecords held_;
  std::optional<HistoryRecord> first_, next_;
  UtcSeconds last_ = 0;
};

// What a walk writes. The HTML's months and the export's and the JSON's days go to their
// outputs as they close; the month rows of those two, which come before the days, are kept (a
// row per month).
struct WalkOutputs {
  OutputStream* html = nullptr;
  bool text_months = false;
  bool json_months = false;
  OutputStream* text_days = nullptr;
  OutputStream* json_days = nullptr;
};

// The walk over the records of the range: the rounding check, day and month closing and online
// charges, and the total of the months, with the outputs asked for. The hour rows of the export
// and the JSON are the records themselves and are written apart (HourRows).
class ReportWalk {
 public:
  ReportWalk(const ReportQuery& query, platform::TimeZone& zone, platform::Locale& locale,
             const LocalizationTable* table, WalkOutputs out)
      : query_(query),
        zone_(zone),
        out_(out),
        html_(out.html),
        days_(zone),
        hours_(zone),
        block_(BlockSize(query.tariff.block_index)),
        extra_per_byte_(ExtraPricePerByte(query.tariff)),
        inclusive_(InclusiveBytes(query.tariff)),
        payment_(query.tariff.monthly_payment) {
    // Only the texts ask the locale: the JSON alone never loads it.
    if (html_ || out.text_months || out.text_days) texts_.emplace(locale, table);
    if (html_) {
      hour_format_ = TrFormat(table, "for %s: %s<br>");
      hour_parts_ = TwoStringFormat(hour_format_);
      day_format_ = TrFormat(
          table,
          "<br><H4>%s:</H4>Day traffic: %s<br>Day traffic cost: %s<br>Day online cost: %s<br>");
      month_format_ = TrFormat(table, "<H3>%s</H3>Month traffic: %s<br>Online cost: %s<br>");
      additional_format_ = TrFormat(table, "Additional data cost: %s<br>");
      not_depleted_ = Tr(table, "Monthly inclusive not depleted.<br>");
      rounding_format_ = TrFormat(table, "Disconnect rounding data: %s<br>");
    }
  }

  // The records of the range in time order, then the record after it (or the end of data).
  void Run(const RangePasses& range) {
    Begin(range.first());
    range.ForEach([this](const HistoryRecord& r) { Step(r); });
    // The record after the range ends the walk as the end of data would, except that a session
    // running on into it is not rounded.
    if (range.next()) {
      Step(*range.next());
    } else {
      End();
    }
  }

  // The sum over the months of their online amount and additional data cost.
  double total() const { return total_; }
  const std::string& month_rows() const { return month_rows_; }
  const std::string& json_months() const { return json_months_; }

 private:
  void Begin(const HistoryRecord& first) {
    month_start_ = BillingMonthStart(zone_, query_.range.from, query_.payment_day);
    month_end_ = NextMonthStart(zone_, month_start_, query_.payment_day);
    w_ = payment_;
    day_ = days_.DayStart(first.time);
    day_date_ = days_.date();
    day_start_ = Totals{};
    day_start_w_ = w_;
    previous_ = first.time;
  }

  // One record; false once the walk has finished (the record lies at or after the range's end).
  bool Step(const HistoryRecord& r) {
    if (query_.tariff.hourly_rounding != 0 || r.time - previous_ > kHour) RoundingCheck();
    previous_ = r.time;
    const UtcSeconds day = days_.DayStart(r.time);
    if (day != day_) {
      CloseDay();
      day_ = day;
      day_date_ = days_.date();
      day_start_ = month_;
      day_start_w_ = w_;
    }
    const bool last = r.time >= query_.range.to;
    while (r.time >= month_end_ || last) {
      CloseMonth();
      if (last) return false;
    }
    if (query_.tariff.online_price != 0) {
      if (query_.tariff.online_mode == kOnlineChargePerHour) {
        w_ += query_.tariff.online_price;
      } else if (query_.tariff.online_mode == kOnlineChargePerDay &&
                 (!charged_any_ || charged_day_ != day)) {
        w_ += query_.tariff.online_price;
        charged_day_ = day;
        charged_any_ = true;
      }
    }
    month_.traffic += uint64_t{r.received} + r.sent;
    month_.received += r.received;
    month_.sent += r.sent;
    if (html_) EmitHour(r);
    return true;
  }

  void End() {
    RoundingCheck();
    CloseDay();
    CloseMonth();
  }

  void RoundingCheck() {
    if (block_ <= 1) return;
    const uint64_t r = month_.traffic % block_;
    if (html_ && r != 0) {
      AppendF(&day_lines_, rounding_format_, texts_->BytesText(block_ - r).c_str());
    }
    if (query_.tariff.hourly_rounding != 0) {
      const uint64_t rx = month_.export_traffic() % block_;
      if (rx != 0) month_.received += block_ - rx;
    }
  }

  double AdditionalCost(uint64_t traffic) const {
    if (static_cast<int64_t>(traffic) <= inclusive_) return 0;
    return static_cast<double>(static_cast<int64_t>(traffic) - inclusive_) * extra_per_byte_;
  }

  static uint32_t Clamp(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

  void CloseDay() {
    const double online = w_ - day_start_w_;
    if (html_) {
      const uint64_t traffic = month_.traffic - day_start_.traffic;
      const double cost = DataCost(query_.tariff, Clamp(traffic), Clamp(month_.traffic));
      AppendF(&day_list_, day_format_, texts_->DayName(day_date_).c_str(),
              texts_->BytesText(traffic).c_str(), texts_->Money(cost).c_str(),
              texts_->Money(online).c_str());
      day_list_ += day_lines_;
      day_lines_.clear();
    }
    OutputStream* const text = out_.text_days;
    OutputStream* const json = out_.json_days;
    if (!text && !json) return;
    const uint64_t traffic = month_.export_traffic() - day_start_.export_traffic();
    const uint64_t received = month_.received - day_start_.received;
    const uint64_t sent = month_.sent - day_start_.sent;
    const double cost = DataCost(query_.tariff, Clamp(traffic), Clamp(month_.export_traffic()));
    char buffer[160];
    if (text) {
      std::string& rows = text->buffer();
      std::snprintf(buffer, sizeof buffer, "%d|%d|%d||%llu|%llu|%llu|", day_date_.year,
                    day_date_.month, day_date_.day, static_cast<unsigned long long>(traffic),
                    static_cast<unsigned long long>(received),
                    static_cast<unsigned long long>(sent));
      rows += buffer;
      rows += texts_->Money(cost + online);
      rows += '|';
      rows += texts_->Money(cost);
      rows += '|';
      rows += texts_->Money(online);
      rows += "\r\n";
      text->Piece();
    }
    if (json) {
      std::string& rows = json->buffer();
      std::snprintf(buffer, sizeof buffer,
                    "%s{\"year\":%d,\"month\":%d,\"day\":%d,\"start\":%u,\"traffic\":%llu,"
                    "\"received\":%llu,\"sent\":%llu,",
                    json_day_written_ ? "," : "", day_date_.year, day_date_.month, day_date_.day,
                    day_, static_cast<unsigned long long>(traffic),
                    static_cast<unsigned long long>(received),
                    static_cast<unsigned long long>(sent));
      json_day_written_ = true;
      rows += buffer;
      rows += "\"total_cost\":" + MoneyNumber(cost + online) +
              ",\"traffic_cost\":" + MoneyNumber(cost) +
              ",\"online_cost\":" + MoneyNumber(online) + "}";
      json->Piece();
    }
  }

  void CloseMonth() {
    if (month_.traffic != 0) {
      const LocalTime start = zone_.ToLocal(month_start_);
      const LocalTime name = start.day <= 15 ? start : zone_.ToLocal(month_end_ - 1);
      const double html_additional = AdditionalCost(month_.traffic);
      total_ += w_ + html_additional;
      if (html_) {
        std::string& body = html_->buffer();
        AppendF(&body, month_format_, texts_->Date(name, "MMMM yyyy").c_str(),
                texts_->BytesText(month_.traffic).c_str(), texts_->Money(w_).c_str());
        if (static_cast<int64_t>(month_.traffic) > inclusive_) {
          AppendF(&body, additional_format_, texts_->Money(html_additional).c_str());
        } else {
          body += not_depleted_;
        }
        body += "<UL>";
        // The month's days go on as they are, without a copy into the buffer.
        html_->Pass(day_list_);
        html_->buffer() += "</UL>";
        html_->Piece();
      }
      const double additional = AdditionalCost(month_.export_traffic());
      char buffer[160];
      if (out_.text_months) {
        std::snprintf(buffer, sizeof buffer, "%d|%d|||%llu|%llu|%llu|", name.year, name.month,
                      static_cast<unsigned long long>(month_.export_traffic()),
                      static_cast<unsigned long long>(month_.received),
                      static_cast<unsigned long long>(month_.sent));
        month_rows_ += buffer;
        month_rows_ += texts_->Money(w_ + additional);
        month_rows_ += '|';
        month_rows_ += texts_->Money(additional);
        month_rows_ += '|';
        month_rows_ += texts_->Money(w_);
        month_rows_ += "\r\n";
      }
      if (out_.json_months) {
        if (!json_months_.empty()) json_months_ += ',';
        std::snprintf(buffer, sizeof buffer,
                      "{\"year\":%d,\"month\":%d,\"start\":%u,\"end\":%u,\"traffic\":%llu,"
                      "\"received\":%llu,\"sent\":%llu,",
                      name.year, name.month, month_start_, month_end_,
                      static_cast<unsigned long long>(month_.export_traffic()),
                      static_cast<unsigned long long>(month_.received),
                      static_cast<unsigned long long>(month_.sent));
        json_months_ += buffer;
        json_months_ += "\"total_cost\":" + MoneyNumber(w_ + additional) +
                        ",\"additional_data_cost\":" + MoneyNumber(additional) +
                        ",\"online_cost\":" + MoneyNumber(w_) + "}";
      }
    }
    day_list_.clear();
    day_lines_.clear();
    month_start_ = month_end_;
    month_end_ = NextMonthStart(zone_, month_start_, query_.payment_day);
    month_ = Totals{};
    w_ = payment_;
    day_start_ = Totals{};
    day_start_w_ = w_;
  }

  void EmitHour(const HistoryRecord& r) {
    const LocalTime t = hours_.Of(r.time);
    const uint64_t traffic = uint64_t{r.received} + r.sent;
    if (hour_parts_.ok) {
      day_lines_ += hour_parts_.parts[0];
      day_lines_ += texts_->HourRange(t);
      day_lines_ += hour_parts_.parts[1];
      texts_->Bytes(&day_lines_, traffic);
      day_lines_ += hour_parts_.parts[2];
    } else {
      std::string bytes;
      texts_->Bytes(&bytes, traffic);
      AppendF(&day_lines_, hour_format_, texts_->HourRange(t).c_str(), bytes.c_str());
    }
  }

  const ReportQuery& query_;
  platform::TimeZone& zone_;
  const WalkOutputs out_;
  OutputStream* const html_;
  std::optional<ReportTexts> texts_;
  DayCache days_;
  LocalHours hours_;
  const uint64_t block_;
  const double extra_per_byte_;
  const int64_t inclusive_;
  const double payment_;

  TwoStringFormat hour_parts_{""};
  std::string hour_format_, day_format_, month_format_, additional_format_, not_depleted_,
      rounding_format_;

  UtcSeconds month_start_ = 0;
  UtcSeconds month_end_ = 0;
  Totals month_;
  double w_ = 0;
  UtcSeconds day_ = 0;
  LocalTime day_date_;
  Totals day_start_;
  double day_start_w_ = 0;
  UtcSeconds previous_ = 0;
  UtcSeconds charged_day_ = 0;
  bool charged_any_ = false;
  double total_ = 0;

  std::string day_list_, day_lines_;
  bool json_day_written_ = false;
  std::string month_rows_;
  std::string json_months_;
};

// The hour rows of the export ("%d|%d|%d|%d|%d|%d|%d\r\n") and of the JSON, one per record of the
// range, written without printf: a row per hour of ten years.
void HourRows(platform::TimeZone& zone, const RangePasses& records,
              OutputStream* text, OutputStream* json) {
  LocalHours hours(zone);
  bool first = true;
  records.ForEach([&](const HistoryRecord& r) {
    const LocalTime t = hours.Of(r.time);
    const uint64_t traffic = uint64_t{r.received} + r.sent;
    if (text) {
      Row row;
      row.Number(t.year).Text("|").Number(t.month).Text("|").Number(t.day).Text("|");
      row.Number(t.hour).Text("|").Number(traffic).Text("|").Number(r.received).Text("|");
      row.Number(r.sent).Text("\r\n");
      text->buffer() += row.view();
      text->Piece();
    }
    if (json) {
      Row row;
      row.Text(first ? "{\"year\":" : ",{\"year\":").Number(t.year);
      row.Text(",\"month\":").Number(t.month).Text(",\"day\":").Number(t.day);
      row.Text(",\"hour\":").Number(t.hour).Text(",\"time\":").Number(r.time);
      row.Text(",\"traffic\":").Number(traffic).Text(",\"received\":").Number(r.received);
      row.Text(",\"sent\":").Number(r.sent).Text("}");
      json->buffer() += row.view();
      json->Piece();
    }
    first = false;
  });
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The message of an empty range or a range without records, as every output asked for gives it.
std::string WriteMessage(std::string message, const ReportSinks& sinks) {
  if (sinks.html) sinks.html(message);
  if (sinks.text) sinks.text(message);
  if (sinks.json) sinks.json("{\"message\":" + JsonString(message) + "}\n");
  return message;
}

}  // namespace

ReportRange PrepareReportRange(platform::TimeZone& zone, UtcSeconds from_date, UtcSeconds to_date) {
  ReportRange range;
  range.from = LocalDayStart(zone, from_date);
  LocalTime day_after = zone.ToLocal(LocalDayStart(zone, to_date));
  day_after.hour = day_after.minute = day_after.second = 0;
  day_after.day += 1;
  range.to = zone.FromLocal(day_after);
  range.empty = range.to < range.from;
  return range;
}

std::string WriteReport(const ReportQuery& query, platform::TimeZone& zone,
                        platform::Locale& locale, const LocalizationTable* table,
                        const RecordReplay& records, const ReportSinks& sinks) {
  if (query.range.empty) return WriteMessage(Tr(table, "Time period is empty."), sinks);
  const RangePasses range(records, query.range.from, query.range.to);
  if (range.empty()) {
    return WriteMessage(Tr(table, "Data in the specified period was not found."), sinks);
  }
  // The months: the total the HTML starts with, the month rows of the export and the JSON.
  const bool text = static_cast<bool>(sinks.text), json = static_cast<bool>(sinks.json);
  ReportWalk months(query, zone, locale, table, {.text_months = text, .json_months = json});
  months.Run(range);
  if (sinks.html) {
    OutputStream html(sinks.html);
    AppendF(&html.buffer(), TrFormat(table, "Total %s<br>"),
            FormatMoney(locale, months.total()).c_str());
    ReportWalk body(query, zone, locale, table, {.html = &html});
    body.Run(range);
  }
  if (text || json) {
    std::optional<OutputStream> text_out, json_out;
    if (text) {
      text_out.emplace(sinks.text);
      text_out->Write(Tr(table,
                         "Year|Month|Day|Hour|Traffic|Received|Sent|Total cost|Traffic cost|"
                         "Online cost\r\n"));
      text_out->Write(months.month_rows());
      text_out->Write("\r\n");
    }
    if (json) {
      json_out.emplace(sinks.json);
      json_out->Write("{\"from\":" + std::to_string(query.range.from) +
                      ",\"to\":" + std::to_string(query.range.to) + ",\"months\":[");
      json_out->Write(months.json_months());
      json_out->Write("],\"days\":[");
    }
    OutputStream* const text_stream = text ? &*text_out : nullptr;
    OutputStream* const json_stream = json ? &*json_out : nullptr;
    ReportWalk days(query, zone, locale, table,
                    {.text_days = text_stream, .json_days = json_stream});
    days.Run(range);
    if (text) text_out->Write("\r\n");
    if (json) json_out->Write("],\"hours\":[");
    HourRows(zone, range, text_stream, json_stream);
    if (json) json_out->Write("]}\n");
  }
  return {};
}

std::string WriteReport(const ReportQuery& query, platform::TimeZone& zone,
                        platform::Locale& locale, const LocalizationTable* table,
                        const RecordSource& records, const ReportSinks& sinks) {
  return WriteReport(query, zone, locale, table, RecordReplay{records, nullptr}, sinks);
}

Report BuildReport(const ReportQuery& query, platform::TimeZone& zone, platform::Locale& locale,
                   const LocalizationTable* table, const RecordSource& records, unsigned outputs) {
  Report report;
  auto into = [](std::string* out) {
    return [out](std::string_view piece) {
      out->append(piece);
      return true;
    };
  };
  ReportSinks sinks;
  if (outputs & kReportHtml) sinks.html = into(&report.html_body);
  if (outputs & kReportText) sinks.text = into(&report.text);
  if (outputs & kReportJson) sinks.json = into(&report.json);
  report.message = WriteReport(query, zone, locale, table, records, sinks);
  return report;
}

std::string ReportHtmlDocument(const std::string& body) {
  std::string document;
  document.reserve(kReportHtmlHead.size() + body.size() + kReportHtmlTail.size());
  document += kReportHtmlHead;
  document += body;
  document += kReportHtmlTail;
  return document;
}

void ExportEncoder::Append(std::string_view text, std::string* out) {
  // Every ANSI code page keeps ASCII as it is, and the text's other characters are few and
  // repeated (a currency sign, a translated word): ASCII is copied and each run of other
  // characters converted once. A run of UTF-8 bytes >= 0x80 is always whole characters.
  out->reserve(out->size() + text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
    out->append(text, i, j - i);
    i = j;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
    if (j == i) continue;
    std::string run(text.substr(i, j - i));
    auto it = converted_.find(run);
    if (it == converted_.end()) it = converted_.emplace(run, locale_.Utf8ToAnsi(run)).first;
    *out += it->second;
    i = j;
  }
}

std::string_view ExportEncoder::Encode(std::string_view text, std::string* storage) {
  // Eight bytes at a time: a report is ASCII but for a currency sign or a translated word.
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  if ((high & 0x8080808080808080u) == 0) return text;
  storage->clear();
  Append(text, storage);
  return *storage;
}

std::string ExportBytes(platform::Locale& locale, const std::string& text) {
  std::string out;
  ExportEncoder(locale).Append(text, &out);
  return out;
}

std::string ReportBytesText(platform::Locale& locale, const LocalizationTable* table,
                            uint64_t bytes) {
  ReportTexts texts(locale, table);
  return texts.BytesText(bytes);
}

std::string ReportMoneyText(platform::Locale& locale, double value) {
  return FormatMoney(locale, value);
}

}  // namespace common
