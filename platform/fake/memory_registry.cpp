/*
 * Keeps registry keys in one flat map indexed by hive and lower-cased path, with each key's values
 * indexed by lower-cased name. Every look-up normalizes its path first, so "\A\\b\" and "a\B"
 * reach the same key, while the first spelling is kept for display. Batches work by snapshot: the
 * outermost begin copies the whole map, writes go straight to the live one, and a rollback puts
 * the copy back.
 */
#include "platform/fake/memory_registry.h"

#include <vector>

namespace mg {
namespace {

bool KnownHive(std::uint32_t hive) {
  return hive == kHkeyClassesRoot || hive == kHkeyCurrentUser || hive == kHkeyLocalMachine ||
         hive == kHkeyUsers || hive == kHkeyCurrentConfig || hive == kHkeyDynData;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "\A\\b\" -> {"A", "b"}
std::vector<std::string> Parts(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t bs = path.find('\\');
    // A separator at the front means an empty part, which is skipped; this covers leading and
    // doubled backslashes.
    if (bs != 0) parts.emplace_back(path.substr(0, bs));
    if (bs == std::string_view::npos) break;
    path.remove_prefix(bs + 1);
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

std::string LowerPath(std::string_view path) {
  const auto parts = Parts(path);
  return Lower(Join(parts, parts.size()));
}

}  // namespace

bool MemoryRegistry::TakeWriteFault(long* status) {
  // Uses up one armed fault per call; status is written only when the result is true.
  if (failWrites_ <= 0) return false;
  --failWrites_;
  *status = writeFault_;
  return true;
}

void MemoryRegistry::FailNextWrites(int n, long status) {
  failWrites_ = n;
  writeFault_ = status;
}

long MemoryRegistry::OpenKey(std::uint32_t hive, std::string_view path) {
  if (openFault_ != 0) return openFault_;
  if (!KnownHive(hive)) return kRegInvalidParam;
  const std::string lower = LowerPath(path);
  // The hive itself exists even when no entry is stored for it.
  if (lower.empty()) return kRegOk;
  return keys_.count({hive, lower}) ? kRegOk : kRegNotFound;
}

long MemoryRegistry::CreateKey(std::uint32_t hive, std::string_view path) {
  if (!KnownHive(hive)) return kRegInvalidParam;
  long fault;
  // Tested after the hive, so a call with an unknown hive does not use up a fault.
  if (TakeWriteFault(&fault)) return fault;
  const auto parts = Parts(path);
  // Creates the missing ancestors too: "Soft\App" adds "soft", then "soft\app". Keys that exist
  // keep their values and spelling.
  for (size_t n = 1; n <= parts.size(); ++n) {
    const std::string display = Join(parts, n);
    keys_.try_emplace({hive, Lower(display)}, Key{display, {}});
  }
  return kRegOk;
}

long MemoryRegistry::QueryValue(std::uint32_t hive, std::string_view path, std::string_view name,
                                RegValue* out) {
  if (openFault_ != 0) return openFault_;
  if (!KnownHive(hive)) return kRegInvalidParam;
  std::optional<RegValue> v = Peek(hive, path, name);
  if (!v) return kRegNotFound;
  // A null out turns the call into a plain existence check.
  if (out) *out = *v;
  return kRegOk;
}

long MemoryRegistry::SetValue(std::uint32_t hive, std::string_view path, std::string_view name,
                              const RegValue& value) {
  if (!KnownHive(hive)) return kRegInvalidParam;
  long fault;
  if (TakeWriteFault(&fault)) return fault;
  const std::string lower = LowerPath(path);
  auto it = keys_.find({hive, lower});
  // Only the hive's own entry is made on demand; any other key must have been created first.
  if (it == keys_.end()) {
    if (!lower.empty()) return kRegNotFound;
    it = keys_.try_emplace({hive, ""}, Key{}).first;  // the hive's own values
  }
  auto [v, inserted] = it->second.values.try_emplace(Lower(name), Value{std::string(name), value});
  // Overwriting replaces the data but keeps the name as first written.
  if (!inserted) v->second.value = value;
  ++writes_;
  return kRegOk;
}

long MemoryRegistry::Flush(std::uint32_t hive, std::string_view path) {
  if (!KnownHive(hive)) return kRegInvalidParam;
  (void)path;
  if (depth_ == 0) ++flushes_;  // inside a batch the commit is the flush
  return kRegOk;
}

long MemoryRegistry::BeginBatch() {
  // Nested begins only raise the depth, so the snapshot stays that of the outermost one.
  if (depth_++ == 0) beforeBatch_ = keys_;
  return kRegOk;
}

long MemoryRegistry::CommitBatch() {
  if (depth_ == 0) return kRegInvalidParam;
  // After two begins the first commit just lowers the depth to 1; the second drops the snapshot
  // and counts the flush.
  if (--depth_ == 0) {
    beforeBatch_.reset();
    ++flushes_;
  }
  return kRegOk;
}

void MemoryRegistry::RollbackBatch() {
  if (depth_ == 0) return;
  // Ends all nesting levels at once, so a commit left over from an outer level then gets
  // kRegInvalidParam. The write and flush counters are not wound back.
  depth_ = 0;
  keys_ = std::move(*beforeBatch_);
  beforeBatch_.reset();
}

std::optional<RegValue> MemoryRegistry::Peek(std::uint32_t hive, std::string_view path,
                                             std::string_view name) const {
  auto k = keys_.find({hive, LowerPath(path)});
  if (k == keys_.end()) return std::nullopt;
  auto v = k->second.values.find(Lower(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.value;
}

std::string MemoryRegistry::KeyDisplayName(std::uint32_t hive, std::string_view path) const {
  auto k = keys_.find({hive, LowerPath(path)});
  return k == keys_.end() ? std::string() : k->second.display;
}

}  // namespace mg
