// "Daderi_trial.txt": the record of an open trial, so that a trial outlives
// the process that began it. A service restarted, or a machine rebooted, while
// a trial waits for its knock must still be able to put the firewall back as
// it was before that Start. The text is "strict 0" or "strict 1" (whether the
// trial's Start applied Strict) on the first line, then the profiles in the
// listing's own form; CR LF line ends in the file.
#ifndef DADERI_KNOCK_TRIAL_FILE_H
#define DADERI_KNOCK_TRIAL_FILE_H

#include <cstddef>
#include <string>

#include "firewall_profiles.h"

// The text with LF line ends, as ReplaceFileContent takes it.
std::string FormatTrialRecord(bool strict, const ProfileRecord& record);
// Strict: the first line exactly "strict 0" or "strict 1" (CR LF or LF), the
// rest exactly a profile listing. False, with the outputs untouched, for
// anything else.
bool ParseTrialRecord(const char* text, size_t size, bool* strict, ProfileRecord* record);

// Writes the file whole, with the data files' access list; false (logged)
// when it cannot be written.
bool SaveTrialRecord(bool strict, const ProfileRecord& record);
// Reads the file. False when there is none, and when it cannot be read or is
// no trial record (logged: "Trial record ignored: %s is not a trial record.").
bool LoadTrialRecord(bool* strict, ProfileRecord* record);
// Removes the file; nothing when there is none.
void DeleteTrialRecord();

#endif
