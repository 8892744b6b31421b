#include "platform/linux/registry/sqlite_registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/text.h"
#include "platform/linux/device/owner_only.h"
#include "platform/linux/registry/sqlite_db.h"
#include "platform/linux/registry/sqlite_memory_index.h"

namespace platform::linux_backend {

namespace {

constexpr int64_t kApplicationId = 0x54425247;  // marks the file as a registry database
constexpr int64_t kSchemaVersion = 1;
// Stored type codes.
constexpr int64_t kTypeText = 1;
constexpr int64_t kTypeDword = 4;

// Keys form a tree by parent id; the three roots are rows 1..3 with parent 0. Names are kept as
// first spelled and looked up by their simple case folding. Row ids give the creation order.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
  UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY, key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
  type INTEGER NOT NULL, dword INTEGER, text TEXT, UNIQUE(key, folded));
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO keys(id, parent, folded, name) VALUES
  (1, 0, 'hkey_local_machine', 'HKEY_LOCAL_MACHINE'),
  (2, 0, 'hkey_current_user', 'HKEY_CURRENT_USER'),
  (3, 0, 'hkey_classes_root', 'HKEY_CLASSES_ROOT');
INSERT OR IGNORE INTO meta(name, value) VALUES ('flushes', 0);
PRAGMA application_id = 1413632583;
PRAGMA user_version = 1;
)sql";

int64_t RootId(RegRoot root) { return static_cast<int64_t>(root) + 1; }

Status KeyNotFound(RegRoot root, std::string_view path) {
  return Status::NotFound("registry key " + RegKeyDisplayName(root, path) + " not found");
}

Status ValueNotFound(RegRoot root, std::string_view path, std::string_view name) {
  return Status::NotFound("registry value \"" + std::string(name) + "\" not found in " +
                          RegKeyDisplayName(root, path));
}

Result<RegValue> ValueOfRow(const SqliteStmt& row) {
  RegValue v;
  v.name = row.Text(0);
  int64_t type = row.Int(1);
  if (type == kTypeDword) {
    v.type = RegType::kDword;
    v.dword = static_cast<uint32_t>(row.Int(2));
  } else if (type == kTypeText) {
    v.type = RegType::kText;
    v.text = row.Text(3);
  } else {
    return Status::Corruption("registry value \"" + v.name + "\" has an unknown type");
  }
  return v;
}

}  // namespace

Result<std::unique_ptr<SqliteRegistry>> SqliteRegistry::Open(const std::string& path,
                                                             const Options& options) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Status::FromErrno(errno, "registry database " + path);
    if (!options.create_if_missing || options.read_only) {
      return Status::NotFound("registry database " + path + " does not exist");
    }
    // Made here, readable by the owner only: SQLite gives its -wal and -shm files the mode of
    // the database file. (An empty file is a new database to SQLite.)
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      return Status::IoError("registry database " + path +
                             " cannot be created: " + std::strerror(errno));
    }
    close(fd);
  } else if (!S_ISREG(st.st_mode)) {
    return Status::InvalidArgument("registry database " + path + " is not a file");
  } else if (!options.read_only) {
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) TightenToOwner(file);
  }
  auto opened = SqliteDb::Open(path, options.create_if_missing, options.read_only);
  if (!opened.ok()) return opened.status();
  std::unique_ptr<SqliteDb> db = std::move(opened).value();
  db->SetBusyTimeout(options.busy_timeout_ms);

  // Identify the file before changing anything in it.
  Result<int64_t> tables = db->QueryInt("SELECT count(*) FROM sqlite_schema");
  if (!tables.ok()) return tables.status();
  Result<int64_t> app_id = db->QueryInt("PRAGMA application_id");
  if (!app_id.ok()) return app_id.status();
  if (*tables > 0 && *app_id != kApplicationId) {
    return Status::Corruption("registry database " + path + " is a database of something else");
  }
  bool read_only = options.read_only || db->ReadOnlyFile();
  if (!read_only) {
    Result<int64_t> version = db->QueryInt("PRAGMA user_version");
    if (!version.ok()) return version.status();
    if (*version > kSchemaVersion) {
      return Status::Unavailable("registry database " + path + " was made by a newer version");
    }
    // Small pages for a new database: a commit writes each page it changed to the log, and the
    // service's save every five seconds changes one or two (fixed once the file has its first
    // page, so before the log mode is set).
    if (*tables == 0) {
      if (Status s = db->Exec("PRAGMA page_size=1024"); !s.ok()) return s;
    }
    if (Status s = db->Exec("PRAGMA journal_mode=WAL"); !s.ok()) return s;
    if (*version < kSchemaVersion) {
      if (Status s = db->Exec("BEGIN IMMEDIATE"); !s.ok()) return s;
      if (Status s = db->Exec(kSchema); !s.ok()) {
        (void)db->Exec("ROLLBACK");
        return s;
      }
      if (Status s = db->Exec("COMMIT"); !s.ok()) {
        (void)db->Exec("ROLLBACK");
        return s;
      }
    }
    const char* sync =
        options.sync_every_write ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
    if (Status s = db->Exec(sync); !s.ok()) return s;
  } else if (*tables == 0) {
    return Status::PermissionDenied("registry database " + path +
                                    " is empty and cannot be set up: it is read-only");
  }
  std::unique_ptr<SqliteRegistry> reg(
      new SqliteRegistry(path, std::move(db), read_only, options.sync_every_write));
  (void)reg->ChangeStamp();  // from here on, commits of other processes move the stamp
  return reg;
}

SqliteRegistry::SqliteRegistry(std::string path, std::unique_ptr<SqliteDb> db, bool read_only,
                               bool sync_full)
    : path_(std::move(path)),
      db_(std::move(db)),
      read_only_(read_only),
      normal_sync_(sync_full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL"),
      wal_index_(MemoryIndexPath(path_)) {}

SqliteRegistry::~SqliteRegistry() = default;

template <typename F>
auto SqliteRegistry::InWrite(F&& body) -> decltype(body()) {
  if (read_only_) return Status::PermissionDenied("registry database " + path_ + " is read-only");
  if (Status s = db_->Exec("BEGIN IMMEDIATE"); !s.ok()) return s;
  auto result = body();
  db_->ResetAll();
  if (result.ok()) {
    if (Status s = db_->Exec("COMMIT"); !s.ok()) {
      (void)db_->Exec("ROLLBACK");
      return s;
    }
  } else {
    (void)db_->Exec("ROLLBACK");
  }
  return result;
}

template <typename F>
auto SqliteRegistry::InRead(F&& body) -> decltype(body()) {
  if (Status s = db_->Exec("BEGIN"); !s.ok()) return s;
  auto result = body();
  db_->ResetAll();
  (void)db_->Exec("COMMIT");
  return result;
}

Result<int64_t> SqliteRegistry::FindKey(RegRoot root, std::string_view path) {
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  int64_t id = RootId(root);
  Status s;
  for (const std::string& part : *parts) {
    SqliteStmt* q = db_->Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2", &s);
    if (q == nullptr) return s;
    q->Bind(1, id).Bind(2, FoldCase(part));
    int rc = 0;
    if (!q->Step(&rc))
      return rc == SQLITE_OK ? KeyNotFound(root, path) : db_->Error(rc, "lookup failed");
    id = q->Int(0);
  }
  return id;
}

Result<bool> SqliteRegistry::CreateKey(RegRoot root, std::string_view path) {
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  std::lock_guard lock(mu_);
  // A key that is there already is found in a read: no write lock for those that open a key
  // with "create" at every use.
  if (InRead([&] { return FindKey(root, path); }).ok()) return false;
  return InWrite([&]() -> Result<bool> {
    int64_t id = RootId(root);
    bool made = false;
    Status s;
    for (const std::string& part : *parts) {
      std::string folded = FoldCase(part);
      SqliteStmt* find = db_->Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2", &s);
      if (find == nullptr) return s;
      find->Bind(1, id).Bind(2, folded);
      int rc = 0;
      if (find->Step(&rc)) {
        id = find->Int(0);
        continue;
      }
      if (rc != SQLITE_OK) return db_->Error(rc, "lookup failed");
      SqliteStmt* add = db_->Prepare(
          "INSERT INTO keys(parent, folded, name) VALUES(?1, ?2, ?3) RETURNING id", &s);
      if (add == nullptr) return s;
      add->Bind(1, id).Bind(2, folded).Bind(3, part);
      if (!add->Step(&rc)) return db_->Error(rc, "cannot create key");
      id = add->Int(0);
      made = true;
    }
    if (made) NoteOwnWrite();
    return made;
  });
}

Status SqliteRegistry::OpenKey(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  return InRead([&]() -> Status { return FindKey(root, path).status(); });
}

Result<RegValue> SqliteRegistry::GetValue(RegRoot root, std::string_view path,
                                          std::string_view name) {
  std::lock_guard lock(mu_);
  return InRead([&]() -> Result<RegValue> {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    SqliteStmt* q =
        db_->Prepare("SELECT name, type, dword, text FROM vals WHERE key = ?1 AND folded = ?2", &s);
    if (q == nullptr) return s;
    q->Bind(1, *key).Bind(2, FoldCase(name));
    int rc = 0;
    if (!q->Step(&rc)) {
      return rc == SQLITE_OK ? ValueNotFound(root, path, name) : db_->Error(rc, "read failed");
    }
    return ValueOfRow(*q);
  });
}

Status SqliteRegistry::SetValue(RegRoot root, std::string_view path, const RegValue& value) {
  return SetValues(root, path, std::span<const RegValue>(&value, 1));
}

Status SqliteRegistry::SetValues(RegRoot root, std::string_view path,
                                 std::span<const RegValue> values) {
  for (const RegValue& value : values) {
    if (Status s = CheckRegValueName(value.name); !s.ok()) return s;
  }
  std::lock_guard lock(mu_);
  // One transaction, one commit: the pages the values share are written once.
  return InWrite([&]() -> Status {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    // An existing value keeps its row (so its spelling and its place in the order); one stored
    // as it is stays untouched, so its page is not written again.
    SqliteStmt* q = db_->Prepare(
        "INSERT INTO vals(key, folded, name, type, dword, text) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, dword = excluded.dword, "
        "text = excluded.text WHERE type IS NOT excluded.type OR dword IS NOT excluded.dword "
        "OR text IS NOT excluded.text",
        &s);
    if (q == nullptr) return s;
    bool changed = false;
    for (const RegValue& value : values) {
      q->Bind(1, *key).Bind(2, FoldCase(value.name)).Bind(3, value.name);
      if (value.type == RegType::kDword) {
        q->Bind(4, kTypeDword).Bind(5, int64_t{value.dword}).BindNull(6);
      } else {
        q->Bind(4, kTypeText).BindNull(5).Bind(6, value.text);
      }
      s = db_->Run(q);
      if (!s.ok()) return s;
      changed = changed || db_->Changes() > 0;
      q->Reset();
    }
    if (changed) NoteOwnWrite();
    return s;
  });
}

Status SqliteRegistry::DeleteValue(RegRoot root, std::string_view path, std::string_view name) {
  std::lock_guard lock(mu_);
  return InWrite([&]() -> Status {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    SqliteStmt* q =
        db_->Prepare("DELETE FROM vals WHERE key = ?1 AND folded = ?2 RETURNING id", &s);
    if (q == nullptr) return s;
    q->Bind(1, *key).Bind(2, FoldCase(name));
    int rc = 0;
    if (!q->Step(&rc)) {
      return rc == SQLITE_OK ? ValueNotFound(root, path, name) : db_->Error(rc, "delete failed");
    }
    NoteOwnWrite();
    return Status::Ok();
  });
}

Status SqliteRegistry::DeleteKey(RegRoot root, std::string_view path) {
  Result<std::vector<std::string>> parts = SplitRegPath(path);
  if (!parts.ok()) return parts.status();
  if (parts->empty()) return Status::InvalidArgument("a registry root cannot be deleted");
  std::lock_guard lock(mu_);
  return InWrite([&]() -> Status {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    SqliteStmt* vals = db_->Prepare(
        "WITH RECURSIVE tree(id) AS (VALUES(?1) UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree",
        &s);
    if (vals == nullptr) return s;
    if (s = db_->Run(&vals->Bind(1, *key)); !s.ok()) return s;
    SqliteStmt* keys = db_->Prepare(
        "WITH RECURSIVE tree(id) AS (VALUES(?1) UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree",
        &s);
    if (keys == nullptr) return s;
    if (s = db_->Run(&keys->Bind(1, *key)); !s.ok()) return s;
    NoteOwnWrite();
    return Status::Ok();
  });
}

Result<std::vector<RegValue>> SqliteRegistry::ListValues(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  return InRead([&]() -> Result<std::vector<RegValue>> {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    SqliteStmt* q =
        db_->Prepare("SELECT name, type, dword, text FROM vals WHERE key = ?1 ORDER BY id", &s);
    if (q == nullptr) return s;
    q->Bind(1, *key);
    std::vector<RegValue> values;
    int rc = 0;
    while (q->Step(&rc)) {
      Result<RegValue> v = ValueOfRow(*q);
      if (!v.ok()) return v.status();
      values.push_back(std::move(v).value());
    }
    if (rc != SQLITE_OK) return db_->Error(rc, "read failed");
    return values;
  });
}

Result<std::vector<std::string>> SqliteRegistry::ListSubkeys(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  return InRead([&]() -> Result<std::vector<std::string>> {
    Result<int64_t> key = FindKey(root, path);
    if (!key.ok()) return key.status();
    Status s;
    SqliteStmt* q = db_->Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY id", &s);
    if (q == nullptr) return s;
    q->Bind(1, *key);
    std::vector<std::string> names;
    int rc = 0;
    while (q->Step(&rc)) names.push_back(q->Text(0));
    if (rc != SQLITE_OK) return db_->Error(rc, "read failed");
    return names;
  });
}

Status SqliteRegistry::Flush(RegRoot root, std::string_view path) {
  std::lock_guard lock(mu_);
  if (Status s = InRead([&]() -> Status { return FindKey(root, path).status(); }); !s.ok())
    return s;
  if (read_only_) return Status::Ok();  // nothing of ours to make durable
  // When neither this connection nor anyone else committed since our last flush, everything is
  // durable already (callers flush several keys in a row; only the first needs the disk).
  Result<int64_t> dv = db_->QueryInt("PRAGMA data_version");
  if (!dv.ok()) return dv.status();
  if (!unflushed_ && *dv == data_version_at_flush_) return Status::Ok();
  // A commit with synchronous=FULL fsyncs the write-ahead log, which holds every earlier commit
  // not yet copied into the database (those copies are synced when made).
  if (Status s = db_->Exec("PRAGMA synchronous=FULL"); !s.ok()) return s;
  Status s = InWrite([&]() -> Status {
    return db_->Exec("UPDATE meta SET value = value + 1 WHERE name = 'flushes'");
  });
  Status restore = db_->Exec(normal_sync_);
  if (s.ok()) {
    unflushed_ = false;
    data_version_at_flush_ = *dv;  // commits after this reading are not known to be covered
  }
  return s.ok() ? restore : s;
}

void SqliteRegistry::NoteOwnWrite() {
  ++stamp_;
  unflushed_ = true;
}

uint64_t SqliteRegistry::ChangeStamp() {
  std::lock_guard lock(mu_);
  // The idle service asks every other second: while the index header stands still, no
  // transaction is needed to know that nothing changed.
  if (!wal_index_.Moved() && last_data_version_ != -1) return stamp_;
  // data_version moves when another connection commits; our own writes move stamp_ directly.
  Result<int64_t> dv = db_->QueryInt("PRAGMA data_version");
  if (!dv.ok()) {
    wal_index_.Forget();  // the commit that moved the header was not read: look again
    return stamp_;
  }
  if (*dv != last_data_version_) {
    if (last_data_version_ != -1) ++stamp_;
    last_data_version_ = *dv;
  }
  return stamp_;
}

WalIndexWatch::~WalIndexWatch() {
  if (fd_ >= 0) close(fd_);
}

bool WalIndexWatch::Moved() {
  // The version SQLite writes at the start of each header copy (WAL index format 3007000).
  constexpr uint32_t kIndexVersion = 3007000;
  if (++looks_ >= kRecheckEvery) {
    looks_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    have_last_ = false;
  }
  if (fd_ < 0) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char now[sizeof last_];
  uint32_t version = 0;
  if (fd_ < 0 || pread(fd_, now, sizeof now, 0) != static_cast<ssize_t>(sizeof now) ||
      (std::memcpy(&version, now, sizeof version), version != kIndexVersion)) {
    have_last_ = false;
    return true;
  }
  bool moved = !have_last_ || std::memcmp(now, last_, sizeof now) != 0;
  std::memcpy(last_, now, sizeof now);
  have_last_ = true;
  return moved;
}

}  // namespace platform::linux_backend
