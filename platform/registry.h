#pragma once
// The registry-like store: hives, key paths, named typed values.
// Key paths and value names compare without regard to letter case.
// Status codes are the small Windows-style numbers the settings code
// already speaks: 0 success, kRegNotFound for a missing key or value, and
// a few others for failures.
//
// Threading: UI thread. Several processes may use one store at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// Predefined root handles.
inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kHkeyUsers = 0x80000003u;
inline constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005u;
inline constexpr std::uint32_t kHkeyDynData = 0x80000006u;

// Value types.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// Status codes.
inline constexpr long kRegOk = 0;
inline constexpr long kRegNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr long kRegAccessDenied = 5;    // ERROR_ACCESS_DENIED
inline constexpr long kRegInvalidParam = 87;   // ERROR_INVALID_PARAMETER
inline constexpr long kRegMoreData = 234;      // ERROR_MORE_DATA
inline constexpr long kRegBadDb = 1009;        // ERROR_BADDB: store unusable
inline constexpr long kRegWriteFault = 1016;   // ERROR_REGISTRY_IO_FAILED

struct RegValue {
  std::uint32_t type = kRegSz;
  std::string data;  // raw bytes as stored (REG_SZ includes its NUL)
};

class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;

  // kRegOk when the key exists, kRegNotFound otherwise.
  virtual long OpenKey(std::uint32_t hive, std::string_view path) = 0;
  // Creates the key and every missing key above it; kRegOk if it exists.
  virtual long CreateKey(std::uint32_t hive, std::string_view path) = 0;
  // kRegNotFound when the key or the value is missing; *out untouched then.
  virtual long QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                          RegValue* out) = 0;
  // The key must exist (kRegNotFound otherwise). Durable once Flush returns.
  virtual long SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                        const RegValue& value) = 0;
  // Makes every write so far durable.
  virtual long Flush(std::uint32_t hive, std::string_view path) = 0;

  // A batch of writes that lands whole or not at all (a crash in the middle
  // leaves the store as it was before BeginBatch). Batches do not nest:
  // a BeginBatch inside a batch is counted and only the outermost
  // CommitBatch commits. Flush inside a batch is deferred to the commit.
  virtual long BeginBatch() = 0;
  virtual long CommitBatch() = 0;
  virtual void RollbackBatch() = 0;
};

}  // namespace mg
