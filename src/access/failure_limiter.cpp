/*
 * Counts failed knocks per address in the shared FailTable. The first failure, or any failure once
 * the current 60-second window has passed, opens a fresh window with a count of one. A block
 * starts once the count reaches MaxFailPerMinute. Each new window or block reschedules the
 * record's removal through PruneDue, so RemoveDue drops it only when the window is old and any
 * block has ended. Every call reads the clock and the settings first and takes accessLock only
 * around the table.
 */
#include "failure_limiter.h"

#include <algorithm>

#include "access_state.h"
#include "fail_table.h"
#include "settings.h"

FailRecordTable FailTable;

namespace {

constexpr int64_t kWindowSeconds = 60;
constexpr int64_t kPruneAgeSeconds = 600;

// A record goes once its window is more than 600 seconds old and its block
// (if any) has ended: the first second at which both hold. Differences are
// taken in 64 bits so that no clock value can overflow them.
int64_t PruneDue(const FailRecord& record) {
  // Example: a window opened at 1000 and blocked until 1300 gives max(1601, 1301) = 1601.
  return std::max(int64_t{record.windowStart} + kPruneAgeSeconds + 1,
                  int64_t{record.blockedUntil} + 1);
}

void OpenWindow(FailRecord* record, TimeValue now) {
  record->windowStart = now;
  record->failCount = 1;
  record->blockedUntil = 0;
  FailTable.WindowOpened(record);
  FailTable.ScheduleRemoval(record, PruneDue(*record));
}

bool WindowOpen(const FailRecord& record, TimeValue now) {
  return int64_t{now} - record.windowStart < kWindowSeconds;
}

}  // namespace

bool IsBlocked(const char* address) {
  TimeValue now = CurrentTime();
  std::lock_guard<std::mutex> hold(AccessLock());
  const FailRecord* record = FailTable.Find(address);
  return record != nullptr && now < record->blockedUntil;
}

int32_t RecordFailure(const char* address) {
  TimeValue now = CurrentTime();
  SettingsRecord settings = SnapshotSettings();
  std::lock_guard<std::mutex> hold(AccessLock());
  FailRecord* record = FailTable.Find(address);
  if (record == nullptr) {
    // A new sender's first failure counts as one and never blocks, whatever MaxFailPerMinute is.
    OpenWindow(FailTable.Add(address, seams.maxFailRecords), now);
    return 0;
  }
  if (!WindowOpen(*record, now)) {
    OpenWindow(record, now);
    return 0;
  }
  if (record->failCount < INT32_MAX) record->failCount++;
  // With MaxFailPerMinute 5, the fifth failure in a window blocks, and each later one in it moves
  // the block end on from its own time.
  if (record->failCount < settings.MaxFailPerMinute) return 0;
  record->blockedUntil = TimeAfter(now, settings.FailBlockSeconds);
  FailTable.ScheduleRemoval(record, PruneDue(*record));
  return settings.FailBlockSeconds;
}

void ForgetFailures(const char* address) {
  std::lock_guard<std::mutex> hold(AccessLock());
  FailRecord* record = FailTable.Find(address);
  if (record != nullptr) FailTable.Remove(record);
}

void PruneFailTable() {
  TimeValue now = CurrentTime();
  std::lock_guard<std::mutex> hold(AccessLock());
  FailTable.RemoveDue(now);
}

size_t FailRecordCount() {
  std::lock_guard<std::mutex> hold(AccessLock());
  return FailTable.Count();
}

void ClearFailTable() {
  std::lock_guard<std::mutex> hold(AccessLock());
  FailTable.Clear();
}
