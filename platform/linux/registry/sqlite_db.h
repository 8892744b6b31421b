// A thin owner of one SQLite connection and its cached statements, with SQLite's result codes
// turned into Status. Used by the registry backend; not thread-safe (the caller locks).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::linux_backend {

// One prepared statement, reset on every Run so it can be reused.
class SqliteStmt {
 public:
  explicit SqliteStmt(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteStmt();
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  // Resets the statement and binds parameters 1..n.
  SqliteStmt& Reset();
  SqliteStmt& Bind(int index, int64_t v);
  SqliteStmt& Bind(int index, std::string_view text);
  SqliteStmt& BindNull(int index);
  // Steps once: true for a row, false when done; a failure's code is in *rc.
  bool Step(int* rc);
  int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class SqliteDb {
 public:
  // Opens (never creates when create is false); the path names the file in messages.
  static Result<std::unique_ptr<SqliteDb>> Open(const std::string& path, bool create, bool read_only);
  ~SqliteDb();

  // Runs SQL without results (several statements allowed).
  Status Exec(const char* sql);
  // A cached statement; nullptr with *status set when it does not compile.
  SqliteStmt* Prepare(const char* sql, Status* status);
  // Runs a statement to completion; Ok or the mapped error.
  Status Run(SqliteStmt* stmt);
  // Rows the last statement inserted, updated or deleted.
  int Changes() const;
  // The first column of the first row of a query, as an integer.
  Result<int64_t> QueryInt(const char* sql);
  // Turns a result code into a Status naming the file and `what` was being done.
  Status Error(int rc, const std::string& what) const;
  bool ReadOnlyFile() const;
  // Resets every cached statement, so none holds a snapshot past the end of a transaction.
  void ResetAll();
  void SetBusyTimeout(int ms);

 private:
  SqliteDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

  sqlite3* db_;
  std::string path_;
  std::map<const char*, std::unique_ptr<SqliteStmt>> stmts_;  // keyed by the literal's address
};

}  // namespace platform::linux_backend
