/*
 * Owns one SQLite connection, opened through the memory-index VFS, and a cache of prepared
 * statements keyed by the SQL literal's address, and turns SQLite result codes into Status.
 * Callers Prepare a statement, which comes back reset, Bind it, then Run it or Step through rows;
 * QueryInt and Exec cover the one-value and no-result cases. With extended codes on, Error maps by
 * the primary code in the low byte.
 */
#include "platform/linux/registry/sqlite_db.h"

#include <sqlite3.h>

#include "platform/linux/registry/sqlite_memory_index.h"

namespace platform::linux_backend {

SqliteStmt::~SqliteStmt() { sqlite3_finalize(stmt_); }

SqliteStmt& SqliteStmt::Reset() {
  sqlite3_reset(stmt_);
  // Clearing bindings makes every parameter that is not bound again NULL rather than the previous
  // call's value.
  sqlite3_clear_bindings(stmt_);
  return *this;
}

SqliteStmt& SqliteStmt::Bind(int index, int64_t v) {
  sqlite3_bind_int64(stmt_, index, v);
  return *this;
}

SqliteStmt& SqliteStmt::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end after this call.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStmt& SqliteStmt::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool SqliteStmt::Step(int* rc) {
  *rc = sqlite3_step(stmt_);
  if (*rc == SQLITE_ROW) return true;
  // DONE is folded into OK so that callers test one code for success; any other code is a failure.
  if (*rc == SQLITE_DONE) *rc = SQLITE_OK;
  return false;
}

int64_t SqliteStmt::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqliteStmt::Text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The byte count is asked after the text pointer, so it is the length of the UTF-8 form; a NULL
  // column gives an empty string.
  int n = sqlite3_column_bytes(stmt_, column);
  return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(n));
}

bool SqliteStmt::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Result<std::unique_ptr<SqliteDb>> SqliteDb::Open(const std::string& path, bool create, bool read_only) {
  int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !read_only) flags |= SQLITE_OPEN_CREATE;
  flags |= SQLITE_OPEN_NOMUTEX;  // the owner locks
  // The WAL index in memory rather than beside the database: every commit rewrites it.
  Result<const char*> vfs = MemoryIndexVfs();
  if (!vfs.ok()) return vfs.status();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, *vfs);
  // Made before the check so that a failed open still closes the handle and Error can read its
  // message.
  std::unique_ptr<SqliteDb> db(new SqliteDb(raw, path));
  if (rc != SQLITE_OK) return db->Error(rc, "cannot open");
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

SqliteDb::~SqliteDb() {
  // Statements are finalized before the connection closes.
  stmts_.clear();
  sqlite3_close_v2(db_);
}

Status SqliteDb::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Status::Ok() : Error(rc, "query failed");
}

SqliteStmt* SqliteDb::Prepare(const char* sql, Status* status) {
  auto it = stmts_.find(sql);
  // Same pointer, same statement: another literal with equal text is compiled and cached again.
  if (it != stmts_.end()) return &it->second->Reset();
  sqlite3_stmt* stmt = nullptr;
  // PERSISTENT tells SQLite the statement is kept for long reuse.
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    *status = Error(rc, "query failed");
    return nullptr;
  }
  auto& slot = stmts_[sql];
  slot = std::make_unique<SqliteStmt>(stmt);
  return slot.get();
}

Status SqliteDb::Run(SqliteStmt* stmt) {
  int rc = SQLITE_OK;
  // Rows are stepped over and dropped; the loop ends at DONE or at an error.
  while (stmt->Step(&rc)) {
  }
  return rc == SQLITE_OK ? Status::Ok() : Error(rc, "query failed");
}

int SqliteDb::Changes() const { return sqlite3_changes(db_); }

Result<int64_t> SqliteDb::QueryInt(const char* sql) {
  Status s;
  SqliteStmt* stmt = Prepare(sql, &s);
  if (stmt == nullptr) return s;
  int rc = SQLITE_OK;
  if (!stmt->Step(&rc)) {
    if (rc != SQLITE_OK) return Error(rc, "query failed");
    return Status::NotFound("no result");
  }
  int64_t v = stmt->Int(0);
  // Reset so that the statement holds no read snapshot once the value is read.
  stmt->Reset();
  return v;
}

Status SqliteDb::Error(int rc, const std::string& what) const {
  std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  std::string msg = "registry database " + path_ + ": " + what + " (" + detail + ")";
  // Example: SQLITE_BUSY_SNAPSHOT is 517; 517 & 0xFF is 5, SQLITE_BUSY, so it maps to Unavailable.
  switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Status::Corruption("registry database " + path_ + " is damaged or not a database (" +
                                detail + ")");
    case SQLITE_READONLY:
      return Status::PermissionDenied("registry database " + path_ + " is read-only (" + detail + ")");
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Status::PermissionDenied(msg);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::Unavailable(msg);
    case SQLITE_CANTOPEN:
      return Status::IoError("registry database " + path_ + ": cannot open (" + detail + ")");
    default:
      return Status::IoError(msg);
  }
}

// sqlite3_db_readonly gives -1 when there is no such schema, which also reads as false here.
bool SqliteDb::ReadOnlyFile() const { return sqlite3_db_readonly(db_, "main") == 1; }

void SqliteDb::ResetAll() {
  for (auto& [sql, stmt] : stmts_) stmt->Reset();
}

// Blocked calls sleep and retry for up to ms before failing with BUSY, which Error turns into
// Unavailable.
void SqliteDb::SetBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

}  // namespace platform::linux_backend
