// A traffic warning's stored text ("%d %lf %d"): any text gives a rule (the disabled default when
// it cannot be read), the rule stores back to a text that reads the same, and its threshold,
// its evaluation and its text come out without undefined behaviour for any value.
#include <cstdint>
#include <memory>
#include <string>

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

constexpr int64_t kBases[] = {0, 20971520, INT64_MAX, INT64_MIN};
constexpr uint32_t kTraffic[] = {0, 1000000, 0xFFFFFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int index = size % common::kWarningRuleCount;
  common::WarningRule rule = common::ParseWarningRule(index, &text);
  FUZZ_CHECK(rule.index == index && !rule.fired);

  const std::string stored = common::FormatWarningRule(rule);
  common::WarningRule back = common::ParseWarningRule(index, &stored);
  FUZZ_CHECK(back.enabled == rule.enabled && back.unit == rule.unit);
  FUZZ_CHECK(common::FormatWarningRule(back) == stored);

  static const common::LocalizationTable untranslated(common::LocalizationRules::kService);
  FUZZ_CHECK(!common::ThresholdText(rule, TheLocale(), untranslated).empty());
  for (int64_t base : kBases) {
    (void)common::Threshold(rule, base);
    common::WarningRule evaluated = rule;
    for (uint32_t traffic : kTraffic) (void)common::Evaluate(evaluated, traffic, base);
  }
  return 0;
}
