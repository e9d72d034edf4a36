// Feeds arbitrary bytes to the INI reader as the contents of an INI file: every
// read must stay inside its buffer and terminate it, and a key just written
// must read back, whatever else the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_file.h"

namespace {

// In memory where there is a tmpfs: a disk file system may flush a file that is
// truncated and rewritten, which slows the runs down twentyfold.
const char* IniPath() {
  static std::string path = [] {
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    name += "/fuzz_ini_reader_XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) abort();
    close(fd);
    return name;
  }();
  return path.c_str();
}

void WriteInput(const uint8_t* data, size_t size) {
  FILE* file = fopen(IniPath(), "wb");
  if (file == nullptr) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

// A buffer of exactly size bytes, so that ASan sees any write past it.
void ReadText(const char* section, const char* key, uint32_t size) {
  std::vector<char> out(size);
  uint32_t length = IniReadString(section, key, "\"dflt\"  ", out.data(), size, IniPath());
  if (length >= size || strnlen(out.data(), size) != length) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  const char* sections[] = {"Auth", " aUTH ", ""};
  const char* keys[] = {"Password", "TTL", "", " ttl "};
  for (const char* section : sections) {
    for (const char* key : keys) {
      for (uint32_t bufferSize : {256u, 2u, 1u}) ReadText(section, key, bufferSize);
      IniReadInt(section, key, 77, IniPath());
    }
  }
  if (!IniWriteString("Auth", "TTL", "4711", IniPath())) __builtin_trap();
  if (!IniWriteString("Auth", "Password", "pw", IniPath())) __builtin_trap();
  if (IniReadInt("auth", "ttl", 0, IniPath()) != 4711) __builtin_trap();
  char password[8];
  IniReadString("Auth", "Password", "", password, sizeof password, IniPath());
  if (strcmp(password, "pw") != 0) __builtin_trap();
  unlink(IniPath());  // leaves nothing behind when the run ends
  return 0;
}
