// The record of the inbound rules that Strict disabled,
// "Daderi_strict_saved.txt": one rule Name a line, CR LF line ends, written
// whole and atomically with the data files' access list. Its names reach a
// command line later, so every line is checked again when it is read.
#ifndef DADERI_KNOCK_STRICT_RECORD_H
#define DADERI_KNOCK_STRICT_RECORD_H

#include <string>
#include <vector>

// A record larger than this is not read: no machine holds that many rules.
constexpr size_t kMaxStrictRecordBytes = 16 * 1024 * 1024;

// A line of the record that is not a name the enable command may carry.
struct RefusedRecordLine {
  int number;        // counted from 1
  std::string text;  // the line without its CR LF
};

// The passable names of the record's bytes, in file order and each once;
// every other non-empty line goes to *refused. Lines end at LF, a CR before
// it is dropped.
void ParseStrictRecord(const std::string& bytes, std::vector<std::string>* names,
                       std::vector<RefusedRecordLine>* refused);

// The record's text for a list of names (LF ends, stored as CR LF).
std::string FormatStrictRecord(const std::vector<std::string>& names);

enum class RecordRead { kMissing, kRead, kUnreadable };

// Reads strictRecordPath whole into *bytes; *error is the platform's error
// number when it is unreadable (0 when it is too large).
RecordRead ReadStrictRecordFile(std::string* bytes, unsigned long* error);
// Writes the names to strictRecordPath atomically; false with *error set.
bool WriteStrictRecordFile(const std::vector<std::string>& names, unsigned long* error);
// Deletes strictRecordPath; false with *error set.
bool DeleteStrictRecordFile(unsigned long* error);

#endif
