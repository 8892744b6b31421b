/*
 * Turns LocaleConventions into indented JSON text and back, and reads or writes that text as a
 * file. Parsing runs every field through a Fields reader, one per JSON object, and each reader
 * keeps only the first problem, named by its dotted path such as "money.symbols.decimal". Nested
 * readers hand their error up with Take, so a failed parse reports exactly one reason. The parts
 * money, dates and code_page must each be present, either as an object or as null; leaving one out
 * is an error. Writing goes to a temporary file named with the process id, which is then renamed
 * over the target.
 */
#include "platform/linux/locale/locale_conventions_file.h"

#include <unicode/uvernum.h>  // the version macro only; nothing of ICU is linked here

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::linux_backend {

namespace {

using Json = nlohmann::json;

// Used for both the top-level "number" and money's "symbols", so both are written with the same
// six keys that Fields::Symbols reads back.
Json SymbolsJson(const NumberSymbols& s) {
  return Json{{"decimal", s.decimal},   {"group", s.group},
              {"group_size", s.group_size}, {"next_group_size", s.next_group_size},
              {"minus", s.minus},       {"digits", s.digits}};
}

// Reads the fields of a JSON object, remembering the first that is missing or of another type.
class Fields {
 public:
  // `where` is the dotted prefix for this object's keys and is empty at the top level. `j_` is a
  // reference, so the Json must outlive the reader. A non-object records the error at once, so
  // every later Get returns null and every field keeps its default.
  Fields(const Json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j_.is_object()) error_ = (where_.empty() ? std::string("the file") : where_) + " must be an object";
  }
  void Text(const char* key, std::string* out) {
    if (const Json* v = Get(key, &Json::is_string, "a string")) *out = v->get<std::string>();
  }
  void Flag(const char* key, bool* out) {
    if (const Json* v = Get(key, &Json::is_boolean, "true or false")) *out = v->get<bool>();
  }
  // The value is read as int64_t and range-checked before it is narrowed, so a too-large number is
  // refused rather than cut down to int. For example, hour_format 25 against 0..24 fails with
  // "must be from 0 to 24".
  void Number(const char* key, int* out, int low, int high) {
    const Json* v = Get(key, &Json::is_number_integer, "a whole number");
    if (v == nullptr) return;
    const int64_t n = v->get<int64_t>();
    if (n < low || n > high) {
      Fail(key, "from " + std::to_string(low) + " to " + std::to_string(high));
    } else {
      *out = static_cast<int>(n);
    }
  }
  // The nested reader's prefix gains the key and a dot. With where_ "money." and key "symbols", a
  // bad decimal reports "\"money.symbols.decimal\" must be a string".
  void Symbols(const char* key, NumberSymbols* out) {
    const Json* v = Get(key, &Json::is_object, "number symbols");
    if (v == nullptr) return;
    Fields f(*v, where_ + key + ".");
    f.Text("decimal", &out->decimal);
    f.Text("group", &out->group);
    f.Number("group_size", &out->group_size, 0, 9);
    f.Number("next_group_size", &out->next_group_size, 0, 9);
    f.Text("minus", &out->minus);
    f.Texts("digits", &out->digits, "ten strings");
    Take(f);
  }
  // An array of exactly as many strings as `out` holds.
  template <size_t N>
  void Texts(const char* key, std::array<std::string, N>* out, const char* what) {
    // The length and every element's type are checked before anything is copied, so a bad array
    // leaves `out` untouched rather than half filled.
    const Json* v = Get(key, &Json::is_array, what);
    if (v == nullptr) return;
    bool all = v->size() == N;
    for (size_t i = 0; all && i < N; ++i) all = (*v)[i].is_string();
    if (!all) return Fail(key, what);
    for (size_t i = 0; i < N; ++i) (*out)[i] = (*v)[i].get<std::string>();
  }
  // Every field read passes through this gate. Once an error is recorded it returns null for
  // everything, which is how only the first problem survives. `is` points to one of json's type
  // tests, such as is_string; contains is checked first, so the const operator[] is only used on a
  // key that exists.
  const Json* Get(const char* key, bool (Json::*is)() const noexcept, const char* what) {
    if (!error_.empty()) return nullptr;
    if (!j_.contains(key) || !(j_[key].*is)()) {
      Fail(key, what);
      return nullptr;
    }
    return &j_[key];
  }
  void Fail(const std::string& key, const std::string& what) {
    // Later failures are dropped; only the first message stays.
    if (error_.empty()) error_ = "\"" + where_ + key + "\" must be " + what;
  }
  void Take(const Fields& inner) {
    // An error found by a nested reader is adopted only if this reader has none of its own.
    if (error_.empty()) error_ = inner.error_;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const Json& j_;
  std::string where_;
  std::string error_;
};

// The code page's tables: 128 characters (0 for none) and the pairs [character, byte] of the
// characters beyond ASCII, in rising order.
LocaleConventions::CodePage ParseCodePage(const Json& j, Fields* f) {
  // Reads through its own reader, prefixed "code_page.", and passes that reader's error to `f` at
  // the end. A table returned after an error may be partly filled; the caller then fails the whole
  // parse, so the table is not used.
  LocaleConventions::CodePage table;
  Fields g(j, "code_page.");
  const Json* high = g.Get("high", &Json::is_array, "128 characters");
  if (high != nullptr) {
    bool all = high->size() == 128;
    for (size_t i = 0; all && i < 128; ++i) {
      // Each entry must be a non-negative whole number no higher than 0x10FFFF, the highest
      // Unicode code point. The loop stops at the first bad entry.
      all = (*high)[i].is_number_unsigned() && (*high)[i].get<uint64_t>() <= 0x10FFFF;
      if (all) table.high[i] = (*high)[i].get<uint32_t>();
    }
    if (!all) g.Fail("high", "128 characters");
  }
  const Json* from = g.Get("from", &Json::is_array, "pairs of a character and a byte");
  if (from != nullptr) {
    for (const Json& pair : *from) {
      // Each character must be beyond ASCII (0x80 or more) and strictly above the previous pair's
      // character, so the list is sorted without duplicates. For example,
      // [[0x20AC,128],[0xE9,233]] fails at the second pair because 0xE9 is not above 0x20AC.
      const bool ok = pair.is_array() && pair.size() == 2 && pair[0].is_number_unsigned() &&
                      pair[1].is_number_unsigned() && pair[0].get<uint64_t>() >= 0x80 &&
                      pair[0].get<uint64_t>() <= 0x10FFFF && pair[1].get<uint64_t>() <= 0xFF &&
                      (table.from.empty() || pair[0].get<uint32_t>() > table.from.back().first);
      if (!ok) {
        g.Fail("from", "pairs of a character and a byte, in rising order");
        break;
      }
      table.from.emplace_back(pair[0].get<uint32_t>(), pair[1].get<uint8_t>());
    }
  }
  const Json* ignored = g.Get("ignored", &Json::is_array, "characters in rising order");
  if (ignored != nullptr) {
    for (const Json& c : *ignored) {
      // The same strict rising order applies to the ignored characters, so a repeated value fails
      // as well as a lower one.
      if (!c.is_number_unsigned() || c.get<uint64_t>() > 0x10FFFF ||
          (!table.ignored.empty() && c.get<uint32_t>() <= table.ignored.back())) {
        g.Fail("ignored", "characters in rising order");
        break;
      }
      table.ignored.push_back(c.get<uint32_t>());
    }
  }
  f->Take(g);
  return table;
}

}  // namespace

// U_ICU_VERSION is a string literal, so this joins two literals. It names the ICU version whose
// headers this file was compiled with.
std::string LocaleConventionsMaker() { return "ICU " U_ICU_VERSION; }

std::string FormatLocaleConventions(const LocaleConventions& c) {
  // A missing optional part is written as JSON null, the form the parser accepts for "none".
  Json money = nullptr;
  if (c.money) {
    const LocaleConventions::Money& m = *c.money;
    money = Json{{"symbols", SymbolsJson(m.symbols)},
                 {"decimals", m.decimals},
                 {"prefix", m.prefix},
                 {"suffix", m.suffix},
                 {"negative", m.negative},
                 {"negative_prefix", m.negative_prefix},
                 {"negative_suffix", m.negative_suffix}};
  }
  Json dates = nullptr;
  if (c.dates) {
    const LocaleConventions::Dates& d = *c.dates;
    dates = Json{{"months", d.months},     {"short_months", d.short_months},
                 {"days", d.days},         {"short_days", d.short_days},
                 {"digits", d.digits},     {"time", d.time},
                 {"short_date", d.short_date}};
  }
  Json code_page = nullptr;
  if (c.code_page) {
    Json from = Json::array();
    // Each pair becomes a two-element array [character, byte], which ParseCodePage expects.
    for (const auto& [character, byte] : c.code_page->from) from.push_back({character, byte});
    code_page = Json{
        {"high", c.code_page->high}, {"from", from}, {"ignored", c.code_page->ignored}};
  }
  Json j{{"locale", c.locale_id},
         {"hour_format", c.hour_format},
         {"ansi_code_page", c.ansi_code_page},
         {"made_by", c.made_by},
         {"decimal", c.decimal},
         {"group", c.group},
         {"number", SymbolsJson(c.number)},
         {"currency_symbol", c.currency_symbol},
         {"money", money},
         {"is_24_hour", c.is_24_hour},
         {"am", c.am},
         {"pm", c.pm},
         {"dates", dates},
         {"code_page", code_page}};
  // The text is indented by two spaces and non-ASCII text is kept as UTF-8. With
  // error_handler_t::replace, invalid UTF-8 in any string is replaced by U+FFFD instead of making
  // dump throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<LocaleConventions> ParseLocaleConventions(std::string_view json_text) {
  // This is the non-throwing form of parse: malformed text gives a discarded value instead of an
  // exception.
  Json j = Json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (j.is_discarded()) return Status::Corruption("locale conventions: not valid JSON");
  LocaleConventions c;
  Fields f(j, "");
  f.Text("locale", &c.locale_id);
  f.Number("hour_format", &c.hour_format, 0, 24);
  f.Number("ansi_code_page", &c.ansi_code_page, 0, 65535);
  f.Text("made_by", &c.made_by);
  f.Text("decimal", &c.decimal);
  f.Text("group", &c.group);
  f.Symbols("number", &c.number);
  f.Text("currency_symbol", &c.currency_symbol);
  // A part is read only while no error is pending. If it is present and an object, the optional is
  // filled; if present and null, it stays empty; if absent, the parse fails.
  if (f.ok() && j.contains("money") && !j["money"].is_null()) {
    LocaleConventions::Money m;
    Fields g(j["money"], "money.");
    g.Symbols("symbols", &m.symbols);
    g.Number("decimals", &m.decimals, 0, kMaxNumberDecimals);
    g.Text("prefix", &m.prefix);
    g.Text("suffix", &m.suffix);
    g.Flag("negative", &m.negative);
    g.Text("negative_prefix", &m.negative_prefix);
    g.Text("negative_suffix", &m.negative_suffix);
    f.Take(g);
    c.money = std::move(m);
  } else if (f.ok() && !j.contains("money")) {
    f.Fail("money", "a money form or null");
  }
  f.Flag("is_24_hour", &c.is_24_hour);
  f.Text("am", &c.am);
  f.Text("pm", &c.pm);
  if (f.ok() && j.contains("dates") && !j["dates"].is_null()) {
    LocaleConventions::Dates d;
    Fields g(j["dates"], "dates.");
    g.Texts("months", &d.months, "twelve strings");
    g.Texts("short_months", &d.short_months, "twelve strings");
    g.Texts("days", &d.days, "seven strings");
    g.Texts("short_days", &d.short_days, "seven strings");
    g.Texts("digits", &d.digits, "ten strings");
    g.Text("time", &d.time);
    g.Text("short_date", &d.short_date);
    f.Take(g);
    c.dates = std::move(d);
  } else if (f.ok() && !j.contains("dates")) {
    f.Fail("dates", "date forms or null");
  }
  if (f.ok() && j.contains("code_page") && !j["code_page"].is_null()) {
    c.code_page = ParseCodePage(j["code_page"], &f);
  } else if (f.ok() && !j.contains("code_page")) {
    f.Fail("code_page", "code page tables or null");
  }
  // A failure in any field, at any depth, makes the whole result Corruption, so partial
  // conventions are never returned.
  if (!f.ok()) return Status::Corruption("locale conventions: " + f.error());
  return c;
}

Result<LocaleConventions> ReadLocaleConventions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A failure to open keeps its errno through Status::FromErrno. The whole file is then read into
  // memory and parsed as one text.
  if (!in) return Status::FromErrno(errno, "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseLocaleConventions(text.str());
}

Status WriteLocaleConventions(const std::string& path, const LocaleConventions& conventions) {
  // The process id in the temporary name means two programs writing the same file at once do not
  // share one temporary file. The rename then replaces the target in one step.
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << FormatLocaleConventions(conventions);
    // Closing before the check makes the stream state include the final flush, so a full disk
    // fails here, and the partial temporary file is removed.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return Status::IoError("cannot write " + tmp);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // The status is built before remove runs, so the errno from the rename is not overwritten by
    // remove's.
    Status s = Status::FromErrno(errno, "cannot replace " + path);
    std::remove(tmp.c_str());
    return s;
  }
  return Status::Ok();
}

}  // namespace platform::linux_backend
