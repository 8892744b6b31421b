// devicehost keeps the Today screen's items in a process of their own (todayhost), so that a
// plug-in that crashes or hangs in an entry cannot take the shell or the window server down.
// The supervisor starts todayhost, starts it again when it ends, kills it when its heartbeat
// stops (a plug-in that hangs), and puts the item it was calling into a list of items the next
// todayhost does not load.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/linux_event_loop.h"

namespace devicehost {

// The state todayhost shares with its supervisor: a heartbeat counter it moves every second,
// and the name of the item whose entry it is calling ("" between calls). A file in run/, mapped.
struct TodayHostState {
  uint64_t beat = 0;
  char busy[56] = {};
};
inline constexpr const char* kTodayHostStateFile = "todayhost.state";
// Items that crashed or hung in an entry, one name a line; cleared when devicehost starts.
inline constexpr const char* kTodayQuarantineFile = "todayhost.quarantine";

class TodaySupervisor {
 public:
  // `program` is the todayhost executable; the loop is devicehost's shell thread. Both outlive
  // the supervisor.
  TodaySupervisor(platform::linux_backend::LinuxEventLoop& loop, std::string device_dir,
                  std::string program);
  ~TodaySupervisor();  // ends todayhost
  TodaySupervisor(const TodaySupervisor&) = delete;
  TodaySupervisor& operator=(const TodaySupervisor&) = delete;

  // Clears the list of faulty items and starts todayhost.
  void Start();
  pid_t pid() const { return pid_; }
  int restarts() const { return restarts_; }

  // A heartbeat unchanged for this long means todayhost hangs.
  static constexpr std::chrono::seconds kHangAfter{10};

 private:
  void Spawn();
  void OnExit();
  void Check();
  TodayHostState ReadState();

  platform::linux_backend::LinuxEventLoop& loop_;
  std::string run_dir_;
  std::string device_dir_;
  std::string program_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  uint32_t check_timer_ = 0;
  uint64_t last_beat_ = 0;
  std::chrono::steady_clock::time_point last_change_;
  std::chrono::steady_clock::time_point started_;
  int restarts_ = 0;
  int quick_failures_ = 0;
  bool stopping_ = false;
  bool hang_killed_ = false;  // the running todayhost was killed for not answering
};

// Starts todayhost (the program next to devicehost) under a supervisor; nothing when the program
// is not there (the shell then runs without its items).
std::unique_ptr<TodaySupervisor> StartTodayScreen(platform::linux_backend::LinuxEventLoop& loop,
                                                  const std::string& device_dir);

}  // namespace devicehost
