/*
 * Scripted answers and a record of calls sit behind one mutex; the setters change the script, and
 * the getters return copies of the record. RequestConnection logs every request, even refused
 * ones, and hands out handles counting up from 100 in the waiting status. ConnectionStatus reads
 * that status until ReleaseConnection erases it. HangUp wakes WaitForHangUps, so a test can wait
 * for hang-ups made on another thread. ProcessConfiguration takes the entry name from the query
 * and answers with a provisioning document carrying that entry's access point name.
 */
#include "platform/testing/fake_network.h"

#include <algorithm>

namespace platform::testing {

void FakeNetwork::SetAccessPoint(const std::string& entry, std::optional<std::string> apn) {
  std::lock_guard lock(mu_);
  apns_[entry] = std::move(apn);
}

void FakeNetwork::SetDialUp(std::vector<DialUpConnection> list) {
  std::lock_guard lock(mu_);
  dialup_ = std::move(list);
}

void FakeNetwork::FailDialUpEnumeration(bool fail) {
  std::lock_guard lock(mu_);
  fail_enum_ = fail;
}

void FakeNetwork::FailRequests(bool fail) {
  std::lock_guard lock(mu_);
  fail_requests_ = fail;
}

void FakeNetwork::SetStatus(ConnectionHandle handle, uint32_t status) {
  std::lock_guard lock(mu_);
  status_[handle] = status;
}

int FakeNetwork::queries() const {
  std::lock_guard lock(mu_);
  return queries_;
}

std::vector<ConnectionRequest> FakeNetwork::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<ConnectionHandle> FakeNetwork::releases() const {
  std::lock_guard lock(mu_);
  return releases_;
}

int FakeNetwork::data_disconnects() const {
  std::lock_guard lock(mu_);
  return data_disconnects_;
}

std::vector<uint32_t> FakeNetwork::hang_ups() const {
  std::lock_guard lock(mu_);
  return hang_ups_;
}

bool FakeNetwork::WaitForHangUps(size_t count, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  // wait_for returns the predicate's value, so hang-ups made before the call count too, and a
  // count of zero returns true at once.
  return changed_.wait_for(lock, deadline, [&] { return hang_ups_.size() >= count; });
}

Result<ConnectionHandle> FakeNetwork::RequestConnection(const ConnectionRequest& request) {
  std::lock_guard lock(mu_);
  requests_.push_back(request);
  if (fail_requests_) return Status::Unavailable("connection request refused");
  ConnectionHandle h = next_handle_++;
  // A test may overwrite this later with SetStatus to script the connection's progress.
  status_[h] = kConnStatusWaitingConnection;
  return h;
}

Result<uint32_t> FakeNetwork::ConnectionStatus(ConnectionHandle handle) {
  std::lock_guard lock(mu_);
  auto it = status_.find(handle);
  if (it == status_.end()) return Status::NotFound("no such connection");
  return it->second;
}

Status FakeNetwork::ReleaseConnection(ConnectionHandle handle) {
  std::lock_guard lock(mu_);
  releases_.push_back(handle);
  // Releasing an unknown or already released handle still succeeds and is logged.
  status_.erase(handle);
  return Status::Ok();
}

Result<std::vector<DialUpConnection>> FakeNetwork::EnumerateDialUp(size_t max_entries) {
  std::lock_guard lock(mu_);
  if (fail_enum_) return Status::Unavailable("dial-up enumeration failed");
  // max_entries limits the copy: with three scripted connections and max_entries 2, the first two
  // are returned, and 0 gives an empty list.
  std::vector<DialUpConnection> out(dialup_.begin(),
                                    dialup_.begin() + std::min(max_entries, dialup_.size()));
  return out;
}

Status FakeNetwork::HangUp(uint32_t dialup_handle) {
  std::lock_guard lock(mu_);
  hang_ups_.push_back(dialup_handle);
  changed_.notify_all();
  return Status::Ok();
}

Result<std::string> FakeNetwork::ProcessConfiguration(std::string_view xml, uint32_t /*flags*/) {
  std::lock_guard lock(mu_);
  ++queries_;
  // The entry is the characteristic nested in "CM_GPRSEntries".
  constexpr std::string_view kEntries = "type=\"CM_GPRSEntries\">";
  constexpr std::string_view kType = "<characteristic type=\"";
  // The entry is the type of the first characteristic after the CM_GPRSEntries tag: in
  // type="CM_GPRSEntries"><characteristic type="Work"> it is Work. A query that fails to parse
  // still counts in queries.
  size_t at = xml.find(kEntries);
  if (at == std::string_view::npos) return Status::InvalidArgument("not a GPRS entries query");
  at = xml.find(kType, at);
  if (at == std::string_view::npos) return Status::InvalidArgument("no entry in the query");
  at += kType.size();
  size_t end = xml.find('"', at);
  if (end == std::string_view::npos) return Status::InvalidArgument("unterminated entry name");
  std::string entry(xml.substr(at, end - at));
  auto it = apns_.find(entry);
  // The lookup ignores case, but the answer repeats the entry as it was spelled in the query.
  if (it == apns_.end()) return Status::NotFound("no connection entry " + entry);
  std::string answer =
      "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
      "<characteristic type=\"" +
      entry +
      "\">"
      "<characteristic type=\"DevSpecificCellular\">";
  // An entry set to nullopt answers with an empty DevSpecificCellular characteristic and no access
  // point parameter.
  if (it->second)
    answer += "<parm name=\"GPRSInfoAccessPointName\" value=\"" + *it->second + "\"/>";
  answer += "</characteristic></characteristic></characteristic></wap-provisioningdoc>";
  return answer;
}

Status FakeNetwork::StartDataDisconnect() {
  std::lock_guard lock(mu_);
  ++data_disconnects_;
  return Status::Ok();
}

}  // namespace platform::testing
