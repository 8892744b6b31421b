// The report and the chart of ten years of hourly records (87,600) against vnStat on the same
// hours, whole process against whole process: `Tallyband report` (--json, --text, --html) and
// `Tallyband chart` (a month of days) on a device holding the records, `vnstat --json` on a
// vnStat database filled with the same hours (and the days, months and years its daemon keeps).
// Every command writes to /dev/null. The commands take turns, RUNS rounds after one round to warm
// the caches (in which the device's first program makes the regional conventions every later one
// reads); each run's wall time, CPU (user + system of all its threads) and peak resident
// memory come from wait4() (the peak of a process counts the copy of this one it starts as, which
// is kept small: the databases are made in a child). Printed: the medians side by side, and each against vnstat's.
//
//   bench_report [--runs N] [--tallyband PATH] [--keep]
//
// Needs vnstat and vnstatd (Debian vnstat) on the PATH.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/report/ten_years.h"
#include "common/settings.h"
#include "platform/core/tzdb_time_zone.h"
#include "platform/linux/device/device_root.h"
#include "platform/linux/registry/sqlite_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace bench_report;

constexpr const char* kZone = "Europe/Berlin";

struct Command {
  std::string label;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE added to the environment
};

struct Sample {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
};

// Runs the command with its output to `out` (a path); false when it cannot be started or does
// not end with 0.
bool RunOnce(const Command& c, const std::string& out, Sample* sample) {
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    for (const std::string& e : c.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  clock_gettime(CLOCK_MONOTONIC, &end);
  sample->wall_ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  sample->cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  sample->peak_mb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The device: Berlin, en-US, profile 1 with a tariff of 10 KB blocks and a daily online price,
// payment day 15, and the ten years as its history file.
bool MakeDevice(const std::string& dir) {
  auto root = platform::linux_backend::DeviceRoot::Open(dir);
  if (!root.ok()) return false;
  platform::DeviceProfile profile = root.value()->profile();
  profile.time_zone = kZone;
  profile.locale = "en-US";
  profile.ansi_code_page = 1252;
  if (!root.value()->SaveProfile(profile).ok()) return false;
  auto registry = platform::linux_backend::SqliteRegistry::Open(root.value()->RegistryPath());
  if (!registry.ok()) return false;
  {
    common::SettingsKey key = common::ProfileKey(*registry.value(), 1);
    key.WriteText("currenttariff", "1 0.49 50 9.95 0.1 2 0 2|bench");
    key.WriteDword("paymentday", 15);
  }
  const fs::path folder = fs::path(dir) / "fs/Program Files/Tallyband";
  fs::create_directories(folder);
  return WriteTenYears((folder / "Tallyband.dat").string());
}

// vnStat's database as its daemon makes it (--initdb), holding the same hours by their local
// time, with the days, months and years summed as the daemon keeps them.
bool MakeVnstatDatabase(const std::string& dir) {
  fs::create_directories(dir);
  std::ofstream(dir + "/vnstat.conf") << "DatabaseDir \"" << dir << "\"\n";
  Sample ignored;
  if (!RunOnce({"", {"vnstatd", "--config", dir + "/vnstat.conf", "--initdb"}, {}}, "/dev/null",
               &ignored)) {
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open((dir + "/vnstat.db").c_str(), &db) != SQLITE_OK) return false;
  auto zone = std::move(platform::TzdbTimeZone::Create(kZone)).value();
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::map<std::string, std::pair<uint64_t, uint64_t>> tables[4];  // hour, day, month, year
  uint64_t rx_total = 0, tx_total = 0;
  for (int i = 0; i < kRecords; ++i) {
    const platform::LocalTime t = zone->ToLocal(kFirstHour + 3600u * i);
    char keys[4][32];
    std::snprintf(keys[0], sizeof keys[0], "%04d-%02d-%02d %02d:00:00", t.year, t.month, t.day,
                  t.hour);
    std::snprintf(keys[1], sizeof keys[1], "%04d-%02d-%02d", t.year, t.month, t.day);
    std::snprintf(keys[2], sizeof keys[2], "%04d-%02d-01", t.year, t.month);
    std::snprintf(keys[3], sizeof keys[3], "%04d-01-01", t.year);
    for (int k = 0; k < 4; ++k) {
      tables[k][keys[k]].first += Received(i);
      tables[k][keys[k]].second += Sent(i);
    }
    rx_total += Received(i);
    tx_total += Sent(i);
  }
  const char* names[4] = {"hour", "day", "month", "year"};
  for (int k = 0; k < 4 && ok; ++k) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql =
        std::string("INSERT INTO ") + names[k] + "(interface,date,rx,tx) VALUES(1,?,?,?)";
    ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
    for (const auto& [date, bytes] : tables[k]) {
      if (!ok) break;
      sqlite3_bind_text(insert, 1, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(bytes.first));
      sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(bytes.second));
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  const std::string interface =
      "INSERT INTO interface VALUES(1,'tbbench0',NULL,1,'2016-01-01 00:00:00',"
      "'2025-12-31 23:00:00',0,0," +
      std::to_string(rx_total) + "," + std::to_string(tx_total) + ")";
  ok = ok && sqlite3_exec(db, interface.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::string tallyband = TB_TALLYBAND;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--tallyband" && i + 1 < argc) {
      tallyband = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_report [--runs N] [--tallyband PATH] [--keep]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/tb_bench_report_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string device = dir + "/device";
  const std::string vnstat = dir + "/vnstat";
  // The two databases are made by a child: a measured program starts as a copy of this one, and
  // its peak memory would count what this one took for them.
  const pid_t maker = fork();
  if (maker == 0) {
    if (!MakeDevice(device)) {
      std::fprintf(stderr, "bench_report: cannot make the device in %s\n", device.c_str());
      _exit(1);
    }
    if (!MakeVnstatDatabase(vnstat)) {
      std::fprintf(stderr, "bench_report: cannot make vnStat's database (are vnstat and vnstatd "
                           "installed?)\n");
      _exit(1);
    }
    _exit(0);
  }
  int made = 1;
  if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) ||
      WEXITSTATUS(made) != 0) {
    if (!keep) fs::remove_all(dir);
    return 1;
  }

  const std::string tz = std::string("TZ=") + kZone;
  auto report = [&](const char* output) {
    return Command{std::string("Tallyband report ") + output + " -",
                   {tallyband, "--device", device, "report", "--from", "2016-01-01", "--to",
                    "2025-12-31", output, "-"},
                   {}};
  };
  const std::vector<Command> commands = {
      {"vnstat --json a 0", {"vnstat", "--config", vnstat + "/vnstat.conf", "--json", "a", "0"},
       {tz}},
      report("--json"),
      report("--text"),
      report("--html"),
      {"Tallyband chart --period day -",
       {tallyband, "--device", device, "chart", "--period", "day", "--date", "2025-06-10",
        "--png", "-"},
       {}},
      {"Tallyband chart --period day --money -",
       {tallyband, "--device", device, "chart", "--period", "day", "--date", "2025-06-10",
        "--money", "--png", "-"},
       {}},
  };

  // One round to warm the caches, which also gives the size of each output.
  std::vector<uintmax_t> bytes;
  for (const Command& c : commands) {
    Sample s;
    const std::string out = dir + "/output";
    if (!RunOnce(c, out, &s)) {
      std::fprintf(stderr, "bench_report: '%s' failed\n", c.label.c_str());
      if (!keep) fs::remove_all(dir);
      return 1;
    }
    bytes.push_back(fs::file_size(out));
  }
  std::vector<std::vector<Sample>> samples(commands.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < commands.size(); ++i) {
      Sample s;
      if (!RunOnce(commands[i], "/dev/null", &s)) {
        std::fprintf(stderr, "bench_report: '%s' failed\n", commands[i].label.c_str());
        return 1;
      }
      samples[i].push_back(s);
    }
  }

  std::printf("%d hourly records (ten years), medians of %d runs, output to /dev/null\n\n",
              kRecords, runs);
  std::printf("%-38s %10s %9s %9s %9s   %-22s\n", "command", "output KB", "wall ms", "CPU ms",
              "peak MB", "x vnstat (wall CPU peak)");
  double base[3] = {0, 0, 0};
  for (size_t i = 0; i < commands.size(); ++i) {
    std::vector<double> wall, cpu, peak;
    for (const Sample& s : samples[i]) {
      wall.push_back(s.wall_ms);
      cpu.push_back(s.cpu_ms);
      peak.push_back(s.peak_mb);
    }
    const double m[3] = {Median(wall), Median(cpu), Median(peak)};
    if (i == 0) std::copy(m, m + 3, base);
    std::printf("%-38s %10.0f %9.1f %9.1f %9.1f   %5.2f %5.2f %5.2f\n", commands[i].label.c_str(),
                bytes[i] / 1024.0, m[0], m[1], m[2], m[0] / base[0], m[1] / base[1],
                m[2] / base[2]);
  }
  if (keep) {
    std::printf("\nkept: %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
  return 0;
}
