// The device's process table: one small file per started program in run/proc/, named by its
// process id, so that a snapshot lists the device's programs and not the whole host's. An
// entry also carries the exit code a terminator gave, for every process that asks later.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/linux/processes/process_paths.h"

namespace platform::linux_backend {

// What /proc says about a process.
struct ProcStat {
  uint64_t start_time = 0;  // clock ticks after boot: tells a reused pid from the original
  char state = '?';         // 'Z' for a zombie
  pid_t parent = 0;
};
std::optional<ProcStat> ReadProcStat(pid_t pid);

struct TableEntry {
  pid_t pid = 0;
  uint64_t start_time = 0;
  std::string host_path;
  std::string phone_path;
  std::string exe_file;
  std::optional<uint32_t> exit_code;  // set by whoever terminated it or saw it end
};

inline constexpr int kEndedEntryLifetimeSeconds = 60;

class ProcessTable {
 public:
  explicit ProcessTable(ProcessDirs dirs) : dirs_(std::move(dirs)) {}

  Status Add(const TableEntry& entry);
  // The entry of that process; nullopt when there is none or it belongs to an earlier process
  // with the same id.
  std::optional<TableEntry> Read(pid_t pid, uint64_t start_time) const;
  std::optional<TableEntry> ReadAny(pid_t pid) const;
  // Notes the exit code of the process in its entry (first note wins).
  void RecordExit(pid_t pid, uint64_t start_time, uint32_t code);
  // Entries of running processes. Entries of processes that are gone are deleted on the way,
  // except that one with an exit code stays for kEndedEntryLifetime after the code was noted,
  // so that other handles to the process can still read it. Zombies are neither listed nor
  // deleted (their parent still reads their exit code).
  std::vector<TableEntry> Live();

 private:
  std::string EntryPath(pid_t pid) const;
  ProcessDirs dirs_;
};

}  // namespace platform::linux_backend
