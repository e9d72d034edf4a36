#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <vector>

#include "knock_crypto.h"
#include "lazy_opened.h"

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// bcrypt.dll is no KnownDLL: imported by name it would be looked for in the
// program's folder first, before WinMain could narrow the search, and a copy
// planted there would run as administrator. So it is loaded here, from the
// system directory only, and its functions are looked up by name.
struct Cng {
  decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider;
  decltype(&BCryptCloseAlgorithmProvider) closeAlgorithmProvider;
  decltype(&BCryptGetProperty) getProperty;
  decltype(&BCryptDeriveKeyPBKDF2) deriveKeyPbkdf2;
  decltype(&BCryptCreateHash) createHash;
  decltype(&BCryptHashData) hashData;
  decltype(&BCryptFinishHash) finishHash;
  decltype(&BCryptDestroyHash) destroyHash;
  decltype(&BCryptGenRandom) genRandom;
};

template <typename Function>
bool Find(HMODULE library, const char* name, Function* function) {
  FARPROC found = GetProcAddress(library, name);
  // Through void (*)(), the one function type the compiler lets any other
  // become without a warning.
  *function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return found != nullptr;
}

bool LoadCng(Cng* cng) {
  HMODULE library = LoadLibraryExA("bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return false;
  if (Find(library, "BCryptOpenAlgorithmProvider", &cng->openAlgorithmProvider) &&
      Find(library, "BCryptCloseAlgorithmProvider", &cng->closeAlgorithmProvider) &&
      Find(library, "BCryptGetProperty", &cng->getProperty) &&
      Find(library, "BCryptDeriveKeyPBKDF2", &cng->deriveKeyPbkdf2) &&
      Find(library, "BCryptCreateHash", &cng->createHash) &&
      Find(library, "BCryptHashData", &cng->hashData) &&
      Find(library, "BCryptFinishHash", &cng->finishHash) &&
      Find(library, "BCryptDestroyHash", &cng->destroyHash) &&
      Find(library, "BCryptGenRandom", &cng->genRandom))
    return true;
  FreeLibrary(library);
  return false;
}

LazyOpened<Cng> cngLibrary(LoadCng);

// An HMAC-SHA256 provider with the size of its hash objects. Opening one is
// slow, so it is opened once and kept for the life of the process; CNG
// handles may be used from any thread.
struct HmacProvider {
  const Cng* cng;
  BCRYPT_ALG_HANDLE handle;
  ULONG hashObjectSize;
};

bool OpenHmacProvider(HmacProvider* provider) {
  const Cng* cng = cngLibrary.Get();
  if (cng == nullptr) return false;
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!Succeeded(cng->openAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr,
                                            BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return false;
  ULONG size = 0, written = 0;
  if (!Succeeded(cng->getProperty(handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size),
                                  sizeof size, &written, 0))) {
    cng->closeAlgorithmProvider(handle, 0);
    return false;
  }
  *provider = HmacProvider{cng, handle, size};
  return true;
}

LazyOpened<HmacProvider> hmacSha256(OpenHmacProvider);

}  // namespace

bool DeriveKnockKey(const char* password, size_t passwordLength, const char* salt,
                    uint8_t (&key)[kKnockKeyBytes]) {
  const HmacProvider* prf = hmacSha256.Get();
  if (prf == nullptr || password == nullptr || salt == nullptr || passwordLength > ULONG_MAX)
    return false;
  PUCHAR passwordBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(password));
  PUCHAR saltBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(salt));
  return Succeeded(prf->cng->deriveKeyPbkdf2(
      prf->handle, passwordBytes, static_cast<ULONG>(passwordLength), saltBytes,
      static_cast<ULONG>(strlen(salt)), kKnockKeyIterations, key, kKnockKeyBytes, 0));
}

bool ComputeKnockMac(const uint8_t (&key)[kKnockKeyBytes], const char* data, size_t length,
                     uint8_t (&mac)[kKnockMacBytes]) {
  const HmacProvider* hmac = hmacSha256.Get();
  if (hmac == nullptr || (data == nullptr && length > 0) || length > ULONG_MAX) return false;
  const Cng& cng = *hmac->cng;
  // Each thread keeps the memory of its hash object, so that a flood of
  // signed knocks allocates nothing per datagram.
  thread_local std::vector<UCHAR> hashObject;
  hashObject.resize(hmac->hashObjectSize);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Succeeded(cng.createHash(hmac->handle, &hash, hashObject.data(),
                                static_cast<ULONG>(hashObject.size()), const_cast<PUCHAR>(key),
                                kKnockKeyBytes, 0)))
    return false;
  bool done = Succeeded(cng.hashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)),
                                     static_cast<ULONG>(length), 0)) &&
              Succeeded(cng.finishHash(hash, mac, kKnockMacBytes, 0));
  cng.destroyHash(hash);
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
  if (size == 0) return true;
  const Cng* cng = cngLibrary.Get();
  return cng != nullptr && Succeeded(cng->genRandom(nullptr, bytes, static_cast<ULONG>(size),
                                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void WipeSecret(void* secret, size_t size) { SecureZeroMemory(secret, size); }
