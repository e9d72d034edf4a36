// The cryptography of signed knocks, from the platform's own library (CNG on
// Windows, libcrypto elsewhere): the key derivation, the MAC, a comparison
// that takes the same time whatever the bytes, and random bytes.
#ifndef DADERI_SIGNED_KNOCK_KNOCK_CRYPTO_H
#define DADERI_SIGNED_KNOCK_KNOCK_CRYPTO_H

#include <cstddef>
#include <cstdint>

constexpr size_t kKnockKeyBytes = 32;  // a derived key
constexpr size_t kKnockMacBytes = 32;  // an HMAC-SHA256 value
constexpr uint32_t kKnockKeyIterations = 100000;

// PBKDF2-HMAC-SHA256 of the password (passwordLength bytes) with the salt
// text, kKnockKeyIterations rounds, into key; false when the library fails.
bool DeriveKnockKey(const char* password, size_t passwordLength, const char* salt,
                    uint8_t (&key)[kKnockKeyBytes]);
// HMAC-SHA256 under key of length bytes of data into mac; false on failure.
bool ComputeKnockMac(const uint8_t (&key)[kKnockKeyBytes], const char* data, size_t length,
                     uint8_t (&mac)[kKnockMacBytes]);
// True when the two MACs are equal; takes the same time wherever they differ.
bool KnockMacsEqual(const uint8_t (&a)[kKnockMacBytes], const uint8_t (&b)[kKnockMacBytes]);
// Fills bytes with size bytes from the system's random source; false on failure.
bool FillRandomBytes(uint8_t* bytes, size_t size);
// Overwrites a secret with zeros in a way the compiler cannot leave out.
void WipeSecret(void* secret, size_t size);

#endif
