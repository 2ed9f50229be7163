#pragma once
// The password verifier of the tray lock: what the store keeps instead of
// the password. A verifier made here is an Argon2id string
// ("$argon2id$v=19$m=...,t=...,p=1$<salt>$<hash>") that carries its own
// parameters and random salt, so a stored one verifies with whatever
// limits it was made with. A stored value without the "$argon2id$" marker
// is an older plain-text password: it is compared with the typed text as it
// is, and the next definition replaces it with a verifier.
//
// Typed passwords are never logged; callers wipe their copies with
// WipeSecret once they are done.

#include <string>
#include <string_view>

namespace mg {

inline constexpr std::string_view kVerifierMarker = "$argon2id$";

// What a fresh verifier costs to make (and every guess to check).
enum class PasswordCost {
  // 64 MiB and two passes: well under a second for a dialog, yet costly for
  // anyone guessing from a copy of the store.
  kInteractive,
  // The smallest limits the function allows, for tests that define
  // passwords in microseconds. Verifiers made so still verify later under
  // any cost (their limits travel with them).
  kCheapest,
};

// A fresh verifier for password; empty when hashing failed (out of memory).
std::string MakePasswordVerifier(std::string_view password,
                                 PasswordCost cost = PasswordCost::kInteractive);

// Whether typed matches the stored value:
//   stored empty (no password defined)  only an empty typed text matches
//   stored starts with the marker       Argon2id verification
//   anything else (plain text)          exact, case-sensitive comparison
bool PasswordMatches(std::string_view typed, std::string_view stored);

// true when stored is a verifier made by MakePasswordVerifier.
bool IsHashedVerifier(std::string_view stored);

// Overwrites the string's whole buffer with zeros, then empties it.
void WipeSecret(std::string& secret);

}  // namespace mg
