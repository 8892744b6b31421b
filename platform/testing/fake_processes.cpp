/*
 * Simulates starting, listing, opening and ending processes for tests without running anything.
 * FakeProcesses and every FakeProcess it returns share one State through a shared_ptr, so a handle
 * stays usable after the factory is gone and sees changes the test makes with End or AddRunning.
 * Start and ShellOpen both go through Record, which logs each call in starts; Terminate logs the
 * first termination of each process. Every read or write of State takes its single mutex.
 */
#include "platform/testing/fake_processes.h"

#include <set>

namespace platform::testing {

struct FakeProcesses::State {
  struct Entry {
    std::string phone_path;
    bool running = true;
    uint32_t exit_code = kStillActive;
  };
  mutable std::mutex mu;
  std::map<ProcessId, Entry> processes;
  // Ids count up from here and are never reused, because entries stay in processes after a process
  // ends.
  ProcessId next_pid = 1000;
  // While this is not ok, Record returns it instead of making a process.
  Status start_failure;
  // Open checks this only after the existence check, so a denied id that has ended gives NotFound.
  std::set<ProcessId> denied;
  std::vector<StartCall> starts;
  std::vector<Termination> terminations;
  std::string current_path;

  ProcessId Add(std::string_view phone_path) {
    ProcessId pid = next_pid++;
    processes[pid] = Entry{std::string(phone_path)};
    return pid;
  }
};

namespace {

// Keeps what follows the last backslash or slash, so "\\Windows\\app.exe" gives "app.exe"; a path
// with neither comes back whole.
std::string FileName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class FakeProcess : public Process {
 public:
  FakeProcess(std::shared_ptr<FakeProcesses::State> state, ProcessId pid)
      : state_(std::move(state)), pid_(pid) {}
  ProcessId id() const override { return pid_; }
  Result<uint32_t> ExitCode() override;
  Status Terminate(uint32_t exit_code) override;
  Result<bool> Wait(std::chrono::milliseconds) override;

 private:
  std::shared_ptr<FakeProcesses::State> state_;
  ProcessId pid_;
};

}  // namespace

// Reads kStillActive until Terminate or End stores a code.
Result<uint32_t> FakeProcess::ExitCode() {
  std::lock_guard lock(state_->mu);
  return state_->processes.at(pid_).exit_code;
}

// Only a running process is terminated and recorded; a second call, or one after End, returns Ok
// and keeps the earlier exit code.
Status FakeProcess::Terminate(uint32_t exit_code) {
  std::lock_guard lock(state_->mu);
  auto& entry = state_->processes.at(pid_);
  if (!entry.running) return Status::Ok();
  entry.running = false;
  entry.exit_code = exit_code;
  state_->terminations.push_back({pid_, FileName(entry.phone_path), exit_code});
  return Status::Ok();
}

// The timeout is ignored: the answer is immediate, true once the entry has stopped running.
Result<bool> FakeProcess::Wait(std::chrono::milliseconds) {
  std::lock_guard lock(state_->mu);
  return !state_->processes.at(pid_).running;
}

FakeProcesses::FakeProcesses() : state_(std::make_shared<State>()) {}
FakeProcesses::~FakeProcesses() = default;

Result<std::unique_ptr<Process>> FakeProcesses::Record(StartCall call) {
  std::lock_guard lock(state_->mu);
  // A failed start is still logged, with pid left at 0, so tests can check what was attempted.
  if (!state_->start_failure.ok()) {
    state_->starts.push_back(std::move(call));
    return state_->start_failure;
  }
  // An empty program is rejected before anything is recorded in starts.
  if (call.program.empty()) return Status::InvalidArgument("empty program name");
  // The program string as given becomes the entry's path, so Snapshot lists it under its file
  // name.
  call.pid = state_->Add(call.program);
  ProcessId pid = call.pid;
  state_->starts.push_back(std::move(call));
  return std::unique_ptr<Process>(std::make_unique<FakeProcess>(state_, pid));
}

Result<std::unique_ptr<Process>> FakeProcesses::Start(std::string_view program,
                                                      std::string_view command_line) {
  return Record({std::string(program), std::string(command_line), ShowState::kShowNormal, false});
}

Result<std::unique_ptr<Process>> FakeProcesses::ShellOpen(std::string_view file,
                                                          std::string_view parameters,
                                                          ShowState show) {
  return Record({std::string(file), std::string(parameters), show, true});
}

Result<std::vector<ProcessEntry>> FakeProcesses::Snapshot() {
  std::lock_guard lock(state_->mu);
  std::vector<ProcessEntry> entries;
  // Only running entries are listed, in increasing id order from the map.
  for (const auto& [pid, entry] : state_->processes) {
    if (entry.running) entries.push_back({pid, FileName(entry.phone_path), entry.phone_path});
  }
  return entries;
}

Result<std::unique_ptr<Process>> FakeProcesses::Open(ProcessId pid) {
  std::lock_guard lock(state_->mu);
  auto it = state_->processes.find(pid);
  // Ended processes look absent to Open, though handles obtained earlier keep working.
  if (it == state_->processes.end() || !it->second.running) {
    return Status::NotFound("no process " + std::to_string(pid));
  }
  if (state_->denied.count(pid)) return Status::PermissionDenied("process may not be opened");
  return std::unique_ptr<Process>(std::make_unique<FakeProcess>(state_, pid));
}

std::string FakeProcesses::CurrentProgramPath() {
  std::lock_guard lock(state_->mu);
  return state_->current_path;
}

ProcessId FakeProcesses::AddRunning(std::string_view phone_path) {
  std::lock_guard lock(state_->mu);
  return state_->Add(phone_path);
}

// Unlike Terminate, adds nothing to terminations; at() throws for an id that was never created.
void FakeProcesses::End(ProcessId pid, uint32_t exit_code) {
  std::lock_guard lock(state_->mu);
  auto& entry = state_->processes.at(pid);
  entry.running = false;
  entry.exit_code = exit_code;
}

void FakeProcesses::FailStarts(Status status) {
  std::lock_guard lock(state_->mu);
  state_->start_failure = std::move(status);
}

void FakeProcesses::DenyOpen(ProcessId pid) {
  std::lock_guard lock(state_->mu);
  state_->denied.insert(pid);
}

void FakeProcesses::SetCurrentProgramPath(std::string phone_path) {
  std::lock_guard lock(state_->mu);
  state_->current_path = std::move(phone_path);
}

std::vector<FakeProcesses::StartCall> FakeProcesses::starts() const {
  std::lock_guard lock(state_->mu);
  return state_->starts;
}

std::vector<FakeProcesses::Termination> FakeProcesses::terminations() const {
  std::lock_guard lock(state_->mu);
  return state_->terminations;
}

bool FakeProcesses::IsRunning(ProcessId pid) const {
  std::lock_guard lock(state_->mu);
  auto it = state_->processes.find(pid);
  return it != state_->processes.end() && it->second.running;
}

}  // namespace platform::testing
