#pragma once
// A registry store in memory for tests, with the same look-up rules as the
// machine's store (ASCII case-insensitive key paths and value names, '\'
// separated, empty parts dropped, the empty path is the hive) and the same
// batch rules (see RegistryBackend), plus switchable faults.
//
// Statuses mirror SqliteRegistry: kRegInvalidParam for an unknown hive or a
// CommitBatch without a batch, kRegNotFound for a missing key or value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/registry.h"

namespace mg {

class MemoryRegistry : public RegistryBackend {
 public:
  long OpenKey(std::uint32_t hive, std::string_view path) override;
  long CreateKey(std::uint32_t hive, std::string_view path) override;
  long QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                  RegValue* out) override;
  long SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                const RegValue& value) override;
  long Flush(std::uint32_t hive, std::string_view path) override;
  long BeginBatch() override;
  long CommitBatch() override;
  void RollbackBatch() override;

  // Faults. The next n writes (CreateKey, SetValue) fail with status and
  // change nothing.
  void FailNextWrites(int n, long status);
  // While set, OpenKey and QueryValue fail with status (0 clears it).
  void FailOpens(long status) { openFault_ = status; }
  // Drops what an open batch wrote, as a crash before its commit would.
  void SimulateCrash() { RollbackBatch(); }

  // What tests look at.
  int WriteCount() const { return writes_; }   // successful SetValue calls
  int FlushCount() const { return flushes_; }  // Flush calls that made writes durable
  bool InBatch() const { return depth_ > 0; }
  // The stored value as written, ignoring the fault switches.
  std::optional<RegValue> Peek(std::uint32_t hive, std::string_view path,
                               std::string_view name) const;
  // Displayed spelling of a key as first created (empty when missing).
  std::string KeyDisplayName(std::uint32_t hive, std::string_view path) const;

 private:
  struct Value {
    std::string display;
    RegValue value;
  };
  struct Key {
    std::string display;
    std::map<std::string, Value> values;  // by lower-cased name
  };
  using Keys = std::map<std::pair<std::uint32_t, std::string>, Key>;  // by lower-cased path

  bool TakeWriteFault(long* status);

  Keys keys_;
  std::optional<Keys> beforeBatch_;
  int depth_ = 0;
  int failWrites_ = 0;
  long writeFault_ = 0;
  long openFault_ = 0;
  int writes_ = 0;
  int flushes_ = 0;
};

}  // namespace mg
