#include "platform/linux/locale/icu_locale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"
#include "platform/core/tzdb_time_zone.h"

namespace platform::linux_backend {

namespace {

std::string ToUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::UnicodeString FromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// ICU writes no-break spaces (U+00A0, U+202F) in currencies and times; the phone's texts and
// fonts use plain spaces.
std::string PlainSpaces(icu::UnicodeString s) {
  s.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(u' '));
  s.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(u' '));
  return ToUtf8(s);
}

// Bytes without a mapping become '?' (ICU would write U+FFFD or U+001A).
void QuestionMarkToU(const void*, UConverterToUnicodeArgs* args, const char*, int32_t length,
                     UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  *err = U_ZERO_ERROR;
  UChar marks[8];
  int32_t n = length < 8 ? length : 8;
  for (int32_t i = 0; i < n; ++i) marks[i] = u'?';
  ucnv_cbToUWriteUChars(args, marks, n, 0, err);
}

// The symbols and group sizes of the locale's number pattern ("#,##0.###"; "#,##,##0.###" in
// India).
NumberSymbols NumberSymbolsOf(const icu::DecimalFormatSymbols& s, const icu::DecimalFormat* f) {
  using Sym = icu::DecimalFormatSymbols;
  NumberSymbols out;
  auto plain = [](const icu::UnicodeString& u) { return PlainSpaces(u); };
  out.decimal = plain(s.getSymbol(Sym::kDecimalSeparatorSymbol));
  out.minus = plain(s.getSymbol(Sym::kMinusSignSymbol));
  for (int i = 0; i < 10; ++i) out.digits[i] = plain(s.getConstDigitSymbol(i));
  if (f == nullptr || f->isGroupingUsed()) {
    out.group = plain(s.getSymbol(Sym::kGroupingSeparatorSymbol));
  }
  if (f != nullptr) {
    out.group_size = f->getGroupingSize() > 0 ? f->getGroupingSize() : 3;
    out.next_group_size = std::max(f->getSecondaryGroupingSize(), 0);
  }
  return out;
}

}  // namespace

struct IcuLocale::Impl {
  icu::Locale locale;
  std::unique_ptr<icu::DecimalFormatSymbols> symbols;
  std::optional<NumberSymbols> number;  // made with the first number formatted
  std::unique_ptr<icu::NumberFormat> currency;
  // Amounts written without ICU: the currency format's number (rounded half to even) between a
  // fixed prefix and suffix, when that writes what ICU writes (checked on sample amounts when
  // first asked); negative amounts likewise with their own prefix and suffix, when those hold.
  using Money = LocaleConventions::Money;
  std::optional<std::optional<Money>> money;
  std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> dates;
  // The texts of a picture by month and day, when that is all it shows of a Gregorian date (a
  // report's day names: ten years ask for 3,652 days and 366 texts).
  struct DayTexts {
    bool by_day = false;
    std::unordered_map<int, std::string> texts;
  };
  std::map<std::string, DayTexts, std::less<>> day_texts;
  UConverter* ansi = nullptr;
  int hour_format = 0;  // the setting: 12, 24, or 0 for the locale's own
  // The time format, the 12/24-hour choice, the short date and the day-half markers are made
  // with the first time or date asked for: ICU's calendars and date symbols are a megabyte and
  // a half of memory that a program writing only numbers and money never needs.
  bool times_made = false;
  std::unique_ptr<icu::SimpleDateFormat> time;  // null if ICU has no time format
  std::string short_date = "M/d/yy";  // ICU pattern of the user's short date
  bool is_24_hour = false;
  std::string am = "AM";
  std::string pm = "PM";

  ~Impl() {
    if (ansi != nullptr) ucnv_close(ansi);
  }

  std::string Symbol(icu::DecimalFormatSymbols::ENumberFormatSymbol which) const {
    return ToUtf8(symbols->getSymbol(which));
  }

  const NumberSymbols& Number() {
    if (!number) {
      UErrorCode st = U_ZERO_ERROR;
      std::unique_ptr<icu::NumberFormat> plain(icu::NumberFormat::createInstance(locale, st));
      number = NumberSymbolsOf(*symbols, U_SUCCESS(st)
                                             ? dynamic_cast<icu::DecimalFormat*>(plain.get())
                                             : nullptr);
    }
    return *number;
  }

  std::string IcuCurrency(double value) {
    icu::UnicodeString out;
    currency->format(value, out);
    return PlainSpaces(out);
  }

  const std::optional<Money>& MoneyFormat() {
    if (money) return *money;
    money.emplace();
    const auto* f = dynamic_cast<const icu::DecimalFormat*>(currency.get());
    if (f == nullptr || f->getMinimumFractionDigits() != f->getMaximumFractionDigits() ||
        f->getMaximumFractionDigits() > kMaxNumberDecimals || f->getMinimumIntegerDigits() != 1) {
      return *money;
    }
    using Sym = icu::DecimalFormatSymbols;
    const icu::DecimalFormatSymbols& s = *f->getDecimalFormatSymbols();
    Money m;
    m.decimals = f->getMaximumFractionDigits();
    m.symbols.decimal = PlainSpaces(s.getSymbol(Sym::kMonetarySeparatorSymbol));
    if (f->isGroupingUsed()) {
      m.symbols.group = PlainSpaces(s.getSymbol(Sym::kMonetaryGroupingSeparatorSymbol));
    }
    m.symbols.group_size = f->getGroupingSize() > 0 ? f->getGroupingSize() : 3;
    m.symbols.next_group_size = std::max(f->getSecondaryGroupingSize(), 0);
    for (int i = 0; i < 10; ++i) m.symbols.digits[i] = PlainSpaces(s.getConstDigitSymbol(i));
    // The prefix and suffix around the number of a sample amount.
    const double sample = 1234567.25;
    const std::optional<std::string> body = MoneyText(m, sample);
    if (!body) return *money;
    auto around = [&](double v, std::string* prefix, std::string* suffix) {
      const std::string icu_text = IcuCurrency(v);
      const size_t at = icu_text.find(*body);
      if (at == std::string::npos || icu_text.find(*body, at + 1) != std::string::npos) {
        return false;
      }
      *prefix = icu_text.substr(0, at);
      *suffix = icu_text.substr(at + body->size());
      return true;
    };
    if (!around(sample, &m.prefix, &m.suffix)) return *money;
    // Rounding ties both ways, shortest forms that differ from the binary value, grouping of
    // every length.
    static constexpr double kSamples[] = {
        0.0,     0.001,  0.005,    0.015,     0.125,    0.135,      0.5,          1.0,
        1.005,   2.675,  9.995,    12.345,    999.995,  1234.5,     9999.5,       12345.675,
        99999.995, 123456.785, 0.1 + 0.2, 123456789.125, 987654321098.5};
    for (double v : kSamples) {
      if (MoneyText(m, v) != IcuCurrency(v)) return *money;
    }
    m.negative = around(-sample, &m.negative_prefix, &m.negative_suffix);
    for (double v : kSamples) {
      if (m.negative && MoneyText(m, -v) != IcuCurrency(-v)) m.negative = false;
    }
    if (!m.negative) m.negative_prefix.clear(), m.negative_suffix.clear();
    money->emplace(std::move(m));
    return *money;
  }

  // A formatter for an ICU pattern, made on first use; nullptr if ICU refuses the pattern.
  icu::SimpleDateFormat* DateFormat(const std::string& pattern) {
    auto it = dates.find(pattern);
    if (it != dates.end()) return it->second.get();
    UErrorCode st = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(FromUtf8(pattern), locale, st);
    if (U_FAILURE(st)) return nullptr;
    f->setTimeZone(*icu::TimeZone::getGMT());  // LocalTime is already local
    return (dates[pattern] = std::move(f)).get();
  }

  // The names and patterns of dates and times in this locale, as candidates for the
  // conventions (the caller checks them against what this locale writes).
  std::optional<LocaleConventions::Dates> DateForms(const std::array<std::string, 10>& digits) {
    MakeTimes();
    if (!time) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, st);
    if (U_FAILURE(st)) return std::nullopt;
    using Dfs = icu::DateFormatSymbols;
    // ICU's weekdays start at index 1 (Sunday).
    auto take = [](const icu::UnicodeString* names, int32_t count, int32_t first, auto* out) {
      if (names == nullptr || count < first + static_cast<int32_t>(out->size())) return false;
      for (size_t i = 0; i < out->size(); ++i) (*out)[i] = PlainSpaces(names[first + i]);
      return true;
    };
    LocaleConventions::Dates d;
    int32_t n = 0;
    const icu::UnicodeString* names = symbols.getMonths(n, Dfs::FORMAT, Dfs::WIDE);
    if (!take(names, n, 0, &d.months)) return std::nullopt;
    names = symbols.getMonths(n, Dfs::FORMAT, Dfs::ABBREVIATED);
    if (!take(names, n, 0, &d.short_months)) return std::nullopt;
    names = symbols.getWeekdays(n, Dfs::FORMAT, Dfs::WIDE);
    if (!take(names, n, 1, &d.days)) return std::nullopt;
    names = symbols.getWeekdays(n, Dfs::FORMAT, Dfs::ABBREVIATED);
    if (!take(names, n, 1, &d.short_days)) return std::nullopt;
    d.digits = digits;
    icu::UnicodeString pattern;
    time->toPattern(pattern);
    d.time = PlainSpaces(pattern);
    d.short_date = PlainSpaces(FromUtf8(short_date));
    return d;
  }

  void MakeTimes() {
    if (times_made) return;
    times_made = true;
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> short_time(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    icu::UnicodeString pattern;
    if (auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(short_time.get())) sdf->toPattern(pattern);
    const bool locale_24 = pattern.indexOf(u'H') >= 0 || pattern.indexOf(u'k') >= 0;
    is_24_hour = hour_format == 0 ? locale_24 : hour_format == 24;
    if (is_24_hour != locale_24 || pattern.isEmpty()) {
      std::unique_ptr<icu::DateTimePatternGenerator> gen(
          icu::DateTimePatternGenerator::createInstance(locale, st));
      if (U_FAILURE(st)) return;
      pattern = gen->getBestPattern(is_24_hour ? u"HHmm" : u"hmma", st);
    }
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, st);
    if (U_SUCCESS(st)) {
      made->setTimeZone(*icu::TimeZone::getGMT());
      time = std::move(made);
    }
    std::unique_ptr<icu::DateFormat> date(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    icu::UnicodeString date_pattern;
    if (auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(date.get())) {
      sdf->toPattern(date_pattern);
      short_date = ToUtf8(date_pattern);
    }
    st = U_ZERO_ERROR;
    icu::DateFormatSymbols dfs(locale, st);
    int32_t count = 0;
    const icu::UnicodeString* ampm = dfs.getAmPmStrings(count);
    if (count > 0) am = ToUtf8(ampm[0]);
    if (count > 1) pm = ToUtf8(ampm[1]);
  }
};

Result<std::unique_ptr<IcuLocale>> IcuLocale::Create(const DeviceProfile& profile) {
  return Create(LocaleSettings::Of(profile));
}

Result<std::unique_ptr<IcuLocale>> IcuLocale::Create(const Settings& settings) {
  // Every formatter is given its zone (times arrive as local times); ICU need not find the
  // host's zone for the calendars it makes.
  static std::once_flag zone_once;
  std::call_once(zone_once, [] { icu::TimeZone::adoptDefault(icu::TimeZone::getGMT()->clone()); });
  UErrorCode st = U_ZERO_ERROR;
  auto impl = std::make_unique<Impl>();
  impl->locale = icu::Locale::forLanguageTag(settings.locale_id, st);
  if (U_FAILURE(st) || impl->locale.isBogus() || impl->locale.getLanguage()[0] == '\0') {
    return Status::InvalidArgument("unknown locale \"" + settings.locale_id + "\"");
  }
  impl->symbols = std::make_unique<icu::DecimalFormatSymbols>(impl->locale, st);
  impl->currency.reset(icu::NumberFormat::createCurrencyInstance(impl->locale, st));
  if (U_FAILURE(st)) return Status::InvalidArgument("no number formats for " + settings.locale_id);
  impl->hour_format = settings.hour_format;

  std::string cp = "windows-" + std::to_string(settings.ansi_code_page);
  impl->ansi = ucnv_open(cp.c_str(), &st);
  if (U_FAILURE(st) || impl->ansi == nullptr) {
    return Status::InvalidArgument("no converter for code page " +
                                   std::to_string(settings.ansi_code_page));
  }
  st = U_ZERO_ERROR;
  ucnv_setSubstChars(impl->ansi, "?", 1, &st);
  ucnv_setToUCallBack(impl->ansi, QuestionMarkToU, nullptr, nullptr, nullptr, &st);
  return std::unique_ptr<IcuLocale>(new IcuLocale(std::move(impl)));
}

Result<std::unique_ptr<IcuLocale>> IcuLocale::CreateOrUsual(const Settings& settings) {
  auto made = Create(settings);
  return made.ok() ? std::move(made) : Create(Settings{});
}

IcuLocale::IcuLocale(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
IcuLocale::~IcuLocale() = default;

std::string IcuLocale::NumberToText(double value) {
  std::lock_guard lock(mu_);
  return NumberToTextWith(impl_->Symbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol),
                          value);
}

bool IcuLocale::TextToNumber(std::string_view text, double* value) {
  std::lock_guard lock(mu_);
  return TextToNumberWith(impl_->Symbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol),
                          impl_->Symbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol),
                          text, value);
}

std::string IcuLocale::FormatNumber(std::string_view number, int decimals) {
  std::lock_guard lock(mu_);
  return FormatNumberText(number, decimals, impl_->Number()).value_or(std::string());
}

std::string IcuLocale::FormatCurrency(double value) {
  std::lock_guard lock(mu_);
  if (const auto& money = impl_->MoneyFormat()) {
    if (std::optional<std::string> text = MoneyText(*money, value)) return *text;
  }
  return impl_->IcuCurrency(value);
}

std::string IcuLocale::CurrencySymbol() {
  std::lock_guard lock(mu_);
  return impl_->Symbol(icu::DecimalFormatSymbols::kCurrencySymbol);
}

namespace {

// True when an ICU pattern shows nothing of a date but its month and day of the month.
bool OnlyMonthAndDay(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'M' &&
               c != 'd') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string IcuLocale::FormatDate(const LocalTime& t, std::string_view picture) {
  std::lock_guard lock(mu_);
  // Gregorian years since the calendar began (ICU counts earlier dates as Julian).
  const bool cacheable = !picture.empty() && t.year > 1582;
  const int day_key = t.month * 32 + t.day;
  auto cached = cacheable ? impl_->day_texts.find(picture) : impl_->day_texts.end();
  if (cached != impl_->day_texts.end() && cached->second.by_day) {
    auto it = cached->second.texts.find(day_key);
    if (it != cached->second.texts.end()) return it->second;
  }
  if (picture.empty()) impl_->MakeTimes();
  const std::string pattern =
      picture.empty() ? impl_->short_date : DatePictureToIcuPattern(picture, t.year);
  icu::SimpleDateFormat* f = impl_->DateFormat(pattern);
  if (f == nullptr) return std::string();
  icu::UnicodeString out;
  f->format(static_cast<UDate>(LocalSecondsOf(t)) * 1000.0, out);
  std::string text = PlainSpaces(out);
  if (cacheable) {
    if (cached == impl_->day_texts.end()) {
      // The picture too: a one-letter year is literal text of the pattern.
      cached = impl_->day_texts.emplace(std::string(picture), Impl::DayTexts()).first;
      cached->second.by_day = OnlyMonthAndDay(picture) && OnlyMonthAndDay(pattern) &&
                              std::strcmp(f->getCalendar()->getType(), "gregorian") == 0;
    }
    if (cached->second.by_day) cached->second.texts.emplace(day_key, text);
  }
  return text;
}

std::string IcuLocale::FormatTime(const LocalTime& t) {
  std::lock_guard lock(mu_);
  impl_->MakeTimes();
  if (!impl_->time) return std::string();
  icu::UnicodeString out;
  LocalTime at = t;
  at.second = 0;
  impl_->time->format(static_cast<UDate>(LocalSecondsOf(at)) * 1000.0, out);
  return PlainSpaces(out);
}

std::string IcuLocale::FormatHour(const LocalTime& t) {
  std::lock_guard lock(mu_);
  impl_->MakeTimes();
  return HourText(impl_->is_24_hour, impl_->am, impl_->pm, t);
}

namespace {

// True when the date forms write what `icu` writes: pictures of every field the forms know and
// the short date over the days of several years, and the time of every hour.
bool WritesAsIcu(IcuLocale& icu, const LocaleConventions& c) {
  const LocaleConventions::Dates& dates = *c.dates;
  static const char* const kPictures[] = {"",          "MMMM, d",       "MMMM yyyy",
                                          "MMM yyyy",  "dddd, MMMM dd", "ddd d MMM yy",
                                          "M/d/yyyy",  "dd.MM.y",       "d 'de' MMMM yyyy"};
  std::vector<LocalTime> days;
  for (int year : {1999, 2000, 2009, 2024, 2038, 2105}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 12, 28}) days.push_back(LocalTime{year, month, day, 12, 0, 0, 0});
    }
  }
  for (int day = 1; day <= 31; ++day) days.push_back(LocalTime{2024, 1, day, 12, 0, 0, 0});
  for (const char* picture : kPictures) {
    for (const LocalTime& t : days) {
      const std::string pattern =
          *picture == '\0' ? dates.short_date : DatePictureToIcuPattern(picture, t.year);
      const std::optional<std::string> text = DateTimeText(dates, c.am, c.pm, t, pattern);
      if (!text || *text != icu.FormatDate(t, picture)) return false;
    }
  }
  for (int hour = 0; hour < 24; ++hour) {
    for (int minute : {0, 1, 30, 59}) {
      const LocalTime t{2024, 3, 9, hour, minute, 0, 0};
      const std::optional<std::string> text = DateTimeText(dates, c.am, c.pm, t, dates.time);
      if (!text || *text != icu.FormatTime(t)) return false;
    }
  }
  return true;
}

// The code page as tables, when it is one byte a character: what `icu` makes of every byte,
// and what it makes of every character of the Basic Multilingual Plane (a byte, '?', nothing).
std::optional<LocaleConventions::CodePage> CodePageOf(IcuLocale& icu) {
  LocaleConventions::CodePage table;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string text = icu.AnsiToUtf8(byte);
    if (b < 0x80) {
      if (text != byte || icu.Utf8ToAnsi(byte) != byte) return std::nullopt;
      continue;
    }
    if (text == "?") continue;  // no character: 0
    const std::u16string unit = Utf8ToUtf16(text);
    if (unit.size() != 1 || unit[0] == 0 || (unit[0] >= 0xD800 && unit[0] <= 0xDFFF)) {
      return std::nullopt;
    }
    table.high[b - 0x80] = unit[0];
  }
  for (uint32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = icu.Utf8ToAnsi(Utf16ToUtf8(std::u16string(1, char16_t(c))));
    if (bytes == "?") continue;
    if (bytes.empty()) {
      table.ignored.push_back(c);
    } else if (bytes.size() == 1) {
      table.from.emplace_back(c, static_cast<uint8_t>(bytes[0]));
    } else {
      return std::nullopt;
    }
  }
  return table;
}

}  // namespace

LocaleConventions IcuLocale::Conventions(const Settings& settings) {
  using Sym = icu::DecimalFormatSymbols;
  LocaleConventions c;
  {
    std::lock_guard lock(mu_);
    c.locale_id = settings.locale_id;
    c.hour_format = settings.hour_format;
    c.ansi_code_page = settings.ansi_code_page;
    c.decimal = impl_->Symbol(Sym::kDecimalSeparatorSymbol);
    c.group = impl_->Symbol(Sym::kGroupingSeparatorSymbol);
    c.number = impl_->Number();
    c.currency_symbol = impl_->Symbol(Sym::kCurrencySymbol);
    c.money = impl_->MoneyFormat();
    impl_->MakeTimes();
    c.is_24_hour = impl_->is_24_hour;
    c.am = impl_->am;
    c.pm = impl_->pm;
    c.dates = impl_->DateForms(c.number.digits);
  }
  if (c.dates && !WritesAsIcu(*this, c)) c.dates.reset();
  c.code_page = CodePageOf(*this);
  return c;
}

std::string IcuLocale::LanguageTag() {
  std::lock_guard lock(mu_);
  UErrorCode st = U_ZERO_ERROR;
  std::string tag = impl_->locale.toLanguageTag<std::string>(st);
  return U_SUCCESS(st) ? tag : "en-US";
}

bool IcuLocale::Is24Hour() {
  std::lock_guard lock(mu_);
  impl_->MakeTimes();
  return impl_->is_24_hour;
}

std::string IcuLocale::AnsiToUtf8(std::string_view ansi) {
  std::lock_guard lock(mu_);
  UErrorCode st = U_ZERO_ERROR;
  ucnv_resetToUnicode(impl_->ansi);
  icu::UnicodeString u(ansi.data(), static_cast<int32_t>(ansi.size()), impl_->ansi, st);
  return U_SUCCESS(st) ? ToUtf8(u) : std::string(ansi.size(), '?');
}

std::string IcuLocale::Utf8ToAnsi(std::string_view utf8) {
  std::lock_guard lock(mu_);
  icu::UnicodeString u = FromUtf8(utf8);
  UErrorCode st = U_ZERO_ERROR;
  ucnv_resetFromUnicode(impl_->ansi);
  int32_t need = u.extract(nullptr, 0, impl_->ansi, st);
  st = U_ZERO_ERROR;
  std::string out(static_cast<size_t>(need), '\0');
  u.extract(out.data(), need, impl_->ansi, st);
  if (U_FAILURE(st) && st != U_STRING_NOT_TERMINATED_WARNING) return std::string();
  return out;
}

}  // namespace platform::linux_backend
