#include "support/password_hash.h"

#include <sodium.h>


namespace mg {
namespace {

bool SodiumReady() {
  // sodium_init is idempotent and returns 1 once it has run before.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool IsHashedVerifier(std::string_view stored) {
  return stored.substr(0, kVerifierMarker.size()) == kVerifierMarker;
}

std::string MakePasswordVerifier(std::string_view password, PasswordCost cost) {
  if (!SodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  const bool cheap = cost == PasswordCost::kCheapest;
  const unsigned long long ops =
      cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t mem = cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  std::string verifier(out);
  sodium_memzero(out, sizeof out);
  return verifier;
}

bool PasswordMatches(std::string_view typed, std::string_view stored) {
  if (stored.empty()) return typed.empty();
  if (IsHashedVerifier(stored)) {
    if (!SodiumReady()) return false;
    // The library wants a NUL-terminated verifier.
    const std::string verifier(stored);
    return crypto_pwhash_str_verify(verifier.c_str(), typed.data(), typed.size()) == 0;
  }
  // An older store holds the password itself.
  if (typed.size() != stored.size()) return false;
  if (!SodiumReady()) return typed == stored;
  return sodium_memcmp(typed.data(), stored.data(), typed.size()) == 0;
}

void WipeSecret(std::string& secret) {
  if (secret.capacity() > 0) {
    // The whole buffer, not only the current length: a shorter text may
    // sit where a longer one was typed.
    secret.resize(secret.capacity());
    if (SodiumReady()) {
      sodium_memzero(secret.data(), secret.size());
    } else {
      volatile char* p = secret.data();
      for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    }
  }
  secret.clear();
}

}  // namespace mg
