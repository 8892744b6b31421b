// A fresh device for each process test: a temporary device root with the stand-ins in
// \Windows\ and the probe program as "\Program Files\Probe\Probe.exe". Every process the test
// left running is terminated at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "devicehost/standins/install.h"
#include "platform/linux/processes/linux_processes.h"
#include "tests/processes/wait_for.h"

namespace tb_test {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tb-processes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(standins::InstallStandins(root_).ok());
    Install(TB_PROBE_PATH, "Program Files/Probe/Probe.exe");
    processes_.emplace(root_);
  }

  void TearDown() override {
    if (processes_) {
      auto running = processes_->Snapshot();
      if (running.ok()) {
        for (const auto& entry : *running) {
          auto process = processes_->Open(entry.pid);
          if (process.ok()) (void)(*process)->Terminate(0);
        }
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Copies a built file into the device's fs/ (folders made on the way).
  void Install(const std::filesystem::path& from, const std::string& to) {
    std::filesystem::path target = root_ / "fs" / to;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing);
  }

  // What the probe with this id noted when it became ready; nullopt when not (yet).
  std::optional<std::string> ReadyNote(platform::ProcessId pid) {
    std::ifstream in(root_ / "run" / "ready" / std::to_string(pid));
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    return text;
  }
  bool WaitReady(platform::ProcessId pid) {
    return WaitFor([&] { return ReadyNote(pid).has_value(); });
  }

  std::filesystem::path root_;
  std::optional<platform::linux_backend::LinuxProcesses> processes_;
};

inline constexpr const char* kProbe = "\\Program Files\\Probe\\Probe.exe";

}  // namespace tb_test
