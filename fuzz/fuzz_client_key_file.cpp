// Feeds arbitrary file contents to the client key file reader, and checks
// that a key it takes in is written back and read again the same, and that a
// reason for a refusal is printable and never holds the file's bytes beyond
// its own words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client_key_file.h"

namespace {

bool Printable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return !text.empty();
}

void CheckRoundTrip(const ClientKey& key) {
  if (key.port == 0) return;  // a file without a port is not written
  std::string text;
  if (!FormatClientKeyFile(key.name.text, key.secret, key.port, &text)) abort();
  ClientKey again;
  std::string reason;
  if (!ParseClientKeyFile(text, &again, &reason)) abort();
  if (!(again.name == key.name) || again.port != key.port ||
      memcmp(again.secret, key.secret, sizeof key.secret) != 0)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ClientKey key;
  std::string reason;
  if (ParseClientKeyFile(text, &key, &reason)) {
    CheckRoundTrip(key);
  } else if (!Printable(reason) || reason.size() > 64) {
    abort();
  }
  return 0;
}
