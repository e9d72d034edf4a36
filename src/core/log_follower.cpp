#include "log_follower.h"

#include <cstring>

#include "compat.h"
#include "log_file.h"

namespace {

// The bytes of the file from offset to its end, or only its last maxBytes
// when more have piled up, then starting at a line's beginning; *end is the
// offset just past them. The file's identity and size are those its head was
// read with; nothing is read when another file has taken its place since.
// False when the file cannot be opened.
bool ReadFrom(const char* path, const FileIdentity& identity, uint64_t size, uint64_t offset,
              size_t maxBytes, std::string* text, uint64_t* end) {
  if (offset > size) offset = size;
  bool skipped = size - offset > maxBytes;
  uint64_t from = skipped ? size - maxBytes : offset;
  FileIdentity again;
  if (!ReadSharedFile(path, from, maxBytes, text, &again, &size)) return false;
  if (again != identity) {
    text->clear();  // replaced in between: the next call sees the new file
    *end = offset;
    return true;
  }
  *end = from + text->size();
  if (skipped) {
    size_t lineStart = text->find('\n');
    text->erase(0, lineStart == std::string::npos ? text->size() : lineStart + 1);
  }
  return true;
}

// Up to and including the last line end of text; the rest is a line still
// being written.
size_t CompleteLength(const std::string& text) {
  size_t end = text.rfind('\n');
  return end == std::string::npos ? 0 : end + 1;
}

// The first bytes and the identity of the file at path; false when it cannot
// be opened.
bool ReadHead(const char* path, std::string* head, FileIdentity* identity, uint64_t* size) {
  return ReadSharedFile(path, 0, sizeof(LogFollower::head), head, identity, size);
}

bool IsFollowedFile(const LogFollower& f, const FileIdentity& identity, const std::string& head) {
  return identity == f.identity && head.compare(0, f.headLength, f.head, f.headLength) == 0;
}

void Remember(LogFollower* f, const FileIdentity& identity, const std::string& head) {
  f->identity = identity;
  f->headLength = head.size() < sizeof f->head ? head.size() : sizeof f->head;
  memcpy(f->head, head.data(), f->headLength);
  f->known = true;
}

// The unread rest of the file that was rolled over to "<path>.1", when that
// file is still the one this follower was reading. Nothing more is appended
// to a rolled file, so a last line without its end is taken as it stands.
std::string RolledRest(const LogFollower& f, size_t maxBytes) {
  char rolled[kRolledPathSize];
  RolledLogPath(f.path, 1, rolled, sizeof rolled);
  std::string head;
  FileIdentity identity;
  uint64_t size = 0;
  if (!ReadHead(rolled, &head, &identity, &size) || !IsFollowedFile(f, identity, head)) return "";
  std::string rest;
  uint64_t end = 0;
  if (!ReadFrom(rolled, identity, size, f.offset, maxBytes, &rest, &end)) return "";
  return rest;
}

}  // namespace

void StartFollowing(LogFollower* f, const char* path) {
  CopyText(f->path, sizeof f->path, path);
  f->offset = 0;
  f->identity = FileIdentity();
  f->headLength = 0;
  f->known = false;
  std::string head;
  FileIdentity identity;
  uint64_t size = 0;
  if (ReadHead(f->path, &head, &identity, &size)) {
    Remember(f, identity, head);
    f->offset = size;
  }
}

std::string ReadNewLogLines(LogFollower* f, size_t maxBytes) {
  std::string lines;
  std::string head;
  FileIdentity identity;
  uint64_t size = 0;
  if (!ReadHead(f->path, &head, &identity, &size)) return lines;
  if (f->known && !IsFollowedFile(*f, identity, head)) {
    lines = RolledRest(*f, maxBytes);
    f->offset = 0;
  } else if (f->known && size < f->offset) {
    f->offset = 0;
  }
  Remember(f, identity, head);
  // Rolled again after the head was read: nothing is read, the next call
  // sees the new file.
  std::string fresh;
  uint64_t end = 0;
  if (!ReadFrom(f->path, identity, size, f->offset, maxBytes, &fresh, &end)) return lines;
  size_t complete = CompleteLength(fresh);
  lines.append(fresh, 0, complete);
  f->offset = end - (fresh.size() - complete);
  if (lines.size() > maxBytes) {
    size_t cut = lines.find('\n', lines.size() - maxBytes);
    lines.erase(0, cut == std::string::npos ? lines.size() : cut + 1);
  }
  return lines;
}
