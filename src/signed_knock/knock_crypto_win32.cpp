#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <vector>

#include "knock_crypto.h"

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// Opening a provider is slow, so each is opened once, on first use, and kept
// for the life of the process; CNG handles may be used from any thread.
BCRYPT_ALG_HANDLE HmacSha256() {
  static BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG)))
      opened = nullptr;
    return opened;
  }();
  return handle;
}

// The size of an HMAC-SHA256 hash object; 0 when CNG does not tell.
ULONG HashObjectSize() {
  static ULONG size = [] {
    ULONG value = 0, written = 0;
    BCRYPT_ALG_HANDLE algorithm = HmacSha256();
    if (algorithm == nullptr ||
        !Succeeded(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(&value), sizeof value, &written, 0)))
      value = 0;
    return value;
  }();
  return size;
}

}  // namespace

bool DeriveKnockKey(const char* password, size_t passwordLength, const char* salt,
                    uint8_t (&key)[kKnockKeyBytes]) {
  BCRYPT_ALG_HANDLE prf = HmacSha256();
  if (prf == nullptr || password == nullptr || salt == nullptr || passwordLength > ULONG_MAX)
    return false;
  PUCHAR passwordBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(password));
  PUCHAR saltBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(salt));
  return Succeeded(BCryptDeriveKeyPBKDF2(prf, passwordBytes, static_cast<ULONG>(passwordLength),
                                         saltBytes, static_cast<ULONG>(strlen(salt)),
                                         kKnockKeyIterations, key, kKnockKeyBytes, 0));
}

bool ComputeKnockMac(const uint8_t (&key)[kKnockKeyBytes], const char* data, size_t length,
                     uint8_t (&mac)[kKnockMacBytes]) {
  BCRYPT_ALG_HANDLE algorithm = HmacSha256();
  if (algorithm == nullptr || (data == nullptr && length > 0) || length > ULONG_MAX) return false;
  // Each thread keeps the memory of its hash object, so that a flood of
  // signed knocks allocates nothing per datagram.
  thread_local std::vector<UCHAR> hashObject(HashObjectSize());
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Succeeded(BCryptCreateHash(algorithm, &hash, hashObject.data(),
                                  static_cast<ULONG>(hashObject.size()), const_cast<PUCHAR>(key),
                                  kKnockKeyBytes, 0)))
    return false;
  bool done =
      Succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)),
                               static_cast<ULONG>(length), 0)) &&
      Succeeded(BCryptFinishHash(hash, mac, kKnockMacBytes, 0));
  BCryptDestroyHash(hash);
  return done;
}

// CNG has no comparison of its own; this one looks at every byte whatever it
// finds, so its time tells nothing about where two MACs differ.
bool KnockMacsEqual(const uint8_t (&a)[kKnockMacBytes], const uint8_t (&b)[kKnockMacBytes]) {
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < kKnockMacBytes; ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

bool FillRandomBytes(uint8_t* bytes, size_t size) {
  if (size > ULONG_MAX) return false;
  return size == 0 || Succeeded(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void WipeSecret(void* secret, size_t size) { SecureZeroMemory(secret, size); }
