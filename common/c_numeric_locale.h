// Stored text forms ("%lf" in tariffs, warnings and icon bars) must always use "." as the decimal
// point, whatever locale a program or a library it loads may set: the forms are shared by every
// program of the device. This guard switches the calling thread to the "C" locale for its scope.
#pragma once

#include <locale.h>

namespace common {

class CNumericLocale {
 public:
  CNumericLocale() : previous_(uselocale(CLocale())) {}
  ~CNumericLocale() { uselocale(previous_); }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  static locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c != static_cast<locale_t>(0) ? c : LC_GLOBAL_LOCALE;
  }
  locale_t previous_;
};

}  // namespace common
