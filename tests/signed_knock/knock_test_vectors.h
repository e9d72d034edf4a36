// Hex helpers and the reference keys of the signed-knock tests. The keys were
// computed apart from this code, with Python's hashlib.pbkdf2_hmac: those of
// "correct horse battery staple" with the open salt and of
// "Tr0ub4dor&3 close phrase" with the close salt.
#ifndef DADERI_TESTS_SIGNED_KNOCK_KNOCK_TEST_VECTORS_H
#define DADERI_TESTS_SIGNED_KNOCK_KNOCK_TEST_VECTORS_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kOpenKeyHex[] = "5e2e270ef3f5ac764b606f44b94a40a40e83383f5f982b42cc9316eee42f3c2c";
constexpr char kCloseKeyHex[] = "9b4d53e824ff3f36cb67f6782cb937a6e566e49de4fe0f64b9008a7a09a49e92";

// Lowercase hex of the bytes.
inline std::string ToHex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// count bytes from 2 * count hex digits.
inline void FromHex(const char* hex, uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

#endif
