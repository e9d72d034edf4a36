/*
 * Implements the knock cryptography with OpenSSL: PBKDF2-HMAC-SHA256 key derivation, HMAC-SHA256
 * tags, a comparison of tags, random bytes and the wiping of secrets.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>
#include <climits>

#include "knock_crypto.h"

bool DeriveKnockKey(const char* password, size_t passwordLength, const char* salt,
                    uint8_t (&key)[kKnockKeyBytes]) {
  // Lengths go to OpenSSL as int, so a password over INT_MAX bytes is refused rather than
  // truncated.
  if (password == nullptr || salt == nullptr || passwordLength > INT_MAX) return false;
  return PKCS5_PBKDF2_HMAC(password, static_cast<int>(passwordLength),
                           reinterpret_cast<const unsigned char*>(salt),
                           static_cast<int>(strlen(salt)), static_cast<int>(kKnockKeyIterations),
                           EVP_sha256(), static_cast<int>(kKnockKeyBytes), key) == 1;
}

bool ComputeKnockMac(const uint8_t (&key)[kKnockKeyBytes], const char* data, size_t length,
                     uint8_t (&mac)[kKnockMacBytes]) {
  // A null buffer is accepted only for an empty message.
  if (data == nullptr && length > 0) return false;
  unsigned int macLength = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  return HMAC(EVP_sha256(), key, static_cast<int>(kKnockKeyBytes), bytes, length, mac,
              &macLength) != nullptr &&
         macLength == kKnockMacBytes;
}

bool KnockMacsEqual(const uint8_t (&a)[kKnockMacBytes], const uint8_t (&b)[kKnockMacBytes]) {
  // CRYPTO_memcmp takes the same time wherever the tags differ, so timing does not tell how many
  // leading bytes matched.
  return CRYPTO_memcmp(a, b, kKnockMacBytes) == 0;
}

bool FillRandomBytes(uint8_t* bytes, size_t size) {
  if (size > INT_MAX) return false;
  // A request for zero bytes succeeds without calling RAND_bytes.
  return size == 0 || RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

void WipeSecret(void* secret, size_t size) { OPENSSL_cleanse(secret, size); }
