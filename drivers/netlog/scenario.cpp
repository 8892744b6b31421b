#include "drivers/netlog/scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "common/traffic_report.h"
#include "platform/core/text.h"

namespace netlog {

namespace {

using platform::Status;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into key=value fields; a value in double quotes may hold blanks and "#".
Status SplitFields(std::string_view line, std::vector<std::pair<std::string, std::string>>* out) {
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != '=' && !IsBlank(line[i]) && line[i] != '#') ++i;
    std::string key(line.substr(start, i - start));
    if (i >= line.size() || line[i] != '=') {
      return Status::InvalidArgument("field \"" + key + "\" has no '=' and a value");
    }
    if (key.empty()) return Status::InvalidArgument("a field has no name before '='");
    ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        return Status::InvalidArgument("the value of " + key + " has no closing double quote");
      }
      value = std::string(line.substr(i + 1, close - i - 1));
      i = close + 1;
      if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
        return Status::InvalidArgument("a blank must follow the closing quote of " + key);
      }
    } else {
      start = i;
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') ++i;
      value = std::string(line.substr(start, i - start));
      if (value.find('"') != std::string::npos) {
        return Status::InvalidArgument("the value of " + key + " has a stray double quote");
      }
    }
    out->emplace_back(std::move(key), std::move(value));
  }
  return Status::Ok();
}

Status ParseU32(const std::string& key, const std::string& text, uint32_t* v) {
  std::string_view s = text;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
    return Status::InvalidArgument(key + "=" + text +
                                   " is not a number from 0 to 4294967295");
  }
  return Status::Ok();
}

Status ParseSeconds(const std::string& text, uint32_t* ms) {
  bool digit = false;
  int dots = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      ++dots;
    } else {
      digit = false;
      dots = 2;
      break;
    }
  }
  double seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (!digit || dots > 1 || ec != std::errc() || end != text.data() + text.size() ||
      seconds > kMaxScenarioSeconds) {
    return Status::InvalidArgument("at=" + text + " is not a time in seconds (e.g. 0, 1.5)" +
                                   " up to 4294967");
  }
  *ms = static_cast<uint32_t>(std::min(std::llround(seconds * 1000.0), 4294967295LL));
  return Status::Ok();
}

Status CheckName(const std::string& key, const std::string& name) {
  if (platform::Utf16Length(name) > common::kReportNameMaxChars) {
    return Status::InvalidArgument(key + " is longer than " +
                                   std::to_string(common::kReportNameMaxChars) + " characters");
  }
  return Status::Ok();
}

}  // namespace

Status ParseScenarioLine(std::string_view line, ScenarioReport* report, bool* has_report) {
  *has_report = false;
  std::vector<std::pair<std::string, std::string>> fields;
  Status split = SplitFields(line, &fields);
  if (!split.ok()) return split;
  if (fields.empty()) return Status::Ok();

  static const char* const kKeys[] = {"at",   "dir",   "bytes",  "conn",   "prog",
                                      "conn2", "bytes2", "prog2", "adapter", "repeat"};
  std::map<std::string, std::string> values;
  for (auto& [key, value] : fields) {
    if (std::find_if(std::begin(kKeys), std::end(kKeys),
                     [&](const char* k) { return key == k; }) == std::end(kKeys)) {
      return Status::InvalidArgument("unknown field \"" + key +
                                     "\" (known: at dir bytes conn prog conn2 bytes2 prog2 adapter repeat)");
    }
    if (!values.emplace(key, value).second) {
      return Status::InvalidArgument("field " + key + " is given twice");
    }
  }
  for (const char* required : {"at", "dir", "bytes", "conn"}) {
    if (!values.count(required)) {
      return Status::InvalidArgument(std::string("field ") + required + "= is missing");
    }
  }
  if (values.count("conn2") != values.count("bytes2")) {
    return Status::InvalidArgument("conn2= and bytes2= go together");
  }
  if (values.count("prog2") && !values.count("conn2")) {
    return Status::InvalidArgument("prog2= needs conn2= and bytes2=");
  }

  ScenarioReport r;
  Status s = ParseSeconds(values["at"], &r.at_ms);
  if (!s.ok()) return s;
  const std::string& dir = values["dir"];
  if (dir == "send") {
    r.direction = common::kDirectionSent;
  } else if (dir == "recv") {
    r.direction = common::kDirectionReceived;
  } else if (!ParseU32("dir", dir, &r.direction).ok()) {
    return Status::InvalidArgument("dir=" + dir + " is not send, recv or a number");
  }
  if (!(s = ParseU32("bytes", values["bytes"], &r.bytes)).ok()) return s;
  r.conn = values["conn"];
  if (!(s = CheckName("conn", r.conn)).ok()) return s;
  r.prog = values["prog"];
  if (values.count("conn2")) {
    r.conn2 = values["conn2"];
    if (r.conn2.empty()) return Status::InvalidArgument("conn2= is empty");
    if (!(s = CheckName("conn2", r.conn2)).ok()) return s;
    if (!(s = ParseU32("bytes2", values["bytes2"], &r.bytes2)).ok()) return s;
    r.prog2 = values["prog2"];
  }
  if (values.count("adapter") && !(s = ParseU32("adapter", values["adapter"], &r.adapter)).ok()) {
    return s;
  }
  if (values.count("repeat")) {
    if (!(s = ParseU32("repeat", values["repeat"], &r.repeat)).ok()) return s;
    if (r.repeat == 0) return Status::InvalidArgument("repeat=0 sends nothing; leave the line out");
  }
  *report = std::move(r);
  *has_report = true;
  return Status::Ok();
}

platform::Result<std::vector<ScenarioReport>> ParseScenario(std::string_view text) {
  std::vector<ScenarioReport> reports;
  int line_number = 0;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_number;
    ScenarioReport report;
    bool has_report = false;
    Status s = ParseScenarioLine(line, &report, &has_report);
    if (!s.ok()) {
      return Status::InvalidArgument("line " + std::to_string(line_number) + ": " + s.message());
    }
    if (!has_report) continue;
    report.line = line_number;
    reports.push_back(std::move(report));
  }
  std::stable_sort(reports.begin(), reports.end(),
                   [](const ScenarioReport& a, const ScenarioReport& b) { return a.at_ms < b.at_ms; });
  return reports;
}

}  // namespace netlog
