// A fresh device for each connection test: a temporary device root with its SQLite registry, a
// second registry connection standing for another process of the device, and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/device/device_root.h"
#include "platform/linux/registry/sqlite_registry.h"
#include "platform/testing/manual_clock.h"
#include "tests/platform/temp_dir.h"

namespace tb_test {

class NetworkDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    auto root = platform::linux_backend::DeviceRoot::Open(dir_.path() + "/device");
    ASSERT_TRUE(root.ok()) << root.status().ToString();
    root_ = std::move(root).value();
    auto reg = platform::linux_backend::SqliteRegistry::Open(root_->RegistryPath());
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    registry_ = std::move(reg).value();
    auto other = platform::linux_backend::SqliteRegistry::Open(root_->RegistryPath());
    ASSERT_TRUE(other.ok());
    other_ = std::move(other).value();
  }

  // Writes device.json's "connections" setting (JSON text).
  void SetConnections(const std::string& json) {
    platform::DeviceProfile profile = root_->profile();
    profile.extra["connections"] = json;
    ASSERT_TRUE(root_->SaveProfile(profile).ok());
  }

  std::string Text(std::string_view key, std::string_view name) {
    auto v = registry_->GetValue(platform::RegRoot::kLocalMachine, key, name);
    return v.ok() ? v->text : "<missing>";
  }

  platform::TempDir dir_;
  std::unique_ptr<platform::linux_backend::DeviceRoot> root_;
  std::unique_ptr<platform::linux_backend::SqliteRegistry> registry_;
  std::unique_ptr<platform::linux_backend::SqliteRegistry> other_;  // "another process"
  platform::testing::ManualClock clock_;
};

}  // namespace tb_test
