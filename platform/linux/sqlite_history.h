#pragma once
// The event history in the machine's store: the "events" table of
// "<root>/registry.sqlite", the file the settings live in (platform/history.h
// tells the contract). This is a connection of its own beside the
// registry's: WAL journal, synchronous=FULL and a busy timeout as there, so
// the desktop program and the monitoring service append side by side.
//
// The file is opened at the first call and again after a call that failed,
// so a store the registry has just moved aside and started afresh is found
// by the next append. A file that is damaged or cannot be read is never
// touched here (moving it aside is the registry's business): the call
// answers false with a message that names the file.
//
// Threading: UI thread only.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/history.h"

namespace mg {

class SqliteHistory : public EventHistory {
 public:
  // The bounds are the documented ones; tests give small ones.
  explicit SqliteHistory(std::string machineRoot, std::size_t maxRows = kHistoryMaxRows,
                         std::int64_t maxDays = kHistoryMaxDays);
  ~SqliteHistory() override;
  SqliteHistory(const SqliteHistory&) = delete;
  SqliteHistory& operator=(const SqliteHistory&) = delete;

  bool Append(const HistoryEvent& event, std::string* error) override;
  // A store that does not exist yet holds no events (it is not created).
  bool Read(std::int64_t sinceMs, std::vector<HistoryEvent>* out, std::string* error) override;

  const std::string& Path() const { return path_; }

 private:
  bool Open(bool create, std::string* error);
  bool Fail(const char* what, std::string* error);

  std::string path_;
  std::size_t maxRows_;
  std::int64_t maxDays_;
  sqlite3* db_ = nullptr;
};

}  // namespace mg
