#pragma once
// Every persistent value of the program passes through these five helpers.
//
// ReadRegistryValue / SaveRegistryValue serve the program's configuration
// key and the Run key: any value read back as text ("Not Found" when there
// is none), one value written and flushed at once. Neither reports errors.
//
// ResolveRootKey / ReadKeyValue / WriteKeyValue treat a registry hive and
// an INI file alike: the root is a hive abbreviation ("HKLM", any letter
// case) or else the path of an INI file; for a file, the key path is the
// section and the value name the key. They answer a status: 0 success,
// kNoValidRoot (99) for an unusable root, otherwise a Windows-style error
// code (see platform/registry.h).
//
// Threading: UI thread, like the store and the profile they use.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/profile.h"
#include "platform/registry.h"

namespace mg {

// A value of "any type" as the callers hand it over: text, a whole number,
// a fractional number or a Boolean. Conversions between them follow the
// program's rules:
// - to text: numbers in decimal ("7", "-3", "12.5"), Booleans as "True" and
//   "False";
// - to a number: text must be a number as a whole (blanks around it, an
//   optional sign, digits with at most one point); fractions go to the
//   nearest whole number, halves to the even neighbour; Booleans are -1
//   (true) and 0;
// - to a Boolean: a number is true when not zero; text "True"/"False" in any
//   case, or numeric text.
// A value that cannot be converted, or does not fit the target width, is a
// conversion failure (see each function).
using StoreValue = std::variant<std::string, long long, double, bool>;

inline constexpr std::string_view kNotFound = "Not Found";
// ResolveRootKey's answers besides the hive handles.
inline constexpr std::uint32_t kRootInvalid = 0;
inline constexpr std::uint32_t kRootIniFile = 1;
// Status of ReadKeyValue / WriteKeyValue for a root that cannot be used.
inline constexpr long kNoValidRoot = 99;
// Status of WriteKeyValue when the INI file could not be written
// (ERROR_WRITE_FAULT).
inline constexpr long kIniWriteFault = 29;

// The value as text: REG_DWORD as an unsigned decimal with at least three
// digits ("005", "4294967295"), REG_BINARY as upper-case hex pairs ("0AFF"),
// any other type as its bytes without the terminating NUL. "Not Found" when
// the key or value is missing, the store fails, or the value is longer than
// 2048 bytes (the size of the buffer it is read into).
std::string ReadRegistryValue(RegistryBackend& registry, std::uint32_t root,
                              std::string_view path, std::string_view name);

// Creates the key (and missing keys above it), writes one value and flushes.
// REG_DWORD: the value as a 32-bit integer, four bytes, least significant
// first. Any other type: the value as text; REG_SZ with one NUL appended.
// Errors (a value that does not convert or fit, a store that refuses) are
// swallowed: nothing is written and the caller is not told.
void SaveRegistryValue(RegistryBackend& registry, std::uint32_t root, std::string_view path,
                       std::string_view name, std::uint32_t type, const StoreValue& value);

// "HKCU", "HKLM", "HKU", "HKDD", "HKCC", "HKCR" (any case) give their hive;
// any other name is an INI file: kRootIniFile, or with mustExist only when
// the path names an existing regular file (kRootInvalid otherwise).
std::uint32_t ResolveRootKey(Profile& profile, std::string_view name, bool mustExist);

// Reads one value by type letter (compared upper-cased):
// "S" text, "B" Boolean from two bytes, "D" signed 32-bit number from four
// bytes; any other letter reads nothing (status 0, *result = def).
// *result starts as def and keeps it on any failure. INI file: "S" reads at
// most 254 characters, the default's text when the section or key is
// missing; any other letter reads the key's leading number (0 when missing).
// Status: 0; kNoValidRoot for an INI file that does not exist; kRegNotFound
// for a missing key or value; kRegMoreData when a "B" or "D" value has more
// bytes than two or four; any other store status as it came.
long ReadKeyValue(RegistryBackend& registry, Profile& profile, std::string_view root,
                  std::string_view path, std::string_view name, std::string_view type,
                  const StoreValue& def, StoreValue* result);

// Writes one value by type letter: "S" text stored with its NUL (REG_SZ),
// "B" -1 or 0 as two bytes (REG_BINARY), "D" the value as a 16-bit signed
// number sign-extended to four bytes (REG_DWORD); any other letter writes
// nothing (status 0). The key path is created as needed. A value that does
// not convert or fit (e.g. 40000 for "D") writes nothing and answers
// kRegInvalidParam.
// INI file: only "S" is served (kNoValidRoot otherwise); the file and
// section are created as needed; kIniWriteFault when the file cannot be
// written or the text cannot be put in an INI line.
long WriteKeyValue(RegistryBackend& registry, Profile& profile, std::string_view root,
                   std::string_view path, std::string_view name, std::string_view type,
                   const StoreValue& value);

// The program's text of a value (see StoreValue).
std::string StoreValueText(const StoreValue& value);

}  // namespace mg
