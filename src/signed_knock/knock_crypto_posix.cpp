#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

#include "knock_crypto.h"

namespace {

// A new HMAC-SHA256 context, or nullptr when the library cannot make one.
EVP_MAC_CTX* NewHmacSha256() {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) return nullptr;
  EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
  EVP_MAC_free(mac);  // the context keeps its own reference
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  if (context != nullptr && EVP_MAC_CTX_set_params(context, params) != 1) {
    EVP_MAC_CTX_free(context);
    context = nullptr;
  }
  return context;
}

// One HMAC-SHA256 context per thread, made on its first MAC and reused for
// every later one: a flood of signed knocks then costs no allocation and no
// lookup of the algorithm per datagram, only the MAC itself. A context that
// could not be made is tried again at the next MAC, so a passing failure of
// the library does not fail the thread's signed knocks for ever.
class ThreadMac {
 public:
  ThreadMac() = default;
  ~ThreadMac() { EVP_MAC_CTX_free(context_); }
  ThreadMac(const ThreadMac&) = delete;
  ThreadMac& operator=(const ThreadMac&) = delete;

  bool Compute(const uint8_t (&key)[kKnockKeyBytes], const unsigned char* data, size_t length,
               uint8_t (&mac)[kKnockMacBytes]) {
    if (context_ == nullptr) context_ = NewHmacSha256();
    size_t macLength = 0;
    return context_ != nullptr && EVP_MAC_init(context_, key, kKnockKeyBytes, nullptr) == 1 &&
           EVP_MAC_update(context_, data, length) == 1 &&
           EVP_MAC_final(context_, mac, &macLength, kKnockMacBytes) == 1 &&
           macLength == kKnockMacBytes;
  }

 private:
  EVP_MAC_CTX* context_ = nullptr;
};

}  // namespace

bool DeriveKnockKey(const char* password, size_t passwordLength, const char* salt,
                    uint8_t (&key)[kKnockKeyBytes]) {
  if (password == nullptr || salt == nullptr || passwordLength > INT_MAX) return false;
  return PKCS5_PBKDF2_HMAC(password, static_cast<int>(passwordLength),
                           reinterpret_cast<const unsigned char*>(salt),
                           static_cast<int>(strlen(salt)), static_cast<int>(kKnockKeyIterations),
                           EVP_sha256(), static_cast<int>(kKnockKeyBytes), key) == 1;
}

bool ComputeKnockMac(const uint8_t (&key)[kKnockKeyBytes], const char* data, size_t length,
                     uint8_t (&mac)[kKnockMacBytes]) {
  if (data == nullptr && length > 0) return false;
  thread_local ThreadMac threadMac;
  return threadMac.Compute(key, reinterpret_cast<const unsigned char*>(data), length, mac);
}

bool KnockMacsEqual(const uint8_t (&a)[kKnockMacBytes], const uint8_t (&b)[kKnockMacBytes]) {
  return CRYPTO_memcmp(a, b, kKnockMacBytes) == 0;
}

bool FillRandomBytes(uint8_t* bytes, size_t size) {
  if (size > INT_MAX) return false;
  return size == 0 || RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

void WipeSecret(void* secret, size_t size) { OPENSSL_cleanse(secret, size); }
