// "localization.txt" read by both readers (the service's, with the device's code page; the
// applications', as ISO 8859-1), from any bytes: a text of the file is never used as a printf
// format unless it has the English format's conversions, so formatting with the translated
// formats the programs use stays in bounds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/localization.h"
#include "common/warning_rule.h"
#include "fuzz/fuzz_check.h"
#include "platform/linux/locale/icu_locale.h"

namespace {

platform::Locale& TheLocale() {
  static std::unique_ptr<platform::linux_backend::IcuLocale> locale = [] {
    auto made =
        platform::linux_backend::IcuLocale::Create(platform::linux_backend::LocaleSettings{});
    FUZZ_CHECK(made.ok());
    return std::move(made).value();
  }();
  return *locale;
}

// Formats of the programs that go through the table, with one argument of the right type.
constexpr std::string_view kTextFormats[] = {
    "<html><body><p>Today's traffic exceeds %s.</p><p align=right><input type=button "
    "name='cmd:10' value='Ok'></body></html>",
    "<html><body><p>This month's traffic exceeds %s.</p><p align=right><input type=button "
    "name='cmd:10' value='Ok'></body></html>"};

void CheckTable(const common::LocalizationTable& table, std::string_view file) {
  for (std::string_view english : kTextFormats) {
    const std::string format = table.TranslateFormat(english);
    FUZZ_CHECK(common::SameConversions(english, format));
    char out[256];
    std::snprintf(out, sizeof(out), format.c_str(), "10MB");
  }
  common::WarningRule percent;
  percent.unit = common::kWarningPercent;
  (void)common::ThresholdText(percent, TheLocale(), table);

  // The keys of the file's lines (up to the first bar), as a program would look them up.
  size_t pos = 0;
  while (pos < file.size()) {
    size_t eol = file.find_first_of("\r\n", pos);
    std::string_view line = file.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
    pos = eol == std::string_view::npos ? file.size() : eol + 1;
    std::string_view key = line.substr(0, line.find('|'));
    (void)table.TranslateText(key);
    // Untranslated, the English text is used without its context prefix.
    const std::string format = table.TranslateFormat(key);
    std::string_view shown = key;
    if (size_t sep = key.find(common::kContextSeparator);
        sep != std::string_view::npos && table.rules() == common::LocalizationRules::kService) {
      shown = key.substr(sep + 1);
    }
    if (common::SameConversions(key, key) && common::SameConversions(shown, shown)) {
      FUZZ_CHECK(common::SameConversions(key, format) || common::SameConversions(shown, format));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  common::LocalizationTable service(common::LocalizationRules::kService);
  platform::Status s = service.LoadBytes(bytes, common::LocaleAnsiDecoder(TheLocale()));
  if (!s.ok()) FUZZ_CHECK(service.size() == 0);
  CheckTable(service, bytes);

  common::LocalizationTable application(common::LocalizationRules::kApplication);
  s = application.LoadBytes(bytes);
  if (!s.ok()) FUZZ_CHECK(application.size() == 0);
  CheckTable(application, bytes);
  return 0;
}
