// What only the SQLite registry has: a file shared by connections, and damaged or missing files.
#include "platform/linux/registry/sqlite_registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/registry/sqlite_memory_index.h"
#include "tests/platform/temp_dir.h"

namespace platform::linux_backend {
namespace {

constexpr RegRoot kLm = RegRoot::kLocalMachine;

std::unique_ptr<SqliteRegistry> OpenOrDie(const std::string& path,
                                          const SqliteRegistry::Options& options = {}) {
  auto reg = SqliteRegistry::Open(path, options);
  EXPECT_TRUE(reg.ok()) << reg.status().ToString();
  return reg.ok() ? std::move(reg).value() : nullptr;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A plain SQLite connection to the file, through the registry's VFS (SQLite's own one keeps the
// WAL index on disk, beside the device's programs; see MemoryIndexVfs).
sqlite3* OpenRaw(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, flags, MemoryIndexVfs().value_or(nullptr)),
            SQLITE_OK);
  return db;
}

TEST(SqliteRegistryTest, TwoConnectionsSeeEachOthersWritesAndStamps) {
  TempDir dir;
  auto a = OpenOrDie(dir.File("registry.db"));
  auto b = OpenOrDie(dir.File("registry.db"));
  ASSERT_TRUE(a && b);
  uint64_t b0 = b->ChangeStamp();
  ASSERT_EQ(a->CreateKey(kLm, "SOFTWARE\\Quorlane").value_or(false), true);
  ASSERT_TRUE(a->SetValue(kLm, "SOFTWARE\\Quorlane", RegValue::Text("Label", "x")).ok());
  uint64_t b1 = b->ChangeStamp();
  EXPECT_NE(b1, b0);
  EXPECT_EQ(b->ChangeStamp(), b1);  // unchanged while nobody writes
  EXPECT_EQ(b->CreateKey(kLm, "software\\QUORLANE").value_or(true), false);
  ASSERT_TRUE(b->SetValue(kLm, "software\\quorlane", RegValue::Dword("LABEL", 5)).ok());
  EXPECT_EQ(a->GetValue(kLm, "Software\\Quorlane", "label").value_or({}), RegValue::Dword("Label", 5));
  uint64_t a1 = a->ChangeStamp();
  ASSERT_TRUE(b->DeleteKey(kLm, "SOFTWARE").ok());
  EXPECT_NE(a->ChangeStamp(), a1);
  EXPECT_EQ(a->OpenKey(kLm, "SOFTWARE").code(), ErrorCode::kNotFound);
}

// What a save costs the disk: the write-ahead log grows by the pages a commit changed, and a new
// registry has small pages. Several values written together are one commit; values written as
// they are stored add nothing.
TEST(SqliteRegistryTest, ACommitWritesOnlyThePagesItChanged) {
  TempDir dir;
  auto reg = OpenOrDie(dir.File("registry.db"));
  ASSERT_TRUE(reg);
  const std::string header = ReadFile(dir.File("registry.db"));
  ASSERT_GE(header.size(), 18u);
  EXPECT_EQ((uint8_t(header[16]) << 8) | uint8_t(header[17]), 1024) << "page size";
  ASSERT_TRUE(reg->CreateKey(kLm, "SOFTWARE\\Quorlane\\Tallyband").ok());
  auto wal_size = [&] { return ReadFile(dir.File("registry.db-wal")).size(); };
  const RegValue pair[] = {RegValue::Dword("session", 1), RegValue::Dword("received1", 2),
                           RegValue::Dword("sent1", 3)};
  ASSERT_TRUE(reg->SetValues(kLm, "SOFTWARE\\Quorlane\\Tallyband", pair).ok());
  const size_t before = wal_size();
  const RegValue next[] = {RegValue::Dword("session", 10), RegValue::Dword("received1", 20),
                           RegValue::Dword("sent1", 30)};
  ASSERT_TRUE(reg->SetValues(kLm, "SOFTWARE\\Quorlane\\Tallyband", next).ok());
  constexpr size_t kFrame = 24 + 1024;  // a log frame: its header and one page
  EXPECT_EQ(wal_size() - before, kFrame) << "three values of one page: one frame";
  ASSERT_TRUE(reg->SetValues(kLm, "SOFTWARE\\Quorlane\\Tallyband", next).ok());
  EXPECT_EQ(wal_size() - before, kFrame) << "nothing changed: nothing written";
}

// The WAL index, which every commit rewrites, is memory, not the device's disk; another process
// shares it; the last connection takes it away.
TEST(SqliteRegistryTest, TheWalIndexIsInMemoryAndSharedWithOtherProcesses) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  auto a = OpenOrDie(path);
  ASSERT_TRUE(a && a->CreateKey(kLm, "K").ok());
  const std::string index = MemoryIndexPath(path);
  ASSERT_EQ(index.rfind("/dev/shm/", 0), 0u) << index;
  struct stat st {};
  ASSERT_EQ(stat(index.c_str(), &st), 0);
  EXPECT_GE(st.st_size, 32768);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  pid_t child = fork();
  if (child == 0) {
    auto b = SqliteRegistry::Open(path);
    bool ok = b.ok();
    for (uint32_t i = 1; ok && i <= 50; ++i) {
      ok = (*b)->SetValue(kLm, "K", RegValue::Dword("n", i)).ok();
    }
    _exit(ok ? 0 : 1);
  }
  uint32_t seen = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    auto v = a->GetValue(kLm, "K", "n");
    if (!v.ok()) continue;
    EXPECT_GE(v->dword, seen);
    seen = v->dword;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(a->GetValue(kLm, "K", "n").value_or({}).dword, 50u);
  EXPECT_EQ(ReadFile(path + "-shm"), "") << "nothing of the index on the disk";
  a.reset();
  EXPECT_NE(access(index.c_str(), F_OK), 0) << "the last connection removes it";
}

// Programs killed with the registry open leave its index behind; the first user of an index
// removes those nobody uses, and not one in use.
TEST(SqliteRegistryTest, IndexesLeftByKilledProgramsAreRemoved) {
  TempDir dir;
  auto in_use = OpenOrDie(dir.File("in_use.db"));
  ASSERT_TRUE(in_use && in_use->CreateKey(kLm, "K").ok());
  const std::string used = MemoryIndexPath(dir.File("in_use.db"));
  const std::string left = "/dev/shm/tb-wal-index-" + std::to_string(geteuid()) + "-0-1";
  WriteFile(left, std::string(32768, 'x'));
  auto other = OpenOrDie(dir.File("other.db"));
  ASSERT_TRUE(other && other->CreateKey(kLm, "K").ok());
  EXPECT_NE(access(left.c_str(), F_OK), 0);
  EXPECT_EQ(access(used.c_str(), F_OK), 0);
  EXPECT_TRUE(in_use->SetValue(kLm, "K", RegValue::Dword("n", 1)).ok());
  unlink(left.c_str());
}

// SQLite's own VFS keeps its index on disk: a program opening the registry with it while the
// device runs must not write beside the device's programs (two indexes of one log corrupt it),
// and the device's programs do not join one that has it open.
TEST(SqliteRegistryTest, AProgramWithTheIndexOnDiskNeitherWritesBesideNorIsJoined) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  {
    auto device = OpenOrDie(path);
    ASSERT_TRUE(device && device->CreateKey(kLm, "K").ok());
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &tool), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(tool, "UPDATE meta SET value = value + 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(tool);
    EXPECT_TRUE(device->SetValue(kLm, "K", RegValue::Dword("n", 1)).ok());
  }
  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &tool), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(tool, "UPDATE meta SET value = value + 1", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(SqliteRegistry::Open(path).code(), ErrorCode::kIoError);
  sqlite3_close(tool);
  auto device = OpenOrDie(path);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->GetValue(kLm, "K", "n").value_or({}).dword, 1u);
}

// The stamp is read without a transaction while nothing changes: every commit of another
// connection must still move it, also after checkpoints restart the log from its beginning.
TEST(SqliteRegistryTest, StampSeesEveryCommitAcrossCheckpoints) {
  TempDir dir;
  auto a = OpenOrDie(dir.File("registry.db"));
  auto b = OpenOrDie(dir.File("registry.db"));
  ASSERT_TRUE(a && b);
  sqlite3* raw = OpenRaw(dir.File("registry.db"));
  ASSERT_TRUE(a->CreateKey(kLm, "Comm\\State").ok());
  uint64_t seen = b->ChangeStamp();
  int missed = 0;
  for (uint32_t i = 0; i < 200; ++i) {
    if (i % 10 == 0) {
      ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
    ASSERT_TRUE(a->SetValue(kLm, "Comm\\State", RegValue::Dword("n", i)).ok());
    uint64_t now = b->ChangeStamp();
    if (now == seen) ++missed;
    EXPECT_EQ(b->ChangeStamp(), now) << "moved without a commit at " << i;
    seen = now;
  }
  EXPECT_EQ(missed, 0);
  sqlite3_close(raw);
}

// How many flushes went to the disk (each one is a synced commit of the flush counter).
int64_t SyncedFlushes(const std::string& path) {
  sqlite3* db = OpenRaw(path, SQLITE_OPEN_READONLY);
  int64_t n = -1;
  {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE name = 'flushes'", -1, &q, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      n = sqlite3_column_int64(q, 0);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return n;
}

TEST(SqliteRegistryTest, FlushGoesToTheDiskOnlyAfterSomeoneWrote) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  auto a = OpenOrDie(path);
  auto b = OpenOrDie(path);
  ASSERT_TRUE(a->CreateKey(kLm, "K1").ok());
  ASSERT_TRUE(a->CreateKey(kLm, "K2").ok());
  ASSERT_TRUE(a->Flush(kLm, "K1").ok());
  ASSERT_EQ(SyncedFlushes(path), 1);
  ASSERT_TRUE(a->Flush(kLm, "K2").ok());  // nothing new: already durable
  EXPECT_EQ(SyncedFlushes(path), 1);
  ASSERT_TRUE(b->SetValue(kLm, "K1", RegValue::Dword("v", 1)).ok());
  ASSERT_TRUE(a->Flush(kLm, "K1").ok());  // b's unflushed write is covered by a's flush
  EXPECT_EQ(SyncedFlushes(path), 2);
  ASSERT_TRUE(b->Flush(kLm, "K1").ok());  // b wrote since its last flush: it cannot know
  EXPECT_EQ(SyncedFlushes(path), 3);
  ASSERT_TRUE(a->Flush(kLm, "K1").ok());  // b's flush commit is new to a
  ASSERT_TRUE(a->Flush(kLm, "K1").ok());
  EXPECT_EQ(SyncedFlushes(path), 4);
}

TEST(SqliteRegistryTest, ValuesSurviveReopeningAndTextIsStoredAsText) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  {
    auto reg = OpenOrDie(path);
    ASSERT_TRUE(reg->CreateKey(kLm, "K").ok());
    ASSERT_TRUE(reg->SetValue(kLm, "K", RegValue::Text("t", "\xC3\xA4" "b")).ok());
    ASSERT_TRUE(reg->SetValue(kLm, "K", RegValue::Dword("d", 4000000000u)).ok());
    ASSERT_TRUE(reg->Flush(kLm, "K").ok());
  }
  {
    auto reg = OpenOrDie(path);
    EXPECT_EQ(reg->ListValues(kLm, "K").value_or({}),
              (std::vector<RegValue>{RegValue::Text("t", "\xC3\xA4" "b"),
                                     RegValue::Dword("d", 4000000000u)}));
  }
  // Other tools reading the database (with the device switched off) see readable text, not blobs.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(text), text FROM vals WHERE name = 't'", -1, &q, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "text");
  sqlite3_finalize(q);
  sqlite3_close(db);
}

TEST(SqliteRegistryTest, MissingDatabaseIsNotCreatedWhenNotAsked) {
  TempDir dir;
  SqliteRegistry::Options no_create;
  no_create.create_if_missing = false;
  EXPECT_EQ(SqliteRegistry::Open(dir.File("registry.db"), no_create).code(), ErrorCode::kNotFound);
  EXPECT_NE(access(dir.File("registry.db").c_str(), F_OK), 0);
  EXPECT_EQ(SqliteRegistry::Open(dir.File("no/such/dir/registry.db")).code(), ErrorCode::kIoError);
  EXPECT_EQ(SqliteRegistry::Open(dir.path()).code(), ErrorCode::kInvalidArgument);  // a folder
}

TEST(SqliteRegistryTest, DamagedOrForeignFilesAreCorruptionAndStayUntouched) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(5000, 'x')},
      {"half header", std::string("SQLite format 3\0", 16) + std::string(40, '\x01')},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    WriteFile(path, c.bytes);
    auto reg = SqliteRegistry::Open(path);
    EXPECT_EQ(reg.code(), ErrorCode::kCorruption) << c.name << ": " << reg.status().ToString();
    EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
  }
  // A valid SQLite database of something else is refused and not switched to WAL.
  const std::string foreign = dir.File("foreign.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string before = ReadFile(foreign);
  EXPECT_EQ(SqliteRegistry::Open(foreign).code(), ErrorCode::kCorruption);
  EXPECT_EQ(ReadFile(foreign), before);
}

TEST(SqliteRegistryTest, TruncatedDatabaseGivesErrorsNotCrashes) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  {
    auto reg = OpenOrDie(path);
    ASSERT_TRUE(reg->CreateKey(kLm, "K").ok());
    for (int i = 0; i < 2000; ++i) {
      ASSERT_TRUE(reg->SetValue(kLm, "K", RegValue::Text("v" + std::to_string(i), std::string(50, 'a'))).ok());
    }
  }
  ASSERT_EQ(truncate(path.c_str(), 3 * 4096), 0);
  auto reg = SqliteRegistry::Open(path);
  if (!reg.ok()) {
    EXPECT_EQ(reg.code(), ErrorCode::kCorruption) << reg.status().ToString();
    return;
  }
  auto values = (*reg)->ListValues(kLm, "K");
  EXPECT_EQ(values.code(), ErrorCode::kCorruption) << values.status().ToString();
}

TEST(SqliteRegistryTest, ReadOnlyRegistryReadsButRefusesWrites) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  {
    auto reg = OpenOrDie(path);
    ASSERT_TRUE(reg->CreateKey(kLm, "K").ok());
    ASSERT_TRUE(reg->SetValue(kLm, "K", RegValue::Dword("v", 1)).ok());
  }
  SqliteRegistry::Options ro;
  ro.read_only = true;
  auto reg = OpenOrDie(path, ro);
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->GetValue(kLm, "K", "v").value_or({}).dword, 1u);
  EXPECT_EQ(reg->SetValue(kLm, "K", RegValue::Dword("v", 2)).code(), ErrorCode::kPermissionDenied);
  EXPECT_EQ(reg->CreateKey(kLm, "K2").code(), ErrorCode::kPermissionDenied);
  EXPECT_TRUE(reg->Flush(kLm, "K").ok());
  EXPECT_EQ(reg->GetValue(kLm, "K", "v").value_or({}).dword, 1u);
}

TEST(SqliteRegistryTest, WriteProtectedFileIsReadOnly) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  TempDir dir;
  const std::string path = dir.File("registry.db");
  {
    auto reg = OpenOrDie(path);
    ASSERT_TRUE(reg->CreateKey(kLm, "K").ok());
  }
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  auto reg = SqliteRegistry::Open(path);
  if (!reg.ok()) {
    EXPECT_EQ(reg.code(), ErrorCode::kPermissionDenied) << reg.status().ToString();
    return;
  }
  EXPECT_TRUE((*reg)->read_only());
  EXPECT_EQ((*reg)->CreateKey(kLm, "K2").code(), ErrorCode::kPermissionDenied);
}

TEST(SqliteRegistryTest, ConcurrentWritersWaitForEachOther) {
  TempDir dir;
  const std::string path = dir.File("registry.db");
  auto first = OpenOrDie(path);
  ASSERT_TRUE(first->CreateKey(kLm, "K").ok());
  auto writer = [&](const char* name) {
    auto reg = OpenOrDie(path);
    for (uint32_t i = 1; i <= 200; ++i) {
      ASSERT_TRUE(reg->SetValue(kLm, "K", RegValue::Dword(name, i)).ok());
      ASSERT_TRUE(reg->CreateKey(kLm, std::string("K\\") + name + std::to_string(i % 7)).ok());
    }
  };
  std::thread t1(writer, "one");
  std::thread t2(writer, "two");
  t1.join();
  t2.join();
  EXPECT_EQ(first->GetValue(kLm, "K", "one").value_or({}).dword, 200u);
  EXPECT_EQ(first->GetValue(kLm, "K", "two").value_or({}).dword, 200u);
  EXPECT_EQ(first->ListSubkeys(kLm, "K").value_or({}).size(), 14u);
}

}  // namespace
}  // namespace platform::linux_backend
