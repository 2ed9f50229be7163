#pragma once
// One prepared SQLite statement, finalized on scope exit; shared by the
// stores of platform/linux (the registry and the event history).

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mg {

class SqliteStmt {
 public:
  SqliteStmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~SqliteStmt() { sqlite3_finalize(s_); }
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;
  int PrepareCode() const { return rc_; }
  SqliteStmt& Int(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  SqliteStmt& Text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  SqliteStmt& Blob(int i, std::string_view v) {
    // Zero-length blobs must still be non-NULL for the NOT NULL columns.
    sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return rc_ == SQLITE_OK ? sqlite3_step(s_) : rc_; }
  sqlite3_stmt* get() { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

}  // namespace mg
