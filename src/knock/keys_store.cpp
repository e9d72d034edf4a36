/*
 * Reads and rewrites the keys file as whole texts. Each read goes through ReadKeysBytes into a
 * SecretText, which wipes the bytes when it goes out of scope. Each write goes through
 * WriteKeysText, which first drops the CR of CR LF pairs because ReplaceFileContent adds them
 * back.
 */
#include "keys_store.h"

#include <vector>

#include "data_files.h"
#include "event_log.h"
#include "file_access.h"
#include "knock_crypto.h"
#include "text_file.h"
#include "whitelist_file.h"

namespace {

// The file's text holds every secret: wiped before it is let go.
class SecretText {
 public:
  ~SecretText() {
    if (!text.empty()) WipeSecret(&text[0], text.size());
  }
  std::string text;
};

// Reads the file; an absent one reads as empty.
bool ReadKeysBytes(std::string* text, unsigned long* error) {
  *error = 0;
  if (ReadPrivateFile(keysFilePath, kMostKeysFileBytes, text, error)) return true;
  // A failed read still returns true when the file is missing, so callers treat no file as no
  // keys; *error keeps what ReadPrivateFile set.
  return ReadFileAccess(keysFilePath) == FileAccess::kMissing;
}

// ReplaceFileContent writes every "\n" as "\r\n": lines read with CR LF are
// handed over with LF alone, so that each keeps its one CR.
std::string WithLfLines(const std::string& text) {
  std::string lf;
  lf.reserve(text.size());
  // Drops each CR that directly precedes an LF: "a\r\nb" becomes "a\nb" and is written as
  // "a\r\nb"; a lone CR, or a CR at the very end, stays.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  return lf;
}

bool WriteKeysText(const std::string& text, unsigned long* error) {
  SecretText lf;
  lf.text = WithLfLines(text);
  return ReplaceFileContent(keysFilePath, lf.text, error);
}

}  // namespace

FileStamp KeysFileStamp() { return ReadFileStamp(keysFilePath); }

bool LoadKeysFile(KeyRing* ring, FileStamp* stamp) {
  // The stamp is taken before the read, so an edit made during it leaves this stamp older than the
  // file and the next look loads again.
  FileStamp before = KeysFileStamp();
  SecretText bytes;
  unsigned long error = 0;
  if (!ReadKeysBytes(&bytes.text, &error)) {
    // An error number of 0 here means the file was refused for its size.
    if (error == 0) {
      LogEvent("Keys file not read: larger than %lu bytes.",
               static_cast<unsigned long>(kMostKeysFileBytes));
    } else {
      LogEvent("Keys file could not be read, error=%lu.", error);
    }
    return false;
  }
  std::vector<KeyLineProblem> problems;
  ReadKeysText(bytes.text, ring, &problems);
  for (const KeyLineProblem& problem : problems)
    LogEvent("Keys file line %d ignored: %s", problem.line, problem.reason.c_str());
  *stamp = before;
  return true;
}

bool AppendKeyLine(const std::string& line, unsigned long* error) {
  SecretText text;
  if (!ReadKeysBytes(&text.text, error)) return false;
  if (!text.text.empty() && text.text.back() != '\n') text.text += '\n';
  text.text += line;
  return WriteKeysText(text.text, error);
}

bool RevokeKeyInFile(const char* name, KeyRevocation* outcome, unsigned long* error) {
  SecretText text;
  if (!ReadKeysBytes(&text.text, error)) return false;
  SecretText revised;
  *outcome = RevokeKeyInText(text.text, name, &revised.text);
  // Unchanged text, as for an unknown name, leaves the file unwritten.
  if (revised.text == text.text) return true;
  return WriteKeysText(revised.text, error);
}
