// The registry's WAL index in memory. In WAL mode every commit (and the first read after one)
// writes SQLite's shared index of the log, which SQLite's own VFS keeps in a mapped file beside
// the database ("-shm"): each dirtied page of it goes to the disk again. This VFS is SQLite's own
// for every file, except that the index of a database lives in a file of /dev/shm (memory),
// named after the database file's device and inode, so every process that opens the database
// through this VFS maps the same index.
//
// Locks are SQLite's (the same bytes of the index), taken as open-file-description locks, so
// connections of one process exclude each other as those of two processes do. The first user
// of an index (no other holds its "dead man" byte) empties it, and removes the indexes nobody
// uses (left by killed programs); the last connection to close the database (SQLite asks for it
// under the database's exclusive lock) removes its index.
//
// A program that opened the database with SQLite's own VFS keeps its index on disk: two indexes
// of one log would corrupt the database. So every connection through this VFS holds a read lock
// on the on-disk index's lock bytes (such a program can then neither write nor rebuild its
// index), and the VFS refuses a database that such a program has open.
#pragma once

#include <string>

#include "platform/core/result.h"

namespace platform::linux_backend {

// The VFS's name for sqlite3_open_v2 (registered at the first call).
Result<const char*> MemoryIndexVfs();

// The file that holds the WAL index of a database file; empty when the file cannot be looked at.
std::string MemoryIndexPath(const std::string& database_file);

}  // namespace platform::linux_backend
