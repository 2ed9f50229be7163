/*
 * Converts setting values between the StoreValue variant and the bytes of a registry value, and
 * moves them to and from the registry or an INI file. The plain read and save work on a hive
 * handle the caller supplies. The typed pair first resolves its root name, which picks the INI
 * branch or the hive branch, and then lets the type letter pick the conversion. Both directions
 * share the little-endian helpers, so the byte order is settled in one place. No state is kept
 * between calls.
 */
#include "settings/registry_store.h"

#include <cmath>
#include <cstdio>

#include "support/text_number.h"

namespace mg {
namespace {

// The largest value read back through the 2048-character buffer.
constexpr std::size_t kReadBufferBytes = 2048;

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Text that is a number as a whole: optional sign, digits, at most one point.
bool IsNumericText(std::string_view s) {
  // Blanks are dropped before the sign only, so " -5 " passes and "- 5" does not. "5." and ".5"
  // pass, "1e5" does not.
  s = TrimBlanks(s);
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Refuses text without a digit, such as "", "-" or ".".
  return digit;
}

// On false, *out is left unset, so callers must test the result before they use the number.
bool ToWhole(const StoreValue& value, long long* out) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    if (!IsNumericText(*s)) return false;
    const double d = TextToNumber(TrimBlanks(*s));
    // The bound lies below 2^63 (about 9.22e18), so the rounded result fits a long long.
    if (std::fabs(d) >= 9.0e18) return false;
    *out = RoundHalfEven(d);
    return true;
  }
  if (const auto* n = std::get_if<long long>(&value)) {
    *out = *n;
    return true;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    // NaN compares false with any bound, so it needs the separate finite test.
    if (!std::isfinite(*d) || std::fabs(*d) >= 9.0e18) return false;
    *out = RoundHalfEven(*d);
    return true;
  }
  *out = std::get<bool>(value) ? -1 : 0;
  return true;
}

bool ToBool(const StoreValue& value, bool* out) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    const std::string u = Upper(TrimBlanks(*s));
    if (u == "TRUE" || u == "FALSE") {
      *out = u == "TRUE";
      return true;
    }
    // Reached only when the text is neither of the two words; "0.0" gives false and "-2" gives
    // true.
    if (!IsNumericText(*s)) return false;
    *out = TextToNumber(TrimBlanks(*s)) != 0;
    return true;
  }
  if (const auto* n = std::get_if<long long>(&value)) {
    *out = *n != 0;
    return true;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    *out = *d != 0;
    return true;
  }
  *out = std::get<bool>(value);
  return true;
}

std::string LittleEndian(std::uint32_t v, int bytes) {
  std::string out;
  // Takes the lowest byte first: 0x0102 in two bytes becomes 02 01. Bits above the requested width
  // are dropped.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::uint32_t FromLittleEndian(std::string_view data) {
  std::uint32_t v = 0;
  // Short data counts as having zero upper bytes, and bytes after the fourth are ignored, which
  // keeps the shift below 32. Without the unsigned char cast, a byte from 0x80 up could
  // sign-extend into the higher bytes.
  for (std::size_t i = 0; i < data.size() && i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return v;
}

// A text value's bytes without the terminating NUL. Data written without
// one (by another writer) is taken whole rather than losing its last byte.
std::string WithoutNul(std::string_view data) {
  // Removes one NUL at most; earlier ones stay in the text.
  if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  return std::string(data);
}

}  // namespace

std::string StoreValueText(const StoreValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* n = std::get_if<long long>(&value)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value)) {
    char buf[40];
    // Fifteen significant digits hide binary rounding noise, so 0.1 prints as "0.1".
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return std::get<bool>(value) ? "True" : "False";
}

std::string ReadRegistryValue(RegistryBackend& registry, std::uint32_t root,
                              std::string_view path, std::string_view name) {
  if (registry.OpenKey(root, path) != kRegOk) return std::string(kNotFound);
  RegValue v;
  if (registry.QueryValue(root, path, name, &v) != kRegOk) return std::string(kNotFound);
  if (v.data.size() > kReadBufferBytes) return std::string(kNotFound);
  if (v.type == kRegDword) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03u", static_cast<unsigned>(FromLittleEndian(v.data)));
    return buf;
  }
  if (v.type == kRegBinary) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned here, or the shift could give a negative index into kHex.
    for (unsigned char b : v.data) {
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
    return out;
  }
  return WithoutNul(v.data);
}

void SaveRegistryValue(RegistryBackend& registry, std::uint32_t root, std::string_view path,
                       std::string_view name, std::uint32_t type, const StoreValue& value) {
  RegValue v;
  v.type = type;
  if (type == kRegDword) {
    long long n;
    // A DWORD is unsigned on the store's side: both the signed and the
    // unsigned 32-bit ranges are accepted, their bit pattern stored.
    if (!ToWhole(value, &n) || n < -2147483648LL || n > 4294967295LL) return;
    // The cast wraps modulo 2^32, so -1 and 4294967295 both store FF FF FF FF.
    v.data = LittleEndian(static_cast<std::uint32_t>(n), 4);
  } else {
    v.data = StoreValueText(value);
    if (type == kRegSz) v.data.push_back('\0');
  }
  if (registry.CreateKey(root, path) != kRegOk) return;
  if (registry.SetValue(root, path, name, v) != kRegOk) return;
  registry.Flush(root, path);
}

std::uint32_t ResolveRootKey(Profile& profile, std::string_view name, bool mustExist) {
  const std::string u = Upper(name);
  if (u == "HKCU") return kHkeyCurrentUser;
  if (u == "HKLM") return kHkeyLocalMachine;
  if (u == "HKU") return kHkeyUsers;
  if (u == "HKDD") return kHkeyDynData;
  if (u == "HKCC") return kHkeyCurrentConfig;
  if (u == "HKCR") return kHkeyClassesRoot;
  if (!mustExist) return kRootIniFile;
  return profile.FileExists(name) ? kRootIniFile : kRootInvalid;
}

long ReadKeyValue(RegistryBackend& registry, Profile& profile, std::string_view root,
                  std::string_view path, std::string_view name, std::string_view type,
                  const StoreValue& def, StoreValue* result) {
  // Working on a copy lets result point at def itself: def is still intact when the INI branch
  // reads it, and *result is written only in finish.
  StoreValue out = def;
  const auto finish = [&](long status) {
    if (result) *result = std::move(out);
    return status;
  };
  const std::uint32_t h = ResolveRootKey(profile, root, true);
  if (h == kRootInvalid) return finish(kNoValidRoot);
  const std::string letter = Upper(type);

  if (h == kRootIniFile) {
    if (letter == "S")
      out = profile.GetString(root, path, name, StoreValueText(def), 254);
    else
      out = static_cast<long long>(profile.GetInt(root, path, name, 0));
    return finish(kRegOk);
  }

  if (const long st = registry.OpenKey(h, path); st != kRegOk) return finish(st);
  // The key is opened before the letter is looked at, so an unknown letter still reports a missing
  // key.
  if (letter != "S" && letter != "B" && letter != "D") return finish(kRegOk);
  RegValue v;
  if (const long st = registry.QueryValue(h, path, name, &v); st != kRegOk) return finish(st);
  if (letter == "S") {
    // Empty data keeps the default, while a lone NUL is a stored empty text and replaces it.
    if (!v.data.empty()) out = WithoutNul(v.data);
  } else if (letter == "B") {
    if (v.data.size() > 2) return finish(kRegMoreData);
    // Any set bit means true, so a single byte 01 reads as true just like FF FF; empty data reads
    // as false.
    out = FromLittleEndian(v.data) != 0;
  } else {
    if (v.data.size() > 4) return finish(kRegMoreData);
    // The signed cast turns FF FF FF FF into -1, where ReadRegistryValue would show the same bytes
    // as "4294967295".
    out = static_cast<long long>(static_cast<std::int32_t>(FromLittleEndian(v.data)));
  }
  return finish(kRegOk);
}

long WriteKeyValue(RegistryBackend& registry, Profile& profile, std::string_view root,
                   std::string_view path, std::string_view name, std::string_view type,
                   const StoreValue& value) {
  // With mustExist false, a file that is not there yet is accepted as a root, so a first write can
  // create it.
  const std::uint32_t h = ResolveRootKey(profile, root, false);
  if (h == kRootInvalid) return kNoValidRoot;
  const std::string letter = Upper(type);

  if (h == kRootIniFile) {
    if (letter != "S") return kNoValidRoot;
    return profile.WriteString(root, path, name, StoreValueText(value)) ? kRegOk : kIniWriteFault;
  }

  // Converted before the key is touched: a value that does not fit changes
  // nothing and is reported, not stored half-way.
  RegValue v;
  if (letter == "S") {
    v = {kRegSz, StoreValueText(value) + '\0'};
  } else if (letter == "B") {
    bool b;
    if (!ToBool(value, &b)) return kRegInvalidParam;
    v = {kRegBinary, LittleEndian(b ? 0xFFFFu : 0u, 2)};
  } else if (letter == "D") {
    long long n;
    // The range is tested after rounding: 32767.4 is stored as 32767, but 32767.5 rounds to 32768
    // and is refused.
    if (!ToWhole(value, &n) || n < -32768 || n > 32767) return kRegInvalidParam;
    // Widening through int32_t repeats the sign bit: -2 is stored as FE FF FF FF.
    v = {kRegDword, LittleEndian(static_cast<std::uint32_t>(static_cast<std::int32_t>(n)), 4)};
  }
  if (const long st = registry.CreateKey(h, path); st != kRegOk) return st;
  // An unknown letter gets this far, so its key path has been created although no value is set.
  if (letter != "S" && letter != "B" && letter != "D") return kRegOk;
  return registry.SetValue(h, path, name, v);
}

}  // namespace mg
