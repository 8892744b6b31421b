/*
 * Tests report building over a stream of history records: BuildReport and WriteReport turn a
 * prepared range, a tariff and a payment day into an HTML body, a pipe-separated text export and
 * JSON, with month, day and hour totals, session rounding, inclusive data and online charges.
 * ReportTest runs each query in the Berlin zone with the hand-written locale from RecordsTest and
 * reads the records once through Source. Each HistoryRecord is a time, received bytes and sent
 * bytes, and traffic is their sum. ReportBytesText, ReportMoneyText and ExportEncoder are tested
 * on their own.
 */
#include "common/report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/records_fixture.h"

namespace common {
namespace {

using platform::UtcSeconds;

constexpr uint32_t kMB = 1048576;

// Restarting one byte after each hit counts overlapping occurrences as well.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ReportTest : public testing::RecordsTest {
 protected:
  // The range goes through PrepareReportRange in the fixture's zone, as a caller would, before
  // BuildReport reads the records through Source.
  Report Run(UtcSeconds from, UtcSeconds to, const std::vector<HistoryRecord>& records,
             unsigned outputs = kReportHtml | kReportText) {
    ReportQuery query;
    query.range = PrepareReportRange(*zone_, from, to);
    query.tariff = tariff_;
    query.payment_day = payment_day_;
    return BuildReport(query, *zone_, locale_, nullptr, Source(records), outputs);
  }

  // 1 KB blocks, 0.50 per KB, nothing inclusive, 10.00 a month.
  Tariff tariff_{3, 0.5, 0, 10.0, 0, kOnlineChargeNone, 0, 1, "t"};
  // Billing months start on this day of the month.
  int payment_day_ = 1;
};

TEST_F(ReportTest, EmptyRangesAndRangesWithoutRecordsGiveTheirMessage) {
  const char* kEmpty = "Time period is empty.";
  const char* kNotFound = "Data in the specified period was not found.";
  const UtcSeconds today = Local(2026, 3, 10, 15);
  const std::vector<HistoryRecord> before_today = {{Local(2026, 3, 9, 23), 5, 5}};
  const struct {
    const char* what;
    UtcSeconds from, to;
    std::vector<HistoryRecord> records;
    const char* message;
  } kCases[] = {
      {"from = to = today, records only before", today, today, before_today, kNotFound},
      {"to one day before from", today, today - 86400, before_today, kNotFound},
      {"to two days before from", today, today - 2 * 86400, before_today, kEmpty},
      {"no records at all", today - 86400, today, {}, kNotFound},
      {"records only after the range",
       today - 5 * 86400,
       today - 86400,
       {{Local(2026, 3, 10), 1, 1}},
       kNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // When there is nothing to show, every output carries just the message, and JSON wraps it in
    // one field.
    const Report report = Run(c.from, c.to, c.records, kReportHtml | kReportText | kReportJson);
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.html_body, c.message);
    EXPECT_EQ(report.text, c.message);
    EXPECT_EQ(report.json, std::string("{\"message\":\"") + c.message + "\"}\n");
  }
  // From = To = today: today's 24 hours, the first hour of today included.
  const Report today_only = Run(today, today, {before_today[0], {Local(2026, 3, 10), 7, 0}});
  EXPECT_EQ(today_only.message, "");
  // The hour row is year|month|day|hour|traffic|received|sent, so the record at 00:00 shows as
  // hour 0 with 7 received.
  EXPECT_NE(today_only.text.find("2026|3|10|0|7|7|0\r\n"), std::string::npos);
}

TEST_F(ReportTest, HtmlAndTextOfTwoDaysWithSessionRounding) {
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 9, 23), 999, 999},  // before the range
      {Local(2026, 3, 10, 8), 1536, 0},   // 1KB in the HTML, 1536 in the export
      {Local(2026, 3, 10, 9), 1000, 24},
      {Local(2026, 3, 11, 12), 2048, 0},  // after a gap: the session so far is rounded
      {Local(2026, 3, 12, 0), 5, 5},      // after the range
  };
  const Report report = Run(Local(2026, 3, 10), Local(2026, 3, 11), records);
  // 10 March holds 1536 + 1024 = 2560 bytes, 2.5 KB at 0.50, so $1.25; the month's 4608 bytes,
  // shown truncated as 4KB, cost $2.25 on top of the $10.00 payment, giving $12.25.
  EXPECT_EQ(report.html_body,
            "Total $12.25<br>"
            "<H3>March 2026</H3>Month traffic: 4KB<br>Online cost: $10.00<br>"
            "Additional data cost: $2.25<br><UL>"
            "<br><H4>March, 10:</H4>Day traffic: 2KB<br>Day traffic cost: $1.25<br>"
            "Day online cost: $0.00<br>"
            "for 08:00-09:00: 1KB<br>for 09:00-10:00: 1KB<br>Disconnect rounding data: 512B<br>"
            "<br><H4>March, 11:</H4>Day traffic: 2KB<br>Day traffic cost: $1.00<br>"
            "Day online cost: $0.00<br>"
            "for 12:00-13:00: 2KB<br>Disconnect rounding data: 512B<br>"
            "</UL>");
  // The export lists month rows, a blank line, day rows, a blank line, then hour rows; only month
  // and day rows carry costs, and hours show raw byte counts.
  EXPECT_EQ(report.text,
            "Year|Month|Day|Hour|Traffic|Received|Sent|Total cost|Traffic cost|Online cost\r\n"
            "2026|3|||4608|4584|24|$12.25|$2.25|$10.00\r\n"
            "\r\n"
            "2026|3|10||2560|2536|24|$1.25|$1.25|$0.00\r\n"
            "2026|3|11||2048|2048|0|$1.00|$1.00|$0.00\r\n"
            "\r\n"
            "2026|3|10|8|1536|1536|0\r\n"
            "2026|3|10|9|1024|1000|24\r\n"
            "2026|3|11|12|2048|2048|0\r\n");
  EXPECT_EQ(ReportHtmlDocument("B"), "<html>\n<body>\n<basefont size=2>\nB</body>\n</html>");

  // Hourly rounding: the export's received totals carry the added blocks, its hours do not.
  tariff_.hourly_rounding = 1;
  // With hourly rounding the month and 10 March received totals grow by 512 bytes while the 09:00
  // row stays at 1024.
  const Report hourly = Run(Local(2026, 3, 10), Local(2026, 3, 11), records, kReportText);
  EXPECT_NE(hourly.text.find("\r\n2026|3|||5120|5096|24|"), std::string::npos) << hourly.text;
  EXPECT_NE(hourly.text.find("\r\n2026|3|10||3072|3048|24|"), std::string::npos);
  EXPECT_NE(hourly.text.find("\r\n2026|3|10|9|1024|1000|24\r\n"), std::string::npos);
}

TEST_F(ReportTest, TwoBillingMonthsEachCountTheirOwnInclusiveData) {
  payment_day_ = 15;
  // Payment day 15 puts 10 March in the month that starts 15 February, which is labelled February.
  tariff_ = Tariff{0, 2.0, 1.0, 10.0, 0, kOnlineChargeNone, 0, 0, "t"};  // 1 MB inclusive
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 10, 8), 2 * kMB, 0},  // month from 15 February: 1 MB beyond
      {Local(2026, 4, 20, 8), kMB / 2, 0},  // month from 15 April; March-April has nothing
  };
  const Report report = Run(Local(2026, 3, 1), Local(2026, 4, 30), records);
  EXPECT_EQ(Count(report.html_body, "<H3>"), 2u);
  // rfind at position 0 checks that the body starts with this text; February's 2 MB leave 1 MB
  // beyond the inclusive data, $2.00, so $12.00, and April's $10.00 brings the total to $22.00.
  EXPECT_EQ(report.html_body.rfind("Total $22.00<br><H3>February 2026</H3>Month traffic: 2MB<br>"
                                   "Online cost: $10.00<br>Additional data cost: $2.00<br>",
                                   0),
            0u)
      << report.html_body;
  EXPECT_NE(report.html_body.find("<H3>April 2026</H3>Month traffic: 512KB<br>Online cost: "
                                  "$10.00<br>Monthly inclusive not depleted.<br>"),
            std::string::npos);
  // Only billing months with records get rows; the month from 15 March has none.
  EXPECT_NE(report.text.find("2026|2|||2097152|2097152|0|$12.00|$2.00|$10.00\r\n"
                             "2026|4|||524288|524288|0|$10.00|$0.00|$10.00\r\n\r\n"),
            std::string::npos)
      << report.text;
}

TEST_F(ReportTest, OnlineChargesBelongToTheDayOfTheirRecord) {
  const std::vector<HistoryRecord> records = {
      {Local(2026, 3, 10, 22), 1024, 0},
      {Local(2026, 3, 10, 23), 1024, 0},
      {Local(2026, 3, 11, 0), 1024, 0},
      {Local(2026, 3, 12, 5), 1024, 0},
  };
  tariff_.online_price = 0.25;
  tariff_.online_mode = kOnlineChargePerHour;
  Report report = Run(Local(2026, 3, 10), Local(2026, 3, 12), records);
  // Per hour, 10 March has two records at 0.25 each, $0.50; the 00:00 record belongs to 11 March.
  EXPECT_NE(report.text.find("\r\n2026|3|10||2048|2048|0|$1.50|$1.00|$0.50\r\n"
                             "2026|3|11||1024|1024|0|$0.75|$0.50|$0.25\r\n"
                             "2026|3|12||1024|1024|0|$0.75|$0.50|$0.25\r\n"),
            std::string::npos)
      << report.text;
  // The month's online cost: the payment and one price per record.
  EXPECT_NE(report.text.find("2026|3|||4096|4096|0|$13.00|$2.00|$11.00\r\n"), std::string::npos);

  // Per day, each of the three days with records costs 0.25 once, so the month's online cost is 10
  // + 3×0.25 = $10.75.
  tariff_.online_mode = kOnlineChargePerDay;
  report = Run(Local(2026, 3, 10), Local(2026, 3, 12), records);
  EXPECT_EQ(Count(report.html_body, "Day online cost: $0.25<br>"), 3u) << report.html_body;
  EXPECT_NE(report.html_body.find("Online cost: $10.75<br>"), std::string::npos);
}

TEST_F(ReportTest, RangeAcrossTheDaylightSavingChange) {
  // 29 March 2026 has 23 hours in Berlin: 02:00 does not exist.
  std::vector<HistoryRecord> records;
  // Stepping UTC seconds by 3600 gives one record per real hour, so no record has the local hour 2
  // on 29 March.
  for (UtcSeconds t = Local(2026, 3, 28, 23); t <= Local(2026, 3, 30, 1); t += 3600) {
    records.push_back({t, 100, 0});
  }
  // From = To on one day limits the report to that day's 23 hours, 23×100 = 2300 bytes.
  const Report report = Run(Local(2026, 3, 29, 12), Local(2026, 3, 29, 12), records);
  EXPECT_NE(report.text.find("\r\n\r\n2026|3|29||2300|2300|0|"), std::string::npos) << report.text;
  EXPECT_EQ(Count(report.text, "2026|3|29|"), 24u);  // the day row and 23 hours
  EXPECT_NE(report.text.find("2026|3|29|1|100|100|0\r\n2026|3|29|3|100|100|0\r\n"),
            std::string::npos);
  EXPECT_EQ(report.text.find("|30|"), std::string::npos);
  EXPECT_NE(report.html_body.find("for 01:00-02:00: 100B<br>for 03:00-04:00: 100B<br>"),
            std::string::npos);
}

TEST_F(ReportTest, RecordsCountInTheirOwnDayWhateverStandsBeforeThem) {
  // A record stamped 40 days ahead stands between older ones; no rounding, nothing priced.
  tariff_ = Tariff{3, 0, 0, 0, 0, kOnlineChargeNone, 0, 0, "t"};
  // now - 5 hours is 22:00 on 14 December, outside "today", and now + 40 days falls on 24 January.
  const UtcSeconds now = Local(2025, 12, 15, 3);
  const std::vector<HistoryRecord> records = {
      {now - 5 * 3600, 100, 0},
      {now + 40 * 86400, 2000, 0},
      {now - 3600, 30, 0},
      {now, 4, 0},
  };
  const std::string kHead =
      "Year|Month|Day|Hour|Traffic|Received|Sent|Total cost|Traffic cost|Online cost\r\n";
  const std::string kFree = "|$0.00|$0.00|$0.00\r\n";
  const struct {
    const char* what;
    UtcSeconds from, to;
    std::string text;
  } kCases[] = {
      {"today", now, now,
       kHead + "2025|12|||34|34|0" + kFree + "\r\n2025|12|15||34|34|0" + kFree +
           "\r\n2025|12|15|2|30|30|0\r\n2025|12|15|3|4|4|0\r\n"},
      {"December to February", Local(2025, 12, 1), Local(2026, 2, 28),
       kHead + "2025|12|||134|134|0" + kFree + "2026|1|||2000|2000|0" + kFree +
           "\r\n2025|12|14||100|100|0" + kFree + "2025|12|15||34|34|0" + kFree +
           "2026|1|24||2000|2000|0" + kFree +
           "\r\n2025|12|14|22|100|100|0\r\n2025|12|15|2|30|30|0\r\n2025|12|15|3|4|4|0\r\n"
           "2026|1|24|3|2000|2000|0\r\n"},
      {"the future day alone", now + 40 * 86400, now + 40 * 86400,
       kHead + "2026|1|||2000|2000|0" + kFree + "\r\n2026|1|24||2000|2000|0" + kFree +
           "\r\n2026|1|24|3|2000|2000|0\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.from, c.to, records, kReportText).text, c.text);
    // Records that can be read again are read again for each walk when the range's are in order
    // (today's, the future day's), else held and sorted (December to February): the same text.
    size_t at = 0;
    // The second callback rewinds the position to the first record so the records can be read
    // again.
    const RecordReplay replay{[&](HistoryRecord* out) {
                                if (at >= records.size()) return false;
                                *out = records[at++];
                                return true;
                              },
                              [&] { at = 0; }};
    ReportQuery query;
    query.range = PrepareReportRange(*zone_, c.from, c.to);
    query.tariff = tariff_;
    std::string text;
    ReportSinks sinks;
    // The text sink collects every piece and returns true for each one.
    sinks.text = [&](std::string_view piece) {
      text += piece;
      return true;
    };
    WriteReport(query, *zone_, locale_, nullptr, replay, sinks);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(ReportTest, BytesAndMoneyTexts) {
  const struct {
    uint64_t bytes;
    const char* text;
  } kCases[] = {{0, "0B"},
                {1023, "1023B"},
                {1024, "1KB"},
                {1536, "1KB"},
                {1048575, "1023KB"},
                {1048576, "1MB"},
                {1572864, "1.5MB"},
                {10485759, "9.99MB"},
                {10485760, "10MB"},
                {11010048, "10.5MB"},
                {5000000000ull, "4768.3MB"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ReportBytesText(locale_, nullptr, c.bytes), c.text) << c.bytes;
  }
  testing::NumberLocale comma(',');
  // The decimal separator comes from the locale.
  EXPECT_EQ(ReportBytesText(comma, nullptr, 1572864), "1,5MB");
  EXPECT_EQ(ReportMoneyText(locale_, 2.005), "$2.00");  // 2.00499999999999989...
}

// A code page that has "\x80" for the euro sign and '?' for other characters beyond ASCII.
class EuroLocale : public testing::ReportLocale {
 public:
  // Every byte that is not part of a euro sign becomes '?', ASCII included, so the expected texts
  // show the encoder hands only non-ASCII characters to the locale.
  std::string Utf8ToAnsi(std::string_view utf8) override {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
      if (utf8.substr(i, 3) == "\xE2\x82\xAC") {
        out += '\x80';
        i += 3;
        continue;
      }
      out += '?';
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
  }
};

TEST(ExportEncoderTest, AsciiPassesOnAsItIsAndEveryOtherCharacterIsConverted) {
  EuroLocale locale;
  ExportEncoder encoder(locale);
  const struct {
    std::string text;
    std::string bytes;
  } kCases[] = {
      {"", ""},
      {"2016|1|||1234|5|6|7.00\r\n", "2016|1|||1234|5|6|7.00\r\n"},
      // Beyond ASCII first, inside an eight-byte word, in the last bytes after whole words.
      {"\xE2\x82\xAC 1", "\x80 1"},
      {"1234567\xC3\xA9" "890", "1234567?890"},
      {"12345678123456781\xE2\x82\xAC", "12345678123456781\x80"},
  };
  for (const auto& c : kCases) {
    // Storage starts non-empty, so output that wrongly kept old contents would show.
    std::string storage = "left over";
    const std::string_view bytes = encoder.Encode(c.text, &storage);
    EXPECT_EQ(bytes, c.bytes) << c.text;
    if (c.text == c.bytes) {
      // All-ASCII input comes back as a view of the input itself, not of storage.
      EXPECT_EQ(bytes.data(), c.text.data()) << "copied: " << c.text;
    }
  }
}

}  // namespace
}  // namespace common
