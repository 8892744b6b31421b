// The device's registry on SQLite: one database file (registry.db in the device root) shared by
// every process of the device, in WAL mode so that readers never wait for a writer.
//
// Durability: each write commits with synchronous=NORMAL (it survives a crash of the process at
// once, and a power cut once flushed). Flush commits with synchronous=FULL, whose fsync of the
// write-ahead log also makes every earlier commit of every process durable.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/core/registry.h"

namespace platform::linux_backend {

class SqliteDb;

// Whether any connection may have committed since the last look, from the header of the
// database's shared WAL index (in memory, see sqlite_memory_index.h): every commit rewrites that
// header, and reading it is one pread where asking SQLite (PRAGMA data_version) takes a read
// transaction. Anything unexpected (no file, a short read, another index version) answers
// "moved".
class WalIndexWatch {
 public:
  explicit WalIndexWatch(std::string shm_path) : path_(std::move(shm_path)) {}
  ~WalIndexWatch();
  WalIndexWatch(const WalIndexWatch&) = delete;
  WalIndexWatch& operator=(const WalIndexWatch&) = delete;

  // True when the header differs from the one of the last call, or cannot be trusted; every
  // kRecheckEvery-th call answers true and opens the file anew, whatever it reads.
  bool Moved();
  // The last header read is not to be relied on (its commit was not read after all).
  void Forget() { have_last_ = false; }

  static constexpr int kRecheckEvery = 64;

 private:
  std::string path_;
  int fd_ = -1;
  int looks_ = 0;
  bool have_last_ = false;
  unsigned char last_[96] = {};  // both copies of the index header
};

class SqliteRegistry : public Registry {
 public:
  struct Options {
    bool create_if_missing = true;
    // Opens for reading only: every write fails with PermissionDenied.
    bool read_only = false;
    // How long a call waits for another process's write transaction before Unavailable.
    int busy_timeout_ms = 5000;
    // Makes every write durable on its own (synchronous=FULL for each commit) instead of at
    // Flush; several times slower. For measurements and callers that never flush.
    bool sync_every_write = false;
  };

  // NotFound for a missing file (without create_if_missing), PermissionDenied when it cannot be
  // opened or created for lack of rights, Corruption for a file that is not a registry
  // database. Opening never changes an existing file that is not a registry.
  static Result<std::unique_ptr<SqliteRegistry>> Open(const std::string& path, const Options& options);
  static Result<std::unique_ptr<SqliteRegistry>> Open(const std::string& path) {
    return Open(path, Options());
  }
  ~SqliteRegistry() override;

  Result<bool> CreateKey(RegRoot root, std::string_view path) override;
  Status OpenKey(RegRoot root, std::string_view path) override;
  Result<RegValue> GetValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status SetValue(RegRoot root, std::string_view path, const RegValue& value) override;
  Status SetValues(RegRoot root, std::string_view path,
                   std::span<const RegValue> values) override;
  Status DeleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  Status DeleteKey(RegRoot root, std::string_view path) override;
  Result<std::vector<RegValue>> ListValues(RegRoot root, std::string_view path) override;
  Result<std::vector<std::string>> ListSubkeys(RegRoot root, std::string_view path) override;
  Status Flush(RegRoot root, std::string_view path) override;
  uint64_t ChangeStamp() override;

  // True when writes are refused (opened read-only, or the file is write-protected).
  bool read_only() const { return read_only_; }
  const std::string& path() const { return path_; }

 private:
  SqliteRegistry(std::string path, std::unique_ptr<SqliteDb> db, bool read_only, bool sync_full);

  // Runs `body` inside a write (IMMEDIATE) or read transaction; rolls back when it fails.
  template <typename F>
  auto InWrite(F&& body) -> decltype(body());
  template <typename F>
  auto InRead(F&& body) -> decltype(body());
  // Called after each successful write of this connection.
  void NoteOwnWrite();
  // The id of an existing key, or NotFound.
  Result<int64_t> FindKey(RegRoot root, std::string_view path);

  std::string path_;
  std::mutex mu_;
  std::unique_ptr<SqliteDb> db_;
  bool read_only_;
  const char* normal_sync_;  // the synchronous setting between flushes
  int64_t last_data_version_ = -1;
  WalIndexWatch wal_index_;
  bool unflushed_ = true;              // this connection wrote since its last flush
  int64_t data_version_at_flush_ = -1;
  uint64_t stamp_ = 1;
};

}  // namespace platform::linux_backend
