// tb_locale_conventions LOCALE_ID HOUR_FORMAT CODE_PAGE FILE: works out the regional conventions of a
// locale with ICU and writes them to FILE (replacing it whole), so that the programs of the
// device write numbers and money without loading ICU themselves. Started by LazyLocale when the
// file is missing or was made for other settings; it ends as soon as the file is written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/locale/icu_locale.h"
#include "platform/linux/locale/locale_conventions_file.h"

using namespace platform::linux_backend;

int main(int argc, char** argv) {
  auto whole_number = [](const char* text, int* out) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    *out = static_cast<int>(n);
    return *text != '\0' && *end == '\0' && n >= 0 && n <= 65535;
  };
  LocaleSettings settings;
  if (argc != 5 || !whole_number(argv[2], &settings.hour_format) ||
      !whole_number(argv[3], &settings.ansi_code_page)) {
    std::fprintf(stderr, "usage: %s LOCALE_ID HOUR_FORMAT CODE_PAGE FILE\n", argv[0]);
    return 2;
  }
  settings.locale_id = argv[1];
  auto locale = IcuLocale::CreateOrUsual(settings);  // as the programs' locale module does
  if (!locale.ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], locale.status().ToString().c_str());
    return 1;
  }
  platform::LocaleConventions conventions =
      locale.value()->Conventions(settings);
  conventions.made_by = LocaleConventionsMaker();
  platform::Status written = WriteLocaleConventions(argv[4], conventions);
  if (!written.ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], written.ToString().c_str());
    return 1;
  }
  return 0;
}
