/*
 * Takes and undoes the Strict record. At a worker start, PrepareStrictRecord keeps an existing
 * record, writes a new one from the inbound rules enabled now, or refuses Strict. UndoStrict reads
 * the record, enables its names batch by batch through the strict commands, then deletes it. The
 * record file is the only state the two share: while it exists, the rules it names are still owed
 * back.
 */
#include "strict_undo.h"

#include <string>
#include <vector>

#include "data_files.h"
#include "event_log.h"
#include "given_up.h"
#include "settings.h"
#include "strict_commands.h"
#include "strict_record.h"

namespace {

// Rules whose names start with "Daderi_" never go on record, so Undo Strict never enables them; a
// shorter name simply fails the comparison.
bool IsOwnRuleName(const std::string& name) { return name.compare(0, 7, "Daderi_") == 0; }

// The names that may go on record; the others are logged, since Undo Strict
// will not be able to bring them back.
std::vector<std::string> RecordableNames(const std::vector<std::string>& listed) {
  std::vector<std::string> names;
  for (const std::string& name : listed) {
    if (IsOwnRuleName(name)) continue;
    if (!IsPassableRuleName(name)) {
      LogEvent("Left out of the Strict record, its name cannot be passed on safely, so Undo "
               "Strict will not enable it again: %s",
               PrintableRuleName(name).c_str());
      continue;
    }
    names.push_back(name);
  }
  return names;
}

bool TakeStrictRecord() {
  std::vector<std::string> listed;
  if (!ListEnabledInboundRules(&listed)) {
    // A given-up thread returns false with no log line and writes no record.
    if (ThisThreadGivenUp()) return false;
    LogEvent("Strict not applied: the enabled inbound rules could not be listed, so they could "
             "not be enabled again later.");
    return false;
  }
  if (ThisThreadGivenUp()) return false;
  std::vector<std::string> names = RecordableNames(listed);
  unsigned long error = 0;
  // An empty list is still written: once the file exists, even empty, later starts keep it instead
  // of listing the rules again.
  if (!WriteStrictRecordFile(names, &error)) {
    LogEvent("Strict not applied: the enabled inbound rules could not be recorded in %s, "
             "error=%lu.",
             strictRecordPath, error);
    return false;
  }
  LogEvent("Strict record written: %d enabled inbound rules in %s.",
           static_cast<int>(names.size()), strictRecordPath);
  return true;
}

void RemindOfLeftRecord() {
  std::string bytes;
  unsigned long error = 0;
  // A missing or unreadable record gives no reminder.
  if (ReadStrictRecordFile(&bytes, &error) != RecordRead::kRead) return;
  std::vector<std::string> names;
  std::vector<RefusedRecordLine> refused;
  ParseStrictRecord(bytes, &names, &refused);
  LogEvent("Strict is off, but %d inbound rules that an earlier Strict start disabled are still "
           "off; Undo Strict enables them again.",
           static_cast<int>(names.size()));
}

void LogRefusedLines(const std::vector<RefusedRecordLine>& refused) {
  for (const RefusedRecordLine& line : refused)
    LogEvent("Strict record line %d skipped: not a rule name that can be passed on safely: %s",
             line.number, PrintableRuleName(line.text).c_str());
}

// Runs every batch; false at the first that fails, whose rules and the later
// ones stay off until Undo Strict is tried again.
bool EnableRecordedRules(const std::vector<std::string>& names, int* enabled, int* missing) {
  *enabled = 0;
  *missing = 0;
  for (const EnableBatch& batch : MakeEnableBatches(names)) {
    std::vector<std::string> done;
    int exitCode = RunEnableBatch(batch, &done);
    if (exitCode != 0) {
      LogEvent("Strict not undone: enabling the recorded rules failed (exit code=%d); the record "
               "is kept, so Undo Strict can be tried again.",
               exitCode);
      return false;
    }
    *enabled += static_cast<int>(done.size());
    *missing += static_cast<int>(batch.names.size() - done.size());
  }
  return true;
}

void LogUndone(int enabled, int missing) {
  if (missing == 0) {
    LogEvent("Strict undone: %d inbound rules enabled again.", enabled);
  } else {
    LogEvent("Strict undone: %d inbound rules enabled again. %d recorded rules no longer exist "
             "and were skipped.",
             enabled, missing);
  }
}

}  // namespace

bool PrepareStrictRecord() {
  if (SnapshotSettings().StrictDisableOldInboundRules == 0) {
    RemindOfLeftRecord();
    return false;
  }
  std::string bytes;
  unsigned long error = 0;
  // A readable record is kept as it stands, because after a Strict start the rules still enabled
  // are no longer the ones to bring back.
  switch (ReadStrictRecordFile(&bytes, &error)) {
    case RecordRead::kMissing:
      return TakeStrictRecord();
    case RecordRead::kRead:
      LogEvent("Strict record kept: %s holds the rules the first Strict start found enabled.",
               strictRecordPath);
      return true;
    case RecordRead::kUnreadable:
      break;
  }
  LogEvent("Strict not applied: the record %s exists but cannot be read, error=%lu.",
           strictRecordPath, error);
  return false;
}

bool UndoStrict() {
  std::string bytes;
  unsigned long error = 0;
  RecordRead read = ReadStrictRecordFile(&bytes, &error);
  if (read == RecordRead::kMissing) {
    LogEvent("Nothing to undo: Strict has not disabled any rule.");
    return true;
  }
  if (read == RecordRead::kUnreadable) {
    LogEvent("Strict not undone: the record %s cannot be read, error=%lu.", strictRecordPath,
             error);
    return false;
  }
  std::vector<std::string> names;
  std::vector<RefusedRecordLine> refused;
  ParseStrictRecord(bytes, &names, &refused);
  // Refused lines do not stop the undo. After success the record is deleted along with them, so
  // Undo Strict will not try those lines again.
  LogRefusedLines(refused);
  int enabled = 0;
  int missing = 0;
  // On failure the record is kept whole, so a retry runs every batch again, including batches that
  // already succeeded.
  if (!EnableRecordedRules(names, &enabled, &missing)) return false;
  // The record goes before the line says the undo is done: whoever waits
  // for that line finds the record gone.
  bool deleted = DeleteStrictRecordFile(&error);
  LogUndone(enabled, missing);
  if (!deleted) {
    LogEvent("The Strict record %s could not be deleted, error=%lu: a later Strict start would "
             "keep it instead of recording anew.",
             strictRecordPath, error);
    return false;
  }
  // With no record left, that next Start lists the enabled rules and records them anew.
  if (SnapshotSettings().StrictDisableOldInboundRules != 0)
    LogEvent("Strict is still switched on: the next Start disables these rules again.");
  return true;
}
