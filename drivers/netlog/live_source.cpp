#include "drivers/netlog/live_source.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace netlog {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ToU64(std::string_view s, uint64_t* v, int base = 10) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v, base);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

constexpr uint64_t k32 = uint64_t{1} << 32;
constexpr uint32_t kIffUp = 0x1;

}  // namespace

std::map<std::string, std::pair<uint64_t, uint64_t>> LiveSource::ParseNetDev(
    std::string_view text) {
  std::map<std::string, std::pair<uint64_t, uint64_t>> counters;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the two heading lines
    std::vector<std::string_view> name = Words(line.substr(0, colon));
    std::vector<std::string_view> fields = Words(line.substr(colon + 1));
    uint64_t rx = 0, tx = 0;
    if (name.size() != 1 || fields.size() < 9 || !ToU64(fields[0], &rx) ||
        !ToU64(fields[8], &tx)) {
      continue;
    }
    counters[std::string(name[0])] = {rx, tx};
  }
  return counters;
}

std::optional<std::string> LiveSource::ParseDefaultRoute(std::string_view text) {
  std::optional<std::string> best;
  uint64_t best_metric = std::numeric_limits<uint64_t>::max();
  bool heading = true;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (heading) {
      heading = false;
      continue;
    }
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::vector<std::string_view> w = Words(line);
    uint64_t destination = 1, flags = 0, metric = 0, mask = 1;
    if (w.size() < 8 || !ToU64(w[1], &destination, 16) || !ToU64(w[3], &flags, 16) ||
        !ToU64(w[6], &metric) || !ToU64(w[7], &mask, 16)) {
      continue;
    }
    if (destination != 0 || mask != 0 || !(flags & kIffUp)) continue;
    if (metric < best_metric) {
      best_metric = metric;
      best = std::string(w[0]);
    }
  }
  return best;
}

std::map<std::string, std::string> LiveSource::Mapping() const {
  if (!config_.interfaces.empty()) return config_.interfaces;
  std::map<std::string, std::string> mapping;
  if (std::optional<std::string> text = ReadFile(config_.route)) {
    if (std::optional<std::string> iface = ParseDefaultRoute(*text)) {
      mapping[*iface] = kDefaultConnection;
    }
  }
  return mapping;
}

std::string LiveSource::ReadSys(const std::string& interface, const char* file) const {
  std::optional<std::string> text = ReadFile(config_.sys_class_net + "/" + interface + "/" + file);
  if (!text) return {};
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  return *text;
}

platform::Status LiveSource::Start() {
  std::optional<std::string> text = ReadFile(config_.net_dev);
  if (!text) return platform::Status::IoError("cannot read " + config_.net_dev);
  counters_.clear();
  for (const auto& [name, rx_tx] : ParseNetDev(*text)) {
    counters_[name] = Counter{rx_tx.first, rx_tx.second, ReadSys(name, "ifindex")};
  }
  started_ = true;
  UpdateLinks(ParseNetDev(*text), Mapping());
  return platform::Status::Ok();
}

uint64_t LiveSource::Growth(uint64_t before, uint64_t now, bool restarted) {
  if (restarted) return now;
  if (now >= before) return now - before;
  // Went back: a 32-bit counter that wrapped, or one that restarted from zero.
  if (before < k32) return k32 - before + now;
  return now;
}

std::vector<LiveReport> LiveSource::Poll() {
  std::vector<LiveReport> reports;
  if (!started_) return reports;
  std::optional<std::string> text = ReadFile(config_.net_dev);
  if (!text) return reports;  // the next poll tries again; the counters keep their growth
  std::map<std::string, std::pair<uint64_t, uint64_t>> now = ParseNetDev(*text);
  std::map<std::string, std::string> mapping = Mapping();

  std::map<std::string, Counter> next;
  for (const auto& [name, rx_tx] : now) {
    auto known = counters_.find(name);
    Counter counter{rx_tx.first, rx_tx.second, {}};
    uint64_t rx_growth = 0, tx_growth = 0;
    if (known == counters_.end()) {
      // Appeared since the last poll: everything it carried is new.
      counter.ifindex = ReadSys(name, "ifindex");
      rx_growth = counter.rx;
      tx_growth = counter.tx;
    } else {
      counter.ifindex = known->second.ifindex;
      bool went_back = counter.rx < known->second.rx || counter.tx < known->second.tx;
      bool restarted = false;
      if (went_back) {
        counter.ifindex = ReadSys(name, "ifindex");
        restarted = counter.ifindex != known->second.ifindex;
      }
      rx_growth = Growth(known->second.rx, counter.rx, restarted);
      tx_growth = Growth(known->second.tx, counter.tx, restarted);
    }
    next[name] = counter;
    auto mapped = mapping.find(name);
    if (mapped == mapping.end()) continue;
    for (auto [growth, sent] : {std::pair{rx_growth, false}, std::pair{tx_growth, true}}) {
      while (growth > 0) {
        uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(growth, 0xFFFFFFFFu));
        reports.push_back({mapped->second, sent, part});
        growth -= part;
      }
    }
  }
  counters_ = std::move(next);
  UpdateLinks(now, mapping);
  return reports;
}

void LiveSource::UpdateLinks(const std::map<std::string, std::pair<uint64_t, uint64_t>>& now,
                             const std::map<std::string, std::string>& mapping) {
  links_.clear();
  for (const auto& [iface, conn] : mapping) {
    LinkState state;
    state.interface = iface;
    state.present = now.count(iface) > 0;
    if (state.present) {
      uint64_t flags = 0;
      std::string flag_text = ReadSys(iface, "flags");
      if (flag_text.rfind("0x", 0) == 0) ToU64(std::string_view(flag_text).substr(2), &flags, 16);
      std::string oper = ReadSys(iface, "operstate");
      state.up = (flags & kIffUp) && oper != "down" && oper != "lowerlayerdown" &&
                 oper != "notpresent";
    }
    // Several interfaces under one name: the connection is up when any of them is.
    LinkState& slot = links_[conn];
    if (slot.interface.empty() || (!slot.up && state.up)) slot = state;
  }
}

}  // namespace netlog
