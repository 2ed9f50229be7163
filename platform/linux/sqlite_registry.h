#pragma once
// The machine's registry store: one SQLite database, "<root>/registry.sqlite".
//
// Keys are rows of their own (so an empty key exists), values are rows of
// hive, key path, value name, type and data bytes. Key paths and value names
// compare without regard to ASCII letter case (they are stored lower-cased
// for look-up, with the spelling of their first creation kept for display).
// A key path is split at '\' and empty parts are dropped, so "A\B",
// "A\B\" and "\A\\B" name one key; the empty path is the hive itself.
//
// Durability: WAL journal with synchronous=FULL, so every write outside a
// batch is on disk when SetValue returns; Flush has nothing left to do.
// Several processes may use the store at once: every writer waits for the
// others (busy timeout) instead of failing.
//
// Damage: a file that is not a database or fails the integrity check at
// open, or that reports itself corrupt later, is renamed to
// "registry.sqlite.corrupt-<YYYYMMDD-HHMMSS>" (never overwritten in place),
// a fresh empty store takes its place and TakeStartupReport tells about it.
// The call that met the damage answers kRegBadDb.
//
// Statuses: kRegOk; kRegNotFound for a missing key or value; kRegBadDb when
// no store could be opened at all or it was found damaged; kRegAccessDenied
// when the file is read-only to us; kRegWriteFault for any other failed
// write (also a writer that waited in vain for another process);
// kRegInvalidParam for a batch call out of order.

#include <sqlite3.h>

#include <string>

#include "platform/registry.h"

namespace mg {

class SqliteRegistry : public RegistryBackend {
 public:
  // Opens (creating when needed) the store under machineRoot; the directory
  // is created too. Failures are kept for TakeStartupReport and make every
  // call answer kRegBadDb.
  explicit SqliteRegistry(std::string machineRoot);
  ~SqliteRegistry() override;
  SqliteRegistry(const SqliteRegistry&) = delete;
  SqliteRegistry& operator=(const SqliteRegistry&) = delete;

  long OpenKey(std::uint32_t hive, std::string_view path) override;
  long CreateKey(std::uint32_t hive, std::string_view path) override;
  long QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                  RegValue* out) override;
  long SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                const RegValue& value) override;
  long Flush(std::uint32_t hive, std::string_view path) override;
  // BeginBatch starts one write transaction (waiting for other writers);
  // inner BeginBatch calls only count. CommitBatch with no batch open gives
  // kRegInvalidParam. RollbackBatch abandons the whole batch, however deep.
  long BeginBatch() override;
  long CommitBatch() override;
  void RollbackBatch() override;

  // What happened to the store at open or since the last call (a damaged
  // file moved aside, a store that could not be opened), as a message for
  // the user; empty when nothing happened. Clears the report.
  std::string TakeStartupReport();
  // The database file's path.
  const std::string& Path() const { return path_; }

 private:
  void OpenStore();
  void OpenAndCheck();
  void MoveAsideAndRecreate(const std::string& why);
  long Fail(int sqliteCode, long otherwise);
  long KeyStatus(std::uint32_t hive, const std::string& lowerPath);
  long InsertKeys(std::uint32_t hive, std::string_view path);

  std::string dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  int batchDepth_ = 0;
  bool recovering_ = false;
  std::string report_;
};

}  // namespace mg
