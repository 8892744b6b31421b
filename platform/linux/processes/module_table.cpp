/*
 * Gives each program path a lasting module handle through an append-only table file shared by
 * every process of the device. Writers take an flock, read the whole file and either find the path
 * or append a line with the next free handle. Readers keep a cache plus the offset they have read
 * up to, and catch up only on a cache miss by reading just what was appended since. Lines are only
 * counted once complete, so a line half written is read again later.
 */
#include "platform/linux/processes/module_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace platform::linux_backend {

namespace {

// Reads the file from `offset` up to its last complete line; returns that text.
std::string ReadCompleteLines(int fd, uint64_t offset) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Each read starts where the text read so far ends.
    ssize_t n = ::pread(fd, buffer, sizeof(buffer), static_cast<off_t>(offset + text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t end = text.rfind('\n');
  // A trailing partial line is dropped, e.g. "A\nB" keeps only "A\n".
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

std::map<ModuleHandle, std::string> ParseModuleTable(std::string_view text) {
  std::map<ModuleHandle, std::string> entries;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos) break;  // a line still being written
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    // An entry needs 8 hex digits, a space and at least one path character, so 10 characters at
    // the least.
    if (line.size() < 10 || line[8] != ' ') continue;
    ModuleHandle handle = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + 8, handle, 16);
    // kNoModule is never accepted as a handle from the file.
    if (ec != std::errc() || end != line.data() + 8 || handle == kNoModule) continue;
    // With a handle given twice, the first line wins.
    entries.emplace(handle, std::string(line.substr(9)));
  }
  return entries;
}

ModuleTableReader::ModuleTableReader(std::string run_dir)
    : file_(std::move(run_dir) + "/" + kModuleTableFile) {}

void ModuleTableReader::CatchUp() {
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // A file smaller than what was already read can only be a new table, so the cache starts over.
  if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < read_up_to_) {
    // The table was replaced (a new device in the same place): start over.
    paths_.clear();
    read_up_to_ = 0;
  }
  std::string text = ReadCompleteLines(fd, read_up_to_);
  ::close(fd);
  // Only complete lines are counted, so a partial line is read again on the next catch-up.
  read_up_to_ += text.size();
  // Later entries overwrite cached ones for the same handle.
  for (auto& [handle, path] : ParseModuleTable(text)) paths_[handle] = std::move(path);
}

std::string ModuleTableReader::ModuleFileName(ModuleHandle module) {
  if (module == kNoModule) return {};
  std::lock_guard lock(mu_);
  auto it = paths_.find(module);
  // The file is read only on a cache miss.
  if (it != paths_.end()) return it->second;
  CatchUp();
  it = paths_.find(module);
  return it == paths_.end() ? std::string() : it->second;
}

Result<ModuleHandle> ModuleTableWriter::Intern(std::string_view phone_path) {
  if (phone_path.empty()) return kNoModule;
  if (phone_path.find_first_of("\r\n") != std::string_view::npos) {
    return Status::InvalidArgument("a program path cannot hold a line break");
  }
  int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, "open " + file_);
  // Held while looking and appending, so two writers never give out one handle twice.
  ::flock(fd, LOCK_EX);
  std::map<ModuleHandle, std::string> entries = ParseModuleTable(ReadCompleteLines(fd, 0));
  ModuleHandle next = kFirstModuleHandle;
  for (const auto& [handle, path] : entries) {
    if (path == phone_path) {
      ::close(fd);
      return handle;
    }
    // The next handle is one past the largest in the file, e.g. 0x4D000001 and 0x4D000003 give
    // 0x4D000004; an empty table gives kFirstModuleHandle.
    if (handle >= next) next = handle + 1;
  }
  char head[16];
  // Eight upper-case hex digits and a space, the layout ParseModuleTable expects.
  std::snprintf(head, sizeof(head), "%08" PRIX32 " ", next);
  std::string line = head + std::string(phone_path) + "\n";
  // O_APPEND puts the line at the end of the file.
  ssize_t written = ::write(fd, line.data(), line.size());
  int err = errno;
  ::close(fd);  // also releases the lock
  if (written != static_cast<ssize_t>(line.size())) return Status::FromErrno(err, "write " + file_);
  return next;
}

}  // namespace platform::linux_backend
