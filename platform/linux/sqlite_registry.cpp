#include "platform/linux/sqlite_registry.h"
#include "platform/linux/sqlite_stmt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

namespace mg {
namespace {

constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  hive INTEGER NOT NULL, path BLOB NOT NULL, display BLOB NOT NULL,"
    "  PRIMARY KEY(hive, path)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  hive INTEGER NOT NULL, path BLOB NOT NULL, name BLOB NOT NULL, display BLOB NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL,"
    "  PRIMARY KEY(hive, path, name)) WITHOUT ROWID;";

bool KnownHive(std::uint32_t hive) {
  switch (hive) {
    case kHkeyClassesRoot:
    case kHkeyCurrentUser:
    case kHkeyLocalMachine:
    case kHkeyUsers:
    case kHkeyCurrentConfig:
    case kHkeyDynData:
      return true;
    default:
      return false;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The key path's parts ('\'-separated, empty parts dropped).
std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t bs = path.find('\\');
    std::string_view part = path.substr(0, bs);
    if (!part.empty()) parts.push_back(part);
    if (bs == std::string_view::npos) break;
    path.remove_prefix(bs + 1);
  }
  return parts;
}

std::string JoinParts(const std::vector<std::string_view>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out.push_back('\\');
    out.append(parts[i]);
  }
  return out;
}

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

using Stmt = SqliteStmt;

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

SqliteRegistry::SqliteRegistry(std::string machineRoot)
    : dir_(std::move(machineRoot)), path_(dir_ + "/registry.sqlite") {
  OpenStore();
}

SqliteRegistry::~SqliteRegistry() {
  if (db_ && batchDepth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

std::string SqliteRegistry::TakeStartupReport() { return std::exchange(report_, {}); }

// The store holds the tray lock's password verifier: only its owner may
// read it. The directory and the files are narrowed to the owner here. A
// store file that others could read (made by an older version with wider
// modes) is reported, once (the next open finds nothing to fix); a new or
// still empty root directory with the usual 0755 is narrowed quietly, as
// no settings were ever exposed in it.
void SqliteRegistry::OpenStore() {
  std::error_code ec;
  struct stat st;
  const bool dirExisted = stat(dir_.c_str(), &st) == 0;
  std::filesystem::create_directories(dir_, ec);
  if (!dirExisted) chmod(dir_.c_str(), 0700);
  std::vector<std::string> narrowed;
  bool exposedStore = false;
  // A shared directory (sticky bit, like /tmp) named as the root is left
  // as it is: narrowing it would lock everybody else out.
  if (stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & S_ISVTX) == 0 && (st.st_mode & 077) != 0) {
    if (chmod(dir_.c_str(), st.st_mode & 0700) == 0) narrowed.push_back(dir_);
  }
  // Created 0600 from the start, before SQLite makes it with its default
  // mode; the journal files take the database file's mode. Files found
  // here are checked first: only they can have held settings.
  for (const std::string& file : {path_, path_ + "-wal", path_ + "-shm"}) {
    if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) != 0) {
      if (chmod(file.c_str(), st.st_mode & 0600) == 0) {
        narrowed.push_back(file);
        exposedStore = true;
      }
    }
  }
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  if (exposedStore) {
    std::string list;
    for (const std::string& n : narrowed) list += (list.empty() ? "" : ", ") + n;
    report_ += "The settings store was readable by other users; it is now private to its owner (" +
               list + ").\n";
  }
  OpenAndCheck();
}

// Opens the file and checks it; a damaged file is moved aside. On any other
// failure the report says why and the store stays usable as far as SQLite
// allows (db_ null when not at all).
void SqliteRegistry::OpenAndCheck() {
  // NOFOLLOW: a link planted where the store belongs is refused rather than
  // followed, so the settings (and the lock's verifier) never land in a
  // file of someone else's choosing.
  const int rc = sqlite3_open_v2(
      path_.c_str(), &db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (rc != SQLITE_OK) {
    report_ += "The settings store " + path_ + " cannot be opened: " +
               (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)) + ".\n";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  std::string check;
  int crc = sqlite3_exec(
      db_, "PRAGMA quick_check",
      [](void* out, int, char** values, char**) {
        auto* s = static_cast<std::string*>(out);
        if (!s->empty()) s->push_back(' ');
        s->append(values[0] ? values[0] : "");
        return 0;
      },
      &check, nullptr);
  if (IsDamage(crc) || (crc == SQLITE_OK && check != "ok")) {
    MoveAsideAndRecreate(crc == SQLITE_OK ? check : sqlite3_errstr(crc));
    return;
  }
  int src = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr,
                         nullptr, nullptr);
  if (src == SQLITE_OK) src = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (IsDamage(src)) {
    MoveAsideAndRecreate(sqlite3_errstr(src));
    return;
  }
  if (src != SQLITE_OK)
    report_ += "The settings store " + path_ + " cannot be used: " + sqlite3_errmsg(db_) + ".\n";
}

void SqliteRegistry::MoveAsideAndRecreate(const std::string& why) {
  if (db_ && batchDepth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  batchDepth_ = 0;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (recovering_) {
    // The fresh store is damaged as well: leave it alone rather than loop.
    report_ += "The new settings store " + path_ + " cannot be used (" + why + ").\n";
    return;
  }

  std::string aside = path_ + ".corrupt-" + Timestamp();
  struct stat st;
  for (int n = 2; lstat(aside.c_str(), &st) == 0; ++n)
    aside = path_ + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    report_ += "The settings store " + path_ + " is damaged (" + why +
               ") and could not be moved aside (" + std::strerror(errno) +
               "); settings cannot be read or saved.\n";
    return;
  }
  // The journal belongs to the damaged file: it goes with it.
  std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
  ::unlink((path_ + "-shm").c_str());
  report_ += "The settings store " + path_ + " was damaged (" + why + ") and was moved aside to " +
             aside + "; a new, empty store was created.\n";
  recovering_ = true;
  OpenAndCheck();
  recovering_ = false;
}

long SqliteRegistry::Fail(int rc, long otherwise) {
  if (IsDamage(rc)) {
    MoveAsideAndRecreate(sqlite3_errstr(rc));
    return kRegBadDb;
  }
  const int primary = rc & 0xff;
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
    return kRegAccessDenied;
  return otherwise;
}

long SqliteRegistry::KeyStatus(std::uint32_t hive, const std::string& lowerPath) {
  if (lowerPath.empty()) return kRegOk;  // the hive itself
  Stmt s(db_, "SELECT 1 FROM reg_keys WHERE hive=? AND path=?");
  s.Int(1, hive).Blob(2, lowerPath);
  const int rc = s.Step();
  if (rc == SQLITE_ROW) return kRegOk;
  if (rc == SQLITE_DONE) return kRegNotFound;
  return Fail(rc, kRegBadDb);
}

long SqliteRegistry::OpenKey(std::uint32_t hive, std::string_view path) {
  if (!db_) return kRegBadDb;
  if (!KnownHive(hive)) return kRegInvalidParam;
  const std::vector<std::string_view> parts = PathParts(path);
  return KeyStatus(hive, Lower(JoinParts(parts, parts.size())));
}

long SqliteRegistry::InsertKeys(std::uint32_t hive, std::string_view path) {
  const std::vector<std::string_view> parts = PathParts(path);
  for (size_t n = 1; n <= parts.size(); ++n) {
    const std::string display = JoinParts(parts, n);
    Stmt s(db_, "INSERT OR IGNORE INTO reg_keys(hive, path, display) VALUES(?,?,?)");
    s.Int(1, hive).Blob(2, Lower(display)).Blob(3, display);
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

long SqliteRegistry::CreateKey(std::uint32_t hive, std::string_view path) {
  if (!db_) return kRegBadDb;
  if (!KnownHive(hive)) return kRegInvalidParam;
  if (batchDepth_ > 0) {
    const long rc = InsertKeys(hive, path);
    return rc == SQLITE_OK ? kRegOk : Fail(static_cast<int>(rc), kRegWriteFault);
  }
  // The parents and the key land together or not at all.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, kRegWriteFault);
  rc = static_cast<int>(InsertKeys(hive, path));
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail(rc, kRegWriteFault);
  }
  return kRegOk;
}

long SqliteRegistry::QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                                RegValue* out) {
  if (!db_) return kRegBadDb;
  if (!KnownHive(hive)) return kRegInvalidParam;
  const std::vector<std::string_view> parts = PathParts(path);
  Stmt s(db_, "SELECT type, data FROM reg_values WHERE hive=? AND path=? AND name=?");
  s.Int(1, hive).Blob(2, Lower(JoinParts(parts, parts.size()))).Blob(3, Lower(name));
  const int rc = s.Step();
  if (rc == SQLITE_DONE) return kRegNotFound;
  if (rc != SQLITE_ROW) return Fail(rc, kRegBadDb);
  if (out) {
    out->type = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    const void* data = sqlite3_column_blob(s.get(), 1);
    const int size = sqlite3_column_bytes(s.get(), 1);
    out->data.assign(data ? static_cast<const char*>(data) : "", static_cast<size_t>(size));
  }
  return kRegOk;
}

long SqliteRegistry::SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                              const RegValue& value) {
  if (!db_) return kRegBadDb;
  if (!KnownHive(hive)) return kRegInvalidParam;
  const std::vector<std::string_view> parts = PathParts(path);
  const std::string lowerPath = Lower(JoinParts(parts, parts.size()));
  if (const long st = KeyStatus(hive, lowerPath); st != kRegOk) return st;
  Stmt s(db_,
         "INSERT INTO reg_values(hive, path, name, display, type, data) VALUES(?,?,?,?,?,?) "
         "ON CONFLICT(hive, path, name) DO UPDATE SET type=excluded.type, data=excluded.data");
  s.Int(1, hive).Blob(2, lowerPath).Blob(3, Lower(name)).Blob(4, name);
  s.Int(5, value.type).Blob(6, value.data);
  const int rc = s.Step();
  return rc == SQLITE_DONE ? kRegOk : Fail(rc, kRegWriteFault);
}

long SqliteRegistry::Flush(std::uint32_t, std::string_view) {
  // Every commit is already synced (synchronous=FULL); inside a batch the
  // flush is the commit.
  return db_ ? kRegOk : kRegBadDb;
}

long SqliteRegistry::BeginBatch() {
  if (!db_) return kRegBadDb;
  if (batchDepth_ == 0) {
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, kRegWriteFault);
  }
  ++batchDepth_;
  return kRegOk;
}

long SqliteRegistry::CommitBatch() {
  if (batchDepth_ == 0) return kRegInvalidParam;
  if (--batchDepth_ > 0) return kRegOk;
  if (!db_) return kRegBadDb;
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return Fail(rc, kRegWriteFault);
  }
  return kRegOk;
}

void SqliteRegistry::RollbackBatch() {
  if (batchDepth_ == 0) return;
  batchDepth_ = 0;
  if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace mg
