/*
 * Serves the Locale interface from a conventions file when one made for the current settings
 * exists, and otherwise from the ICU module, which is loaded only on first use. Conventions()
 * reads the file once; when it is missing or made for other settings, it runs the conventions
 * program beside the module to write it and reads it again. Get() loads the module once and falls
 * back to PlainLocale when the module or its entry point cannot be had. Each method tries the
 * conventions first, and a field that may be absent (money, dates, code page) or a form that gives
 * no text passes the call on to Get().
 */
#include "platform/linux/locale/lazy_locale.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/module_file.h"
#include "platform/core/text.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/locale/locale_conventions_file.h"

// Passed to posix_spawn so the child inherits this program's environment.
extern char** environ;

namespace platform::linux_backend {

namespace {

// What answers when the module cannot be loaded: the conventions of the C locale, so that
// figures still show and nothing is lost, only less nicely written.
class PlainLocale : public Locale {
 public:
  std::string NumberToText(double value) override {
    if (value == 0) value = 0;  // no "-0"
    char buf[40];
    // %.15G writes at most 15 significant digits and switches to exponent form for large or tiny
    // values, e.g. 1e20 becomes "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return buf;
  }
  bool TextToNumber(std::string_view text, double* value) override {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    // from_chars takes no leading '+' and no group separators, and it must consume every character
    // left after trimming, so "1,5" or "12abc" is rejected.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
  }
  std::string FormatCurrency(double value) override {
    char buf[48];
    // Two fixed decimals with no symbol or grouping: 1234.5 becomes "1234.50".
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
  }
  std::string CurrencySymbol() override { return ""; }
  std::string FormatDate(const LocalTime& t, std::string_view) override {
    char buf[32];
    // Year-month-day whatever the picture asks for.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
  }
  std::string FormatTime(const LocalTime& t) override {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
  }
  // The hour 0 to 23 without a day-half marker, matching Is24Hour() being true.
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

std::string DefaultModulePath() {
#ifdef TB_ICU_LOCALE_BUILD_PATH
  return ModuleFile("TB_ICU_LOCALE", kLocaleModuleFile, TB_ICU_LOCALE_BUILD_PATH);
#else
  return ModuleFile("TB_ICU_LOCALE", kLocaleModuleFile, kLocaleModuleFile);
#endif
}

// Only a file made for exactly these settings and by the current maker counts; any other file is
// treated as stale and made again.
bool MadeFor(const Result<LocaleConventions>& c, const LocaleSettings& s) {
  return c.ok() && c->locale_id == s.locale_id && c->hour_format == s.hour_format &&
         c->ansi_code_page == s.ansi_code_page && c->made_by == LocaleConventionsMaker();
}

// Runs `program` with `args` and waits for its end; false with the reason when it could not be
// started or did not end well.
bool RunToEnd(const std::string& program, std::vector<std::string> args, std::string* why) {
  // The args are taken by value so their strings can lend non-const pointers; argv must end with
  // nullptr.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keeps stdin, stdout and stderr and closes every other descriptor in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // it needs none of this program's files
  pid_t pid = 0;
  // posix_spawn returns an error number rather than setting errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *why = std::string("cannot start it: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  pid_t waited;
  // A signal that interrupts the wait is retried rather than taken as a failure.
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return true;  // reaped by someone else: its file tells
  // A death by signal and a nonzero exit both count as failures.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "it failed";
    return false;
  }
  return true;
}

}  // namespace

LazyLocale::LazyLocale(LocaleSettings settings, std::string module, std::string conventions_file)
    : settings_(std::move(settings)),
      module_(std::move(module)),
      conventions_file_(std::move(conventions_file)) {}

LazyLocale::LazyLocale(const DeviceRoot& root)
    : LazyLocale(LocaleSettings::Of(root.profile()), {}, root.LocaleConventionsPath()) {}

LazyLocale::~LazyLocale() = default;  // the module stays loaded: its code may still be on a stack

// Forces the module to load; after that, Get() does not try again.
bool LazyLocale::loaded() {
  Get();
  return loaded_;
}

std::string LazyLocale::ModulePath() const {
  return module_.empty() ? DefaultModulePath() : module_;
}

const std::optional<LocaleConventions>& LazyLocale::Conventions() {
  // Runs once per object, and later calls return the stored result even when it is empty, so a
  // failed attempt is never retried.
  std::call_once(conventions_once_, [this] {
    // With no path the conventions stay empty, and every call goes to the module.
    if (conventions_file_.empty()) return;
    Result<LocaleConventions> read = ReadLocaleConventions(conventions_file_);
    // This reason remains when the program ran and its file read back but still was not made for
    // these settings.
    std::string why = "made for other settings";
    if (!MadeFor(read, settings_)) {
      const std::string program =
          (std::filesystem::path(ModulePath()).parent_path() / kLocaleConventionsProgram).string();
      // The arguments are the locale id, hour format, code page and output path, in that order.
      if (RunToEnd(program,
                   {settings_.locale_id, std::to_string(settings_.hour_format),
                    std::to_string(settings_.ansi_code_page), conventions_file_},
                   &why)) {
        read = ReadLocaleConventions(conventions_file_);
        if (!read.ok()) why = read.status().ToString();
      }
      why = program + ": " + why;
    }
    if (MadeFor(read, settings_)) {
      conventions_ = std::move(read).value();
    } else {
      // Only reported: calls still work through the module.
      std::fprintf(stderr, "locale: no regional conventions for %s (%s); ICU writes numbers\n",
                   settings_.locale_id.c_str(), why.c_str());
    }
  });
  return conventions_;
}

Locale& LazyLocale::Get() {
  std::call_once(once_, [this] {
    std::string path = ModulePath();
    std::string why;
    // RTLD_NOW resolves every symbol at load, so a broken module fails here rather than in the
    // middle of a call; RTLD_LOCAL keeps its symbols out of the global namespace.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      auto create = reinterpret_cast<CreateLocaleFn>(dlsym(handle, kLocaleModuleEntry));
      // Starts empty, so a module that returns null without writing a reason leaves an empty text.
      char error[256] = "";
      Locale* made = create == nullptr ? nullptr
                                       : create(settings_.locale_id.c_str(),
                                                settings_.ansi_code_page, settings_.hour_format,
                                                error, sizeof error);
      if (made != nullptr) {
        // The handle is never closed, as the destructor's note requires.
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
    // From here on, every Get() returns this fallback.
    locale_ = std::make_unique<PlainLocale>();
  });
  return *locale_;
}

std::string LazyLocale::NumberToText(double value) {
  if (const auto& c = Conventions()) return NumberToTextWith(c->decimal, value);
  return Get().NumberToText(value);
}
bool LazyLocale::TextToNumber(std::string_view text, double* value) {
  if (const auto& c = Conventions()) return TextToNumberWith(c->decimal, c->group, text, value);
  return Get().TextToNumber(text, value);
}
std::string LazyLocale::FormatNumber(std::string_view number, int decimals) {
  if (const auto& c = Conventions()) {
    return FormatNumberText(number, decimals, c->number).value_or(std::string());
  }
  return Get().FormatNumber(number, decimals);
}
std::string LazyLocale::FormatCurrency(double value) {
  // The money form is absent when the currency output could not be reproduced, and MoneyText may
  // still decline a value; both go to the module.
  if (const auto& c = Conventions(); c && c->money) {
    if (std::optional<std::string> text = MoneyText(*c->money, value)) return *text;
  }
  return Get().FormatCurrency(value);
}
std::string LazyLocale::CurrencySymbol() {
  if (const auto& c = Conventions()) return c->currency_symbol;
  return Get().CurrencySymbol();
}
std::string LazyLocale::FormatDate(const LocalTime& t, std::string_view picture) {
  if (const auto& c = Conventions(); c && c->dates) {
    const std::string pattern =
        picture.empty() ? c->dates->short_date : DatePictureToIcuPattern(picture, t.year);
    // A pattern the date forms cannot write goes to the module, which formats it with ICU.
    if (std::optional<std::string> text = DateTimeText(*c->dates, c->am, c->pm, t, pattern)) {
      return *text;
    }
  }
  return Get().FormatDate(t, picture);
}
std::string LazyLocale::FormatTime(const LocalTime& t) {
  if (const auto& c = Conventions(); c && c->dates) {
    LocalTime at = t;
    at.second = 0;  // the time form shows hours and minutes
    const std::optional<std::string> text =
        DateTimeText(*c->dates, c->am, c->pm, at, c->dates->time);
    if (text) return *text;
  }
  return Get().FormatTime(t);
}
std::string LazyLocale::FormatHour(const LocalTime& t) {
  if (const auto& c = Conventions()) return HourText(c->is_24_hour, c->am, c->pm, t);
  return Get().FormatHour(t);
}
bool LazyLocale::Is24Hour() {
  if (const auto& c = Conventions()) return c->is_24_hour;
  return Get().Is24Hour();
}
std::string LazyLocale::AnsiToUtf8(std::string_view ansi) {
  // The code page is absent for multi-byte code pages, so conversions go through the module.
  if (const auto& c = Conventions(); c && c->code_page) return AnsiToUtf8With(*c->code_page, ansi);
  return Get().AnsiToUtf8(ansi);
}
std::string LazyLocale::Utf8ToAnsi(std::string_view utf8) {
  if (const auto& c = Conventions(); c && c->code_page) {
    // When the table cannot convert the text, the module does it.
    if (std::optional<std::string> bytes = Utf8ToAnsiWith(*c->code_page, utf8)) return *bytes;
  }
  return Get().Utf8ToAnsi(utf8);
}

}  // namespace platform::linux_backend
