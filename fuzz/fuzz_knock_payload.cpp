// Feeds arbitrary datagrams to the payload decoder with the worker's buffer
// and a few smaller ones, so that ASan sees every read and write.
#include <cstdint>
#include <cstring>
#include <vector>

#include "knock_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the received bytes, in a buffer of their own size, so a read past
  // them is caught.
  std::vector<char> source(data, data + size);
  const char* bytes = size ? source.data() : nullptr;
  int32_t length = static_cast<int32_t>(size);
  for (int32_t targetSize : {512, 64, 1}) {
    std::vector<char> target(static_cast<size_t>(targetSize));
    if (DecodeKnockPayload(bytes, length, target.data(), targetSize)) {
      size_t textLength = strnlen(target.data(), target.size());
      if (textLength >= target.size()) __builtin_trap();  // must be terminated
      IsOpenPassword(target.data());
      IsClosePassword(target.data());
    }
  }
  return 0;
}
