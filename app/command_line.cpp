/*
 * Runs the program's two non-window commands. The steps go in a fixed order: Parse splits the
 * arguments into Options, and CheckUsage applies every check that needs no device. Only then is
 * the device opened, and the dates are checked again against its zone. After that, RunReport or
 * RunChart runs. Usage errors print the usage text and return kExitUsage; device and output errors
 * return kExitError. Every output passes through OutputFile, which writes the data and then
 * commits it.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <map>
#include <optional>

#include "app/app_context.h"
#include "app/chart_drawing.h"
#include "app/output_file.h"
#include "common/calendar.h"
#include "common/report.h"
#include "common/settings.h"
#include "platform/gfx/image.h"

namespace app {
namespace {

constexpr const char* kUsage =
    "usage: Tallyband [--device DIR] report --from YYYY-MM-DD --to YYYY-MM-DD [--profile N]\n"
    "                 [--text FILE] [--html FILE] [--json FILE]\n"
    "       Tallyband [--device DIR] chart --period hour|day|month --date YYYY-MM-DD [--money]\n"
    "                 [--profile N] --png FILE [--size WxH] [--dpi 96|192]\n"
    "FILE - is standard output.\n";

// The chart control's size on the page of a 240 x 320 screen, at 96 dpi.
constexpr int kDefaultChartWidth = 236;
constexpr int kDefaultChartHeight = 190;

struct UsageError {
  std::string message;
};

struct Options {
  std::string device;
  std::string command;
  // Parse refuses a repeated value option, so each name appears at most once.
  std::map<std::string, std::string> values;  // "--from" -> "2026-03-01"
  bool money = false;
};

// Options that take a value, per command.
bool TakesValue(const std::string& command, const std::string& name) {
  static const char* const kReport[] = {"--from", "--to",   "--profile",
                                        "--text", "--html", "--json"};
  static const char* const kChart[] = {"--period", "--date", "--profile",
                                       "--png",    "--size", "--dpi"};
  if (command == "report") {
    for (const char* n : kReport)
      if (name == n) return true;
  } else {
    for (const char* n : kChart)
      if (name == n) return true;
  }
  return false;
}

// Any number of leading "--device DIR" pairs are accepted, and the last one wins. "--money" counts
// only for chart; for report it is an unknown option.
std::optional<Options> Parse(const std::vector<std::string>& args, std::string* error) {
  Options o;
  size_t i = 0;
  while (i < args.size() && args[i] == "--device") {
    if (i + 1 >= args.size()) {
      *error = "--device needs a folder";
      return std::nullopt;
    }
    o.device = args[i + 1];
    i += 2;
  }
  if (i >= args.size() || (args[i] != "report" && args[i] != "chart")) {
    *error = i >= args.size() ? "no command" : "unknown command '" + args[i] + "'";
    return std::nullopt;
  }
  o.command = args[i++];
  for (; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (o.command == "chart" && name == "--money") {
      o.money = true;
    } else if (TakesValue(o.command, name)) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return std::nullopt;
      }
      if (o.values.count(name)) {
        *error = name + " given twice";
        return std::nullopt;
      }
      o.values[name] = args[++i];
    } else {
      *error = "unknown option '" + name + "' for " + o.command;
      return std::nullopt;
    }
  }
  return o;
}

// Only plain digits are accepted, with no sign. Allowing at most 9 of them keeps atoi inside int.
// On failure `out` is left as it was, which lets callers keep a default.
bool ParseInt(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int v = std::atoi(text.c_str());
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// "YYYY-MM-DD" as noon of that local day (any instant of the day names it; noon is clear of
// daylight-saving changes).
bool ParseDate(const std::string& text, platform::TimeZone& zone, platform::UtcSeconds* out) {
  int y, m, d;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseInt(text.substr(0, 4), 1970, 2105, &y) || !ParseInt(text.substr(5, 2), 1, 12, &m) ||
      !ParseInt(text.substr(8, 2), 1, 31, &d) || d > common::DaysInMonth(y, m)) {
    return false;
  }
  platform::LocalTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  t.hour = 12;
  const platform::UtcSeconds at = zone.FromLocal(t);
  // Dates the 32-bit clock cannot hold (early 1970 west of UTC, 2106) are refused.
  const platform::LocalTime back = zone.ToLocal(at);
  if (back.year != y || back.month != m || back.day != d) return false;
  *out = at;
  return true;
}

std::string Value(const Options& o, const std::string& name) {
  auto it = o.values.find(name);
  return it == o.values.end() ? std::string() : it->second;
}

int Fail(std::FILE* err, const std::string& message) {
  std::fprintf(err, "Tallyband: %s\n", message.c_str());
  return kExitError;
}

// "FILE: reason" for an output that failed.
int FailOutput(std::FILE* err, const std::string& name, const OutputFile& file) {
  return Fail(err, (name == "-" ? "standard output" : name) + ": " + file.error());
}

int Usage(std::FILE* err, const std::string& message) {
  std::fprintf(err, "Tallyband: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// The profile asked for, or the active one.
int ProfileOf(const Options& o, AppContext& context) {
  int profile = 0;
  if (ParseInt(Value(o, "--profile"), 1, 5, &profile)) return profile;
  return common::ActiveProfile(*context.registry);
}

int RunReport(const Options& o, AppContext& context, std::FILE* out, std::FILE* err) {
  // The ParseDate results are not checked here because RunCommandLine has already refused any date
  // that fails with this same zone.
  platform::UtcSeconds from = 0, to = 0;
  ParseDate(Value(o, "--from"), *context.zone, &from);
  ParseDate(Value(o, "--to"), *context.zone, &to);
  const int profile = ProfileOf(o, context);
  common::ReportQuery query;
  query.range = common::PrepareReportRange(*context.zone, from, to);
  query.tariff = context.ProfileTariff(profile);
  query.payment_day = context.PaymentDay(profile);

  // Each output is written to its file as it is made, and replaces the file only when whole.
  struct Output {
    explicit Output(const char* o) : option(o) {}
    const char* option;
    std::string name;
    bool wanted = false;
    OutputFile file;
  };
  Output html{"--html"}, text{"--text"}, json{"--json"};
  Output* const outputs[] = {&html, &text, &json};
  // Every wanted output is opened before the report is built, so a bad path fails at once. "-" is
  // opened on `out`.
  for (Output* output : outputs) {
    output->wanted = o.values.count(output->option) != 0;
    output->name = Value(o, output->option);
    if (output->wanted && !output->file.Open(output->name, out))
      return FailOutput(err, output->name, output->file);
  }
  // Wraps an OutputFile as a piece-by-piece sink; the pointer stays valid because the Output lives
  // until the function returns.
  auto to_file = [](OutputFile* file) {
    return [file](std::string_view piece) { return file->Write(piece); };
  };
  common::ReportSinks sinks;
  if (html.wanted) {
    // The HTML head is written before the report, and the tail after it.
    html.file.Write(common::kReportHtmlHead);
    sinks.html = to_file(&html.file);
  }
  // Text goes through ExportTo with the locale, not through the plain sink.
  if (text.wanted) sinks.text = ExportTo(&text.file, *context.locale);
  if (json.wanted) sinks.json = to_file(&json.file);
  common::WriteReport(query, *context.zone, *context.locale, &context.table,
                      context.HistoryReplay(profile), sinks);
  if (html.wanted) html.file.Write(common::kReportHtmlTail);
  // No file is replaced unless every output was written whole.
  for (Output* output : outputs) {
    if (output->file.failed()) return FailOutput(err, output->name, output->file);
  }
  for (Output* output : outputs) {
    // Commits run in the order html, text, json and stop at the first that fails.
    if (output->wanted && !output->file.Commit()) return FailOutput(err, output->name, output->file);
  }
  return kExitOk;
}

int RunChart(const Options& o, AppContext& context, std::FILE* out, std::FILE* err) {
  common::ChartQuery query;
  const std::string period = Value(o, "--period");
  // CheckUsage admits only hour, day or month, so the last branch means month.
  query.period = period == "hour"  ? common::ChartPeriod::kHours
                 : period == "day" ? common::ChartPeriod::kDays
                                   : common::ChartPeriod::kMonths;
  ParseDate(Value(o, "--date"), *context.zone, &query.date);
  query.money = o.money;
  const int profile = ProfileOf(o, context);
  query.tariff = context.ProfileTariff(profile);
  query.payment_day = context.PaymentDay(profile);
  int dpi = 96;
  // The dpi stays 96 unless the option is given; CheckUsage allows only 96 and 192.
  ParseInt(Value(o, "--dpi"), 96, 192, &dpi);
  const gfx::Dpi scale{dpi, dpi};
  // Without --size, the control's default size is scaled by the chosen dpi; --size replaces both
  // numbers with pixel values as given.
  int width = scale.ScaleX(kDefaultChartWidth), height = scale.ScaleY(kDefaultChartHeight);
  const std::string size = Value(o, "--size");
  if (!size.empty()) {
    // CheckUsage has already made sure a present --size holds an 'x' and two numbers from 1 to
    // 4096.
    const size_t x = size.find('x');
    ParseInt(size.substr(0, x), 1, 4096, &width);
    ParseInt(size.substr(x + 1), 1, 4096, &height);
  }

  const common::ChartData data = common::BuildChart(query, *context.zone, context.History(profile));
  ChartStyle style;
  style.dpi = scale;
  style.font = ChartFont(scale);
  // The locale only where the chart shows what it formats: a traffic chart of days or months
  // does not load it.
  if (query.money) style.currency_symbol = CurrencySymbolOf(*context.locale);
  style.kilobytes = context.table.TranslateText("KB");
  style.megabytes = context.table.TranslateText("MB");
  // `hours_24` keeps its default for day and month charts, so the locale is asked only when hours
  // are shown.
  if (data.hourly) style.hours_24 = context.locale->Is24Hour();
  platform::Locale* locale = context.locale.get();
  // The raw locale pointer is safe to capture here because the context outlives the DrawChart call
  // below.
  style.hour_label = [locale](int hour) {
    platform::LocalTime t;
    t.hour = hour;
    return locale->FormatHour(t);
  };
  gfx::Bitmap bitmap(width, height, gfx::kWhite);
  gfx::DeviceContext dc(&bitmap);
  DrawChart(dc, gfx::Rect{0, 0, width, height}, data,
            common::ChartScaleMaximum(data, 102400, /*force=*/true), style);
  const std::vector<uint8_t> png = gfx::EncodePng(bitmap);
  const std::string name = Value(o, "--png");
  OutputFile file;
  // Any of the three steps failing reports the file's own error; "-" writes the PNG bytes to
  // `out`.
  if (!file.Open(name, out) ||
      !file.Write({reinterpret_cast<const char*>(png.data()), png.size()}) || !file.Commit())
    return FailOutput(err, name, file);
  return kExitOk;
}

// The checks that need no device: what is missing or malformed is bad usage.
std::string CheckUsage(const Options& o) {
  auto date_ok = [](const std::string& text) {
    int v;
    return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
           ParseInt(text.substr(0, 4), 1970, 2105, &v) && ParseInt(text.substr(5, 2), 1, 12, &v) &&
           ParseInt(text.substr(8, 2), 1, 31, &v);
  };
  int v;
  if (o.values.count("--profile") && !ParseInt(Value(o, "--profile"), 1, 5, &v))
    return "--profile must be 1 to 5";
  if (o.command == "report") {
    for (const char* name : {"--from", "--to"}) {
      if (!o.values.count(name)) return std::string(name) + " is missing";
      if (!date_ok(Value(o, name))) return std::string(name) + " must be YYYY-MM-DD";
    }
    if (!o.values.count("--text") && !o.values.count("--html") && !o.values.count("--json"))
      return "give at least one of --text, --html, --json";
    int to_stdout = 0;
    for (const char* name : {"--text", "--html", "--json"}) {
      if (o.values.count(name) && Value(o, name).empty())
        return std::string(name) + " needs a file";
      // "-" is standard output; two outputs sent there would write into the same stream.
      if (Value(o, name) == "-") ++to_stdout;
    }
    if (to_stdout > 1) return "only one output can go to standard output";
    return {};
  }
  const std::string period = Value(o, "--period");
  if (period != "hour" && period != "day" && period != "month")
    return "--period must be hour, day or month";
  if (!date_ok(Value(o, "--date"))) return "--date must be YYYY-MM-DD";
  if (Value(o, "--png").empty()) return "--png FILE is missing";
  if (o.values.count("--dpi") && Value(o, "--dpi") != "96" && Value(o, "--dpi") != "192")
    return "--dpi must be 96 or 192";
  if (o.values.count("--size")) {
    const std::string size = Value(o, "--size");
    const size_t x = size.find('x');
    int w, h;
    if (x == std::string::npos || !ParseInt(size.substr(0, x), 1, 4096, &w) ||
        !ParseInt(size.substr(x + 1), 1, 4096, &h))
      return "--size must be WxH, each 1 to 4096";
  }
  return {};
}

}  // namespace

// Skips "--device DIR" pairs and then looks at the next word. Example: a lone "--device" has no
// folder to skip, so args[0] itself starts with '-'. It counts as command line, and Parse then
// reports "--device needs a folder".
bool IsCommandLine(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i + 1 < args.size() && args[i] == "--device") i += 2;
  return i < args.size() && !args[i].empty() &&
         (args[i] == "report" || args[i] == "chart" || args[i][0] == '-');
}

int RunCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string error;
  const std::optional<Options> options = Parse(args, &error);
  if (!options) return Usage(err, error);
  error = CheckUsage(*options);
  if (!error.empty()) return Usage(err, error);

  auto context = AppContext::Open(platform::linux_backend::DeviceRoot::Resolve(options->device));
  if (!context.ok()) return Fail(err, "device: " + context.status().ToString());
  // Dates that the device's zone and 32-bit clock cannot hold.
  platform::UtcSeconds t;
  // This check also refuses a day past its month's end, such as 2026-02-30, which date_ok let
  // through; it is reported as bad usage.
  for (const char* name : {"--from", "--to", "--date"}) {
    if (options->values.count(name) &&
        !ParseDate(Value(*options, name), *context.value()->zone, &t))
      return Usage(err, std::string(name) + " names no day of the device's calendar");
  }
  if (options->command == "report") return RunReport(*options, *context.value(), out, err);
  return RunChart(*options, *context.value(), out, err);
}

}  // namespace app
