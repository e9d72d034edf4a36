// The programs run as administrator from a folder others may have written
// to, and the DLLs they import are loaded before their first line runs, so
// before any narrowing of the search: each one must be a DLL that Windows
// never looks for in the program's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "test_support.h"

namespace {

// The KnownDLLs of Windows 10 (HKLM\SYSTEM\CurrentControlSet\Control\Session
// Manager\KnownDLLs), mapped from the system directory by the session
// manager at boot and taken from there by every later load of the name, and
// ntdll, which the kernel maps into every process before anything runs.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",
    "difxapi.dll",  "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
    "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",
    "user32.dll",   "wldap32.dll",  "ws2_32.dll"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsApiSet(const std::string& dll) { return dll.rfind("api-ms-win-", 0) == 0; }

// comctl32 is no KnownDLL. A program whose manifest depends on the common
// controls 6 assembly (Microsoft's public key token) has its import of
// comctl32 resolved through its activation context before any folder is
// searched: a shared assembly is looked for in the WinSxS store, writable by
// TrustedInstaller only, and a private copy in the program's folder is probed
// only when the store has none, which no Windows since XP lacks; a .local
// redirection is ignored for a program with a manifest. Without that
// dependency the name would be searched for like any other, the program's
// folder first, so the dependency itself is what makes the import safe.
bool ManifestNamesCommonControls6(const std::string& image) {
  size_t name = image.find("name=\"Microsoft.Windows.Common-Controls\"");
  if (name == std::string::npos) return false;
  size_t start = image.rfind("<assemblyIdentity", name);
  size_t end = image.find("/>", name);
  if (start == std::string::npos || end == std::string::npos) return false;
  std::string identity = image.substr(start, end - start);
  return identity.find("version=\"6.0.0.0\"") != std::string::npos &&
         identity.find("publicKeyToken=\"6595b64144ccf1df\"") != std::string::npos;
}

// The names of the DLLs a PE file imports, its delay-loaded ones too, read
// from the file's bytes as the loader reads them.
class ImportReader {
 public:
  explicit ImportReader(const std::string& image) : image_(image) {}

  bool Read(std::vector<std::string>* dlls) {
    uint32_t pe = 0, directories = 0, count = 0;
    if (image_.compare(0, 2, "MZ") != 0 || !U32(0x3c, &pe) || uint64_t{pe} + 4 > image_.size() ||
        image_.compare(pe, 4, "PE\0\0", 4) != 0)
      return Fail("no PE signature");
    if (!OptionalHeader(pe, &directories, &count)) return false;
    return Descriptors(directories, count, kImportDirectory, 20, 12, dlls) &&
           Descriptors(directories, count, kDelayImportDirectory, 32, 4, dlls);
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr uint32_t kImportDirectory = 1;
  static constexpr uint32_t kDelayImportDirectory = 13;

  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }
  bool U16(uint64_t offset, uint32_t* value) const {
    if (offset + 2 > image_.size()) return false;
    *value = static_cast<uint8_t>(image_[offset]) |
             static_cast<uint32_t>(static_cast<uint8_t>(image_[offset + 1])) << 8;
    return true;
  }
  bool U32(uint64_t offset, uint32_t* value) const {
    uint32_t low = 0, high = 0;
    if (!U16(offset, &low) || !U16(offset + 2, &high)) return false;
    *value = low | high << 16;
    return true;
  }

  // Finds the data directories and the section table from the COFF header.
  bool OptionalHeader(uint32_t pe, uint32_t* directories, uint32_t* count) {
    uint32_t optionalSize = 0, magic = 0;
    uint64_t optional = uint64_t{pe} + 24;
    if (!U16(pe + 6, &sections_) || !U16(pe + 20, &optionalSize) || !U16(optional, &magic))
      return Fail("truncated COFF header");
    if (magic != 0x10b && magic != 0x20b) return Fail("unknown optional header");
    uint32_t at = magic == 0x20b ? 112 : 96;  // PE32+ : PE32
    if (!U32(optional + at - 4, count)) return Fail("truncated optional header");
    *directories = static_cast<uint32_t>(optional + at);
    sectionTable_ = optional + optionalSize;
    return true;
  }

  // The file offset of an RVA, through the section that holds it.
  bool Offset(uint32_t rva, uint64_t* offset) const {
    for (uint32_t i = 0; i < sections_; ++i) {
      uint64_t header = sectionTable_ + 40ull * i;
      uint32_t virtualSize = 0, address = 0, rawSize = 0, raw = 0;
      if (!U32(header + 8, &virtualSize) || !U32(header + 12, &address) ||
          !U32(header + 16, &rawSize) || !U32(header + 20, &raw))
        return false;
      if (rva >= address && rva - address < rawSize) {
        *offset = uint64_t{raw} + (rva - address);
        return true;
      }
    }
    return false;
  }

  bool Name(uint32_t rva, std::string* name) const {
    uint64_t offset = 0;
    if (!Offset(rva, &offset)) return false;
    size_t end = image_.find('\0', offset);
    if (end == std::string::npos) return false;
    *name = image_.substr(offset, end - offset);
    return true;
  }

  // Walks the descriptors of one directory (entries of entrySize bytes with
  // the RVA of the DLL's name at nameAt) up to the all-zero one.
  bool Descriptors(uint32_t directories, uint32_t count, uint32_t index, uint32_t entrySize,
                   uint32_t nameAt, std::vector<std::string>* dlls) {
    uint32_t rva = 0;
    if (index >= count || !U32(directories + 8ull * index, &rva) || rva == 0) return true;
    uint64_t entry = 0;
    if (!Offset(rva, &entry)) return Fail("import directory outside every section");
    for (;; entry += entrySize) {
      uint32_t nameRva = 0;
      if (!U32(entry + nameAt, &nameRva)) return Fail("truncated import directory");
      if (nameRva == 0) return true;
      std::string name;
      if (!Name(nameRva, &name)) return Fail("import name outside every section");
      dlls->push_back(Lower(name));
    }
  }

  const std::string& image_;
  uint32_t sections_ = 0;
  uint64_t sectionTable_ = 0;
  std::string error_;
};

struct ProgramCase {
  const char* name;
  const char* path;
};

class ImportTable : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ImportTable, NamesOnlyDllsTakenFromTheSystemDirectory) {
  std::string image = ReadFileBytes(WinePath(GetParam().path));
  ASSERT_FALSE(image.empty()) << GetParam().path;
  std::vector<std::string> dlls;
  ImportReader reader(image);
  ASSERT_TRUE(reader.Read(&dlls)) << reader.error();
  ASSERT_NE(dlls.end(), std::find(dlls.begin(), dlls.end(), "kernel32.dll"))
      << "the import table was not read";
  for (const std::string& dll : dlls) {
    if (dll == "comctl32.dll") {
      EXPECT_TRUE(ManifestNamesCommonControls6(image))
          << "comctl32 is imported without the common controls 6 manifest dependency";
    } else {
      EXPECT_TRUE(kKnownDlls.count(dll) == 1 || IsApiSet(dll))
          << dll << " can be taken from the program's folder";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ImportTable,
                         ::testing::Values(ProgramCase{"Devededaza", DEVEDEDAZA_EXE},
                                           ProgramCase{"daderi_knock", DADERI_KNOCK_EXE}),
                         CaseName());

}  // namespace
