/*
 * Keeps events in an SQLite table through a connection that is opened on demand and reused until
 * something fails. Append and Read both go through Open first, and each failing SQLite step ends
 * in Fail, which builds the message, rolls back and drops the connection so that the next call
 * starts afresh. Append also prunes by age and by row count, so the table stays bounded without a
 * separate cleanup.
 */
#include "platform/linux/sqlite_history.h"
#include "platform/linux/sqlite_stmt.h"

#include <unistd.h>

#include <utility>

namespace mg {
namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// AUTOINCREMENT ids grow in insertion order, which lets id break ties between events of the same
// millisecond. The index matches the time, id order used for reading and pruning.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,"
    "  event TEXT NOT NULL, detail TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS events_time ON events(time, id);";

using Stmt = SqliteStmt;

std::string Column(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  // The explicit byte count keeps text with embedded NULs whole; a NULL column becomes an empty
  // string.
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

}  // namespace

SqliteHistory::SqliteHistory(std::string machineRoot, std::size_t maxRows, std::int64_t maxDays)
    : path_(std::move(machineRoot) + "/registry.sqlite"), maxRows_(maxRows), maxDays_(maxDays) {}

SqliteHistory::~SqliteHistory() { sqlite3_close_v2(db_); }

// Always returns false so callers can return its result directly. The message is built first,
// since the rollback would replace the connection's error text. Outside a transaction the ROLLBACK
// merely fails, and its result is ignored. sqlite3_close_v2 is needed because the callers'
// statements may still exist at this point; it defers the real close until they are finalized.
bool SqliteHistory::Fail(const char* what, std::string* error) {
  if (error != nullptr) {
    *error = std::string("the event history in ") + path_ + " cannot be " + what + ": " +
             (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
  }
  if (db_ != nullptr) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Opened afresh next time: the registry may have replaced the file.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  return false;
}

bool SqliteHistory::Open(bool create, std::string* error) {
  // An open connection is reused whatever create says; the flag matters only for a fresh open.
  if (db_ != nullptr) return true;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) return Fail("opened", error);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
    return Fail("opened", error);
  return true;
}

bool SqliteHistory::Append(const HistoryEvent& event, std::string* error) {
  if (!Open(true, error)) return false;
  // The append and the pruning are one transaction: another process sees
  // both or neither.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail("written", error);
  Stmt insert(db_, "INSERT INTO events(time, event, detail) VALUES(?, ?, ?)");
  if (insert.Int(1, event.timeMs).Text(2, event.event).Text(3, event.detail).Step() != SQLITE_DONE)
    return Fail("written", error);
  Stmt old(db_, "DELETE FROM events WHERE time < ?");
  // Age is measured from the new event's time, not from the clock. With maxDays_ = 2 the cutoff
  // lies 172,800,000 ms before it, and a row exactly at the cutoff stays.
  if (old.Int(1, event.timeMs - maxDays_ * kDayMs).Step() != SQLITE_DONE) return Fail("written", error);
  // Skips the newest maxRows_ rows and deletes the rest; LIMIT -1 means no limit. With 5 rows and
  // a bound of 3, the 2 oldest go.
  Stmt excess(db_,
              "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY time DESC, id DESC"
              " LIMIT -1 OFFSET ?)");
  if (excess.Int(1, static_cast<std::int64_t>(maxRows_)).Step() != SQLITE_DONE) return Fail("written", error);
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail("written", error);
  return true;
}

bool SqliteHistory::Read(std::int64_t sinceMs, std::vector<HistoryEvent>* out, std::string* error) {
  out->clear();
  if (db_ == nullptr && access(path_.c_str(), F_OK) != 0) return true;
  if (!Open(false, error)) return false;
  Stmt select(db_, "SELECT time, event, detail FROM events WHERE time >= ? ORDER BY time, id");
  select.Int(1, sinceMs);
  int rc;
  while ((rc = select.Step()) == SQLITE_ROW)
    out->push_back({sqlite3_column_int64(select.get(), 0), Column(select.get(), 1), Column(select.get(), 2)});
  if (rc != SQLITE_DONE) {
    // Rows read before the error are dropped, so a failed read never hands back a partial history.
    out->clear();
    return Fail("read", error);
  }
  return true;
}

}  // namespace mg
