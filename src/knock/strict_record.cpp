/*
 * Parses, formats, reads, writes and deletes the Strict record. Reading tells a missing file from
 * one that cannot be read. Parsing checks every line again with IsPassableRuleName, because the
 * file's names reach a command line.
 */
#include "strict_record.h"

#include <cstdio>
#include <set>

#include "data_files.h"
#include "file_access.h"
#include "strict_commands.h"
#include "text_file.h"
#include "whitelist_file.h"

void ParseStrictRecord(const std::string& bytes, std::vector<std::string>* names,
                       std::vector<RefusedRecordLine>* refused) {
  names->clear();
  refused->clear();
  std::set<std::string> seen;
  size_t begin = 0;
  for (int number = 1; begin < bytes.size(); ++number) {
    size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(begin, end - begin);
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!IsPassableRuleName(line)) {
      refused->push_back(RefusedRecordLine{number, line});
    } else if (seen.insert(line).second) {
      names->push_back(line);
    }
  }
}

std::string FormatStrictRecord(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

RecordRead ReadStrictRecordFile(std::string* bytes, unsigned long* error) {
  if (ReadPrivateFile(strictRecordPath, kMaxStrictRecordBytes, bytes, error))
    return RecordRead::kRead;
  return ReadFileAccess(strictRecordPath) == FileAccess::kMissing ? RecordRead::kMissing
                                                                   : RecordRead::kUnreadable;
}

bool WriteStrictRecordFile(const std::vector<std::string>& names, unsigned long* error) {
  return ReplaceFileContent(strictRecordPath, FormatStrictRecord(names), error);
}

bool DeleteStrictRecordFile(unsigned long* error) {
  if (remove(strictRecordPath) == 0) return true;
  *error = LastFileError();
  return false;
}
