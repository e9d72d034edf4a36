// Our own private-profile layer where the Windows profile functions do not
// exist. It reproduces what they do, quirks included, so that an INI file reads
// and rewrites to the same bytes in both builds: every call parses the whole
// file, and a write that changes something rewrites the whole file in one form
// (trimmed names and values, no blank lines, CR LF line ends).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compat.h"
#include "ini_file.h"
#include "text_file.h"

namespace {

struct IniKey {
  std::string name;
  bool hasValue;  // a line without '=' is a key without a value
  std::string value;
};

struct IniSection {
  std::string name;  // empty for the keys before the first header
  std::vector<IniKey> keys;
};

struct IniDocument {
  bool utf8Mark = false;
  std::vector<IniSection> sections;
};

const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Text held in the file may contain NUL bytes; like C strings, names and
// values end at the first one.
std::string UpToNul(const char* begin, const char* end) {
  const void* nul = memchr(begin, '\0', static_cast<size_t>(end - begin));
  return std::string(begin, nul ? static_cast<const char*>(nul) : end);
}

const char* SkipBlanks(const char* text) {
  while (IsProfileBlank(*text)) ++text;
  return text;
}

// A name given by the caller matches a name in the file when they are equal,
// ignoring case, after the blanks around the given one are dropped.
bool NameMatches(const std::string& stored, const char* wanted) {
  const char* begin = SkipBlanks(wanted);
  const char* end = begin + strlen(begin);
  while (end > begin && IsProfileBlank(end[-1])) --end;
  if (stored.size() != static_cast<size_t>(end - begin)) return false;
  for (size_t i = 0; i < stored.size(); ++i)
    if (FoldCase(stored[i]) != FoldCase(begin[i])) return false;
  return true;
}

// The first section of that name, or nullptr.
IniSection* FindSection(IniDocument& document, const char* name) {
  for (IniSection& section : document.sections)
    if (NameMatches(section.name, name)) return &section;
  return nullptr;
}

IniKey* FindKey(IniSection& section, const char* name) {
  for (IniKey& key : section.keys)
    if (NameMatches(key.name, name)) return &key;
  return nullptr;
}

// "[name]" with the name up to the last ']' of the line; false when the line
// is no section header.
bool ParseHeader(const char* begin, const char* end, IniDocument& document) {
  if (*begin != '[') return false;
  const char* close = end - 1;
  while (close > begin && *close != ']') --close;
  if (close == begin) return false;
  const char* nameBegin = begin + 1;
  while (nameBegin < close && IsProfileBlank(*nameBegin)) ++nameBegin;
  const char* nameEnd = close;
  while (nameEnd > nameBegin && IsProfileBlank(nameEnd[-1])) --nameEnd;
  document.sections.push_back({UpToNul(nameBegin, nameEnd), {}});
  return true;
}

// "name = value" or a bare name. Of several keys in a row without a name,
// only the first is kept.
void ParseKey(const char* begin, const char* end, IniSection& section) {
  size_t length = static_cast<size_t>(end - begin);
  const char* equals = static_cast<const char*>(memchr(begin, '=', length));
  const char* nameEnd = equals ? equals : end;
  while (nameEnd > begin && IsProfileBlank(nameEnd[-1])) --nameEnd;
  if (nameEnd == begin && !section.keys.empty() && section.keys.back().name.empty()) return;
  IniKey key{UpToNul(begin, nameEnd), equals != nullptr, std::string()};
  if (equals) {
    const char* valueBegin = equals + 1;
    while (valueBegin < end && IsProfileBlank(*valueBegin)) ++valueBegin;
    key.value = UpToNul(valueBegin, end);
  }
  section.keys.push_back(std::move(key));
}

IniDocument Parse(const std::string& bytes) {
  IniDocument document;
  document.sections.push_back({std::string(), {}});
  const char* next = bytes.data();
  const char* fileEnd = next + bytes.size();
  if (bytes.compare(0, 3, kUtf8Mark) == 0) {
    document.utf8Mark = true;
    next += 3;
  }
  while (next < fileEnd) {
    const char* begin = next;
    while (next < fileEnd && !IsLineEnd(*next)) ++next;
    const char* end = next;
    while (next < fileEnd && IsLineEnd(*next)) ++next;
    while (begin < end && IsProfileBlank(*begin)) ++begin;
    while (end > begin && IsProfileBlank(end[-1])) --end;
    if (begin == end) continue;
    if (!ParseHeader(begin, end, document)) ParseKey(begin, end, document.sections.back());
  }
  return document;
}

std::string Serialize(const IniDocument& document) {
  std::string text = document.utf8Mark ? kUtf8Mark : "";
  for (const IniSection& section : document.sections) {
    if (!section.name.empty()) text += "[" + section.name + "]\r\n";
    for (const IniKey& key : section.keys) {
      text += key.name;
      if (key.hasValue) text += "=" + key.value;
      text += "\r\n";
    }
  }
  return text;
}

// The whole file; false when it cannot be read (absent, a directory, ...).
bool ReadWholeFile(const char* path, std::string* bytes) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FILE* file = OpenPrivateFile(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

IniDocument Load(const char* path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) bytes.clear();
  return Parse(bytes);
}

// Windows refuses to write a read-only file even to an administrator; a file
// without any write permission is the same thing here, also for root.
bool IsReadOnly(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool Store(const char* path, const std::string& text) {
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return false;
  FILE* file = OpenPrivateFile(path, "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && ok;
}

// Copies value into a buffer of size bytes; a value in matching quotes loses
// them, except that a closing quote cut off by the buffer takes the last
// character with it, as the Windows function does.
void CopyEntry(char* out, uint32_t size, const char* value) {
  char quote = '\0';
  size_t length = strlen(value);
  if ((value[0] == '"' || value[0] == '\'') && length > 1 && value[length - 1] == value[0]) {
    quote = value[0];
    ++value;
    --length;
  }
  CopyText(out, size, value);
  size_t copied = strlen(out);
  if (quote && size >= length && copied > 0) out[copied - 1] = '\0';
}

// The default loses its trailing spaces, but never its first character.
std::string TrimmedDefault(const char* defaultValue) {
  std::string text = defaultValue ? defaultValue : "";
  size_t end = text.size();
  while (end > 1 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// An integer as the system's string-to-integer conversion reads it: control
// characters and blanks skipped, one sign, an optional 0x, 0o or 0b, digits up
// to the first other character, wrapping at 32 bits.
uint32_t ParseInteger(const char* text) {
  while (*text != '\0' && static_cast<unsigned char>(*text) <= ' ') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    text += 2;
  }
  uint32_t result = 0;
  for (;; ++text) {
    char c = *text;
    uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                            : base;
    if (digit >= base) break;
    result = result * base + digit;
  }
  return negative ? 0u - result : result;
}

}  // namespace

uint32_t IniReadString(const char* section, const char* key, const char* defaultValue,
                       char* out, uint32_t size, const char* path) {
  if (out == nullptr || size == 0) return 0;
  IniDocument document = Load(path ? path : "");
  IniSection* found = section && key ? FindSection(document, section) : nullptr;
  IniKey* entry = found ? FindKey(*found, key) : nullptr;
  if (entry != nullptr && entry->hasValue) {
    CopyEntry(out, size, entry->value.c_str());
  } else {
    CopyEntry(out, size, TrimmedDefault(defaultValue).c_str());
  }
  return static_cast<uint32_t>(strlen(out));
}

int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
  // The Windows function looks at no more than 29 characters.
  char text[30];
  if (IniReadString(section, key, "", text, sizeof text, path) == 0) return defaultValue;
  return static_cast<int32_t>(ParseInteger(text));
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (section == nullptr || key == nullptr || value == nullptr || path == nullptr) return false;
  if (IsReadOnly(path)) return false;
  IniDocument document = Load(path);
  IniSection* target = FindSection(document, section);
  if (target == nullptr) {
    document.sections.push_back({SkipBlanks(section), {}});
    target = &document.sections.back();
  }
  IniKey* entry = FindKey(*target, key);
  const char* newValue = SkipBlanks(value);
  if (entry == nullptr) {
    target->keys.push_back({SkipBlanks(key), false, std::string()});
    entry = &target->keys.back();
  } else if (entry->hasValue && entry->value == newValue) {
    return true;  // unchanged: the file is left exactly as it is
  }
  entry->hasValue = true;
  entry->value = newValue;
  return Store(path, Serialize(document));
}
