/*
 * Defers loading the locale module until a call first needs it. Get loads it once: it opens the
 * module at module_, or at DefaultModulePath's choice when module_ is empty, looks up its entry
 * point and builds a Locale from the settings. On any failure it writes the reason to stderr and
 * uses PlainLocale instead. Every public method forwards through Get, so whichever runs first pays
 * for the load, and loaded() tells which locale answered.
 */
#include "platform/linux/lazy_locale.h"

#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/text.h"

namespace platform::linux_backend {

namespace {

// What answers when the module cannot be loaded: the conventions of the C locale, so that
// figures still show and nothing is lost, only less nicely written.
class PlainLocale : public Locale {
 public:
  std::string NumberToText(double value) override {
    // -0 compares equal to 0, so the assignment turns it into +0.
    if (value == 0) value = 0;  // no "-0"
    char buf[40];
    // Uses 15 significant digits and exponent form for large or small values: 1234.5 gives
    // "1234.5" and 1e20 gives "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return buf;
  }
  bool TextToNumber(std::string_view text, double* value) override {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
  }
  std::string FormatCurrency(double value) override {
    char buf[48];
    // Always two decimals, with no symbol or grouping: 3.14159 gives "3.14".
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
  }
  std::string CurrencySymbol() override { return ""; }
  // The picture is ignored; every date comes out as zero-padded year-month-day.
  std::string FormatDate(const LocalTime& t, std::string_view) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
  }
  std::string FormatTime(const LocalTime& t) override {
    char buf[16];
    // Zero-padded 24-hour time: 9:05 gives "09:05", while FormatHour gives "9".
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
  }
  std::string FormatHour(const LocalTime& t) override { return std::to_string(t.hour); }
  bool Is24Hour() override { return true; }
  std::string AnsiToUtf8(std::string_view ansi) override {
    std::u16string units;  // Latin-1: each byte is its code point
    for (unsigned char b : ansi) units.push_back(b);
    return Utf16ToUtf8(units);
  }
  std::string Utf8ToAnsi(std::string_view utf8) override {
    std::string out;
    for (char16_t u : Utf8ToUtf16(utf8)) out.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    return out;
  }
};

// Tries, in order, a non-empty TB_ICU_LOCALE, the module file beside the running executable, a
// path fixed at build time, and finally the bare file name, which dlopen looks up on its library
// search path.
std::string DefaultModulePath() {
  if (const char* env = std::getenv("TB_ICU_LOCALE"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = exe.parent_path() / kLocaleModuleFile;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
#ifdef TB_ICU_LOCALE_BUILD_PATH
  return TB_ICU_LOCALE_BUILD_PATH;
#else
  return kLocaleModuleFile;
#endif
}

}  // namespace

LazyLocale::LazyLocale(LocaleSettings settings, std::string module)
    : settings_(std::move(settings)), module_(std::move(module)) {}

LazyLocale::~LazyLocale() = default;  // the module stays loaded: its code may still be on a stack

// Forces the load first, so the answer never changes afterwards.
bool LazyLocale::loaded() {
  Get();
  return loaded_;
}

Locale& LazyLocale::Get() {
  // call_once runs the loader once and makes concurrent first callers wait; every path out of it
  // sets locale_.
  std::call_once(once_, [this] {
    std::string path = module_.empty() ? DefaultModulePath() : module_;
    std::string why;
    // RTLD_NOW resolves all the module's symbols here, so a missing one fails now rather than
    // mid-call. RTLD_LOCAL keeps them out of symbol lookups for libraries loaded later.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      auto create = reinterpret_cast<CreateLocaleFn>(dlsym(handle, kLocaleModuleEntry));
      // Starts empty, so a module that fails without writing a reason logs an empty reason.
      char error[256] = "";
      Locale* made = create == nullptr ? nullptr
                                       : create(settings_.locale_id.c_str(),
                                                settings_.ansi_code_page, settings_.hour_format,
                                                error, sizeof error);
      if (made != nullptr) {
        // locale_ takes ownership, and loaded_ becomes true only on this path.
        locale_.reset(made);
        loaded_ = true;
        return;
      }
      why = create == nullptr ? std::string("no entry point ") + kLocaleModuleEntry : error;
    } else {
      const char* e = dlerror();
      why = e != nullptr ? e : "cannot load";
    }
    std::fprintf(stderr, "locale: %s: %s; numbers and dates use plain C conventions\n",
                 path.c_str(), why.c_str());
    // loaded_ stays false, so loaded() reports the fallback.
    locale_ = std::make_unique<PlainLocale>();
  });
  return *locale_;
}

// Each forwarder goes through Get, so the first call to any of them triggers the load.
std::string LazyLocale::NumberToText(double value) { return Get().NumberToText(value); }
bool LazyLocale::TextToNumber(std::string_view text, double* value) {
  return Get().TextToNumber(text, value);
}
std::string LazyLocale::FormatNumber(std::string_view number, int decimals) {
  return Get().FormatNumber(number, decimals);
}
std::string LazyLocale::FormatCurrency(double value) { return Get().FormatCurrency(value); }
std::string LazyLocale::CurrencySymbol() { return Get().CurrencySymbol(); }
std::string LazyLocale::FormatDate(const LocalTime& t, std::string_view picture) {
  return Get().FormatDate(t, picture);
}
std::string LazyLocale::FormatTime(const LocalTime& t) { return Get().FormatTime(t); }
std::string LazyLocale::FormatHour(const LocalTime& t) { return Get().FormatHour(t); }
bool LazyLocale::Is24Hour() { return Get().Is24Hour(); }
std::string LazyLocale::AnsiToUtf8(std::string_view ansi) { return Get().AnsiToUtf8(ansi); }
std::string LazyLocale::Utf8ToAnsi(std::string_view utf8) { return Get().Utf8ToAnsi(utf8); }

}  // namespace platform::linux_backend
