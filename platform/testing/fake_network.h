// A connection layer for tests: access point names by entry, a scripted dial-up list, and a record
// of every request, release and hang-up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/network.h"
#include "platform/core/text.h"

namespace platform::testing {

class FakeNetwork : public Network {
 public:
  // The access point name the provisioning query reports for an entry; an entry set to nullopt
  // exists without one. Queries for an unknown entry fail.
  void SetAccessPoint(const std::string& entry, std::optional<std::string> apn);
  void SetDialUp(std::vector<DialUpConnection> list);
  void FailDialUpEnumeration(bool fail);
  void FailRequests(bool fail);
  void SetStatus(ConnectionHandle handle, uint32_t status);

  int queries() const;
  std::vector<ConnectionRequest> requests() const;
  std::vector<ConnectionHandle> releases() const;
  int data_disconnects() const;
  std::vector<uint32_t> hang_ups() const;
  // Waits until at least `count` hang-ups happened or the deadline passed; true when they did.
  bool WaitForHangUps(size_t count, std::chrono::milliseconds deadline);

  Result<ConnectionHandle> RequestConnection(const ConnectionRequest& request) override;
  Result<uint32_t> ConnectionStatus(ConnectionHandle handle) override;
  Status ReleaseConnection(ConnectionHandle handle) override;
  Result<std::vector<DialUpConnection>> EnumerateDialUp(size_t max_entries) override;
  Status HangUp(uint32_t dialup_handle) override;
  Result<std::string> ProcessConfiguration(std::string_view xml, uint32_t flags) override;
  Status StartDataDisconnect() override;

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  // Entry names are matched ignoring case, as the device's configuration manager does.
  std::unordered_map<std::string, std::optional<std::string>, CaseInsensitiveHash,
                     CaseInsensitiveEqual>
      apns_;
  std::vector<DialUpConnection> dialup_;
  bool fail_enum_ = false;
  bool fail_requests_ = false;
  std::map<ConnectionHandle, uint32_t> status_;
  ConnectionHandle next_handle_ = 100;
  int queries_ = 0;
  int data_disconnects_ = 0;
  std::vector<ConnectionRequest> requests_;
  std::vector<ConnectionHandle> releases_;
  std::vector<uint32_t> hang_ups_;
};

}  // namespace platform::testing
