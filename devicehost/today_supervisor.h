// Each Today plug-in runs in a process of its own (todayhost --item NAME), whose windows are
// children of the Today screen, so that a plug-in that fails in any way (while its library
// loads, in an entry, in a thread of its own, by ending its process, by hanging) takes down
// only itself. The supervisor, on devicehost's shell thread, starts the hosts, watches each
// through a process descriptor and a heartbeat in shared memory, and when one fails puts its
// item aside: it is not started again until its library changes (installed anew) or the device
// is switched on again. A host ended from outside (SIGTERM, SIGINT, SIGKILL) is started again,
// after a pause that grows when it keeps ending soon after its start.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/window_system.h"
#include "platform/linux/windows/linux_event_loop.h"

namespace devicehost {

// What a host shares with its supervisor, in memory no file backs (a memfd given to the host
// as descriptor kTodayHostBeatFd): a heartbeat the host moves at each refresh of its item, and
// its state.
struct TodayHostBeat {
  std::atomic<uint64_t> beat{0};
  std::atomic<uint32_t> state{0};
};
inline constexpr int kTodayHostBeatFd = 3;
// TodayHostBeat::state: the host found nothing to show (no entry, no library file, or the
// plug-in made no window) and ends without blame.
inline constexpr uint32_t kTodayHostNothingToShow = 1;
// The items put aside, one name a line (also said in devicehost's log); cleared when devicehost
// starts.
inline constexpr const char* kTodayQuarantineFile = "todayhost.quarantine";

class TodaySupervisor {
 public:
  // Told on the loop when the host of `slot` ended; `gone` when it does not come back (put
  // aside, or nothing to show), else it is started again.
  using Ended = std::function<void(uint32_t slot, bool gone)>;
  // A phone path as a file of the host ("" when it maps to none).
  using HostPath = std::function<std::string(std::string_view phone_path)>;

  // `program` is the todayhost executable; the loop is devicehost's shell thread. Both outlive
  // the supervisor.
  TodaySupervisor(platform::linux_backend::LinuxEventLoop& loop, std::string device_dir,
                  std::string program, HostPath host_path);
  ~TodaySupervisor();  // ends every host
  TodaySupervisor(const TodaySupervisor&) = delete;
  TodaySupervisor& operator=(const TodaySupervisor&) = delete;

  void SetEnded(Ended ended) { ended_ = std::move(ended); }
  // Starts the host of item `name` (library `dll`, a phone path) in `slot`, its frame a child of
  // `screen`. False when the item is put aside.
  bool Start(const std::string& name, const std::string& dll, uint32_t slot,
             platform::Hwnd screen);
  // Ends every host; nobody is blamed.
  void StopAll();
  // How many hosts were started in all, and the process of a slot's host (-1 for none).
  int starts() const { return starts_; }
  pid_t pid(uint32_t slot) const;

  // A heartbeat unchanged for this long means the host hangs.
  static constexpr std::chrono::seconds kHangAfter{10};

 private:
  struct Host;
  void Spawn(Host& host);
  void OnExit(uint32_t slot);
  void Check();
  void End(Host& host);
  // The library's identity: a put-aside item comes back when its library is installed anew.
  std::string Fingerprint(const std::string& dll);

  platform::linux_backend::LinuxEventLoop& loop_;
  std::string run_dir_;
  std::string device_dir_;
  std::string program_;
  HostPath host_path_;
  Ended ended_;
  std::map<uint32_t, std::unique_ptr<Host>> hosts_;
  // Put-aside items: name -> the fingerprint of the library that failed.
  std::map<std::string, std::string> put_aside_;
  uint32_t check_timer_ = 0;
  int starts_ = 0;
};

// The todayhost executable next to devicehost; "" (and a line on stderr) when it is not there,
// and the Today screen then shows only its built-in lines.
std::string TodayHostProgram();

}  // namespace devicehost
