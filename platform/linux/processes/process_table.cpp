/*
 * Keeps the device's process table as one key=value file per process and ties each entry to one
 * process by the start time that /proc/<pid>/stat reports, so a reused pid is not taken for an
 * earlier process. Add writes an entry whole through a rename, RecordExit appends an exit line,
 * ReadAny and Read parse it, and Live lists the entries whose process still runs while deleting
 * stale ones.
 */
#include "platform/linux/processes/process_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace platform::linux_backend {

namespace fs = std::filesystem;

std::optional<ProcStat> ReadProcStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The command name may hold blanks and parentheses; the fields start after the last ')'.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  ProcStat stat;
  std::string field;
  // Counting from the state after ')', index i is the stat file's field i+3: 0 is the state, 1 the
  // parent pid, 19 the start time (field 22); a line that ends before index 19 gives nullopt.
  for (int i = 0; fields >> field; ++i) {
    if (i == 0) stat.state = field.empty() ? '?' : field[0];
    if (i == 1) stat.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
    if (i == 19) {
      stat.start_time = std::strtoull(field.c_str(), nullptr, 10);
      return stat;
    }
  }
  return std::nullopt;
}

namespace {

bool RecentlyWritten(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  // RecordExit's append updates the file's time, so an exit noted 30 seconds ago gives 30 < 60 and
  // the entry is kept.
  return std::time(nullptr) - info.st_mtime < kEndedEntryLifetimeSeconds;
}

}  // namespace

std::string ProcessTable::EntryPath(pid_t pid) const {
  return (dirs_.proc / std::to_string(pid)).string();
}

Status ProcessTable::Add(const TableEntry& entry) {
  std::error_code ec;
  fs::create_directories(dirs_.proc, ec);
  if (ec) return Status::FromErrno(ec.value(), "create " + dirs_.proc.string());
  std::string path = EntryPath(entry.pid);
  // Written beside the entry and then renamed over it; while half written, its ".new" name makes
  // Live skip it.
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "start=" << entry.start_time << "\n"
        << "path=" << entry.host_path << "\n"
        << "phone=" << entry.phone_path << "\n"
        << "name=" << entry.exe_file << "\n";
    if (!out.flush()) return Status::IoError("cannot write " + tmp);
  }
  // The rename makes the entry appear whole to a concurrent snapshot.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    return Status::FromErrno(errno, "rename " + tmp);
  }
  return Status::Ok();
}

std::optional<TableEntry> ProcessTable::ReadAny(pid_t pid) const {
  std::ifstream in(EntryPath(pid));
  if (!in) return std::nullopt;
  TableEntry entry;
  entry.pid = pid;
  std::string line;
  bool has_start = false;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Lines without '=' are ignored; a file without a start line counts as no entry.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    if (key == "start") {
      entry.start_time = std::strtoull(value.c_str(), nullptr, 10);
      has_start = true;
    } else if (key == "path") {
      entry.host_path = value;
    } else if (key == "phone") {
      entry.phone_path = value;
    } else if (key == "name") {
      entry.exe_file = value;
    } else if (key == "exit" && !entry.exit_code) {
      // Only the first exit line counts, so a later RecordExit does not replace the code noted
      // first.
      entry.exit_code = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    }
  }
  if (!has_start) return std::nullopt;
  return entry;
}

std::optional<TableEntry> ProcessTable::Read(pid_t pid, uint64_t start_time) const {
  std::optional<TableEntry> entry = ReadAny(pid);
  // A different start time means the pid was reused after the recorded process ended.
  if (!entry || entry->start_time != start_time) return std::nullopt;
  return entry;
}

void ProcessTable::RecordExit(pid_t pid, uint64_t start_time, uint32_t code) {
  // Checked first so that the exit of one process is never appended to the entry of a newer one
  // with the same pid.
  if (!Read(pid, start_time)) return;
  int fd = ::open(EntryPath(pid).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  std::string line = "exit=" + std::to_string(code) + "\n";
  // One append of one short line: readers see it whole or not at all.
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

std::vector<TableEntry> ProcessTable::Live() {
  std::vector<TableEntry> live;
  std::error_code ec;
  for (const fs::directory_entry& file : fs::directory_iterator(dirs_.proc, ec)) {
    std::string name = file.path().filename().string();
    char* end = nullptr;
    long pid = std::strtol(name.c_str(), &end, 10);
    // For "1234.new" strtol stops at '.', so *end is '.' and the file is skipped.
    if (name.empty() || *end != '\0' || pid <= 0) continue;  // a half-written ".new" file
    std::optional<TableEntry> entry = ReadAny(static_cast<pid_t>(pid));
    if (!entry) continue;
    std::optional<ProcStat> stat = ReadProcStat(entry->pid);
    // An ended entry with a code stays while its file was written less than
    // kEndedEntryLifetimeSeconds ago; one without a code is removed at once.
    if (!stat || stat->start_time != entry->start_time) {
      // Gone, or the id now belongs to another process.
      if (!entry->exit_code || !RecentlyWritten(file.path())) ::unlink(file.path().c_str());
      continue;
    }
    // Zombies stay in the table but are not listed.
    if (stat->state == 'Z' || stat->state == 'X') continue;
    live.push_back(std::move(*entry));
  }
  return live;
}

}  // namespace platform::linux_backend
