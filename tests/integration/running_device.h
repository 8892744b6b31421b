// A fresh device in a folder of its own with devicehost running on it (no start-up programs) and
// this test's window system client connected; the service's stand-in on demand. devicehost must
// end cleanly on SIGTERM at the end of each test.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/linux/windows/linux_window_system.h"
#include "tests/child_process.h"

class RunningDeviceTest : public ::testing::Test {
 protected:
  using Process = test_process::ChildProcess;

  void SetUp() override {
    char pattern[] = "/tmp/tb-device-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    host_ = std::make_unique<Process>(
        std::vector<std::string>{TB_DEVICEHOST, "--device", root_, "--no-startup"});
    ASSERT_GT(host_->pid(), 0);
    ASSERT_TRUE(test_process::WaitFor([&] {
      ws_ = std::make_unique<platform::linux_backend::LinuxWindowSystem>(root_);
      return ws_->connected() && ws_->FindWindow("HHTaskBar", "") != 0;
    })) << "devicehost did not come up";
  }
  void TearDown() override {
    ws_.reset();
    service_.reset();
    if (host_) {
      host_->Signal(SIGTERM);
      EXPECT_EQ(host_->Wait(), 0) << "devicehost did not end cleanly on SIGTERM";
    }
    host_.reset();
    std::filesystem::remove_all(root_);
  }
  // The service's stand-in: a window under the taskbar; with `merge_stderr` its standard error
  // comes through ReadLine too.
  platform::Hwnd StartService(bool merge_stderr = false) {
    service_ = std::make_unique<Process>(std::vector<std::string>{TB_WINDOW_PEER, "service", root_},
                                         merge_stderr);
    std::string line = service_->ReadLine();
    EXPECT_EQ(line.rfind("ready ", 0), 0u) << line;
    return line.size() > 6 ? static_cast<platform::Hwnd>(std::stoul(line.substr(6))) : 0;
  }

  std::string root_;
  std::unique_ptr<Process> host_;
  std::unique_ptr<Process> service_;
  std::unique_ptr<platform::linux_backend::LinuxWindowSystem> ws_;
};
