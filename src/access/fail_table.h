// The container behind FailTable: records found by address through a hash
// index, each queued for the moment at which it becomes due for pruning, and
// kept in the order in which their windows opened, so that a full table makes
// room by dropping the record whose window opened first. It takes no lock;
// every caller holds accessLock.
#ifndef DADERI_ACCESS_FAIL_TABLE_H
#define DADERI_ACCESS_FAIL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "seams.h"

// The text a sender's failures are counted under, held inside its record. A
// std::string keeps only 15 characters inside, so every IPv6 /64 text
// ("2001:db8:a00f:4240::/64") would cost a heap block of its own beside the
// record, a quarter again of what a record costs. The longest text the worker
// counts, "ffff:ffff:ffff:ffff::/64", has 24 characters; a longer one is
// cut, and the table finds it by its cut text too.
class FailKey {
 public:
  static constexpr size_t kMaxLength = 31;

  FailKey() { text_[0] = '\0'; }
  // Implicit, so that a record is made from a text as it was from a string.
  FailKey(const char* text) { Assign(text); }
  FailKey(const std::string& text) { Assign(text.c_str()); }
  void Assign(const char* text);
  const char* c_str() const { return text_; }
  bool operator==(const FailKey& other) const;

 private:
  char text_[kMaxLength + 1];
};

// One sender's failures.
struct FailRecord {
  FailKey ip;
  TimeValue windowStart;   // the failure that opened the current window
  int32_t failCount;       // failures counted in the current window
  TimeValue blockedUntil;  // blocked while now is less; 0 if not blocked in this window
};

// The order of the records is never observable, so they sit in slots that
// keep their place; the index and the queue refer to them by slot number. A
// slot's generation changes with every new due time and with its removal, so
// a queued moment that is no longer current is recognised and passed over.
class FailRecordTable {
 public:
  FailRecordTable();

  // The record of the address (equal bytes, equal length), or null.
  FailRecord* Find(const char* address);
  // Adds an empty record for an address that has none; when limit records
  // are held already, the one whose window opened first leaves to make room.
  // Pointers returned earlier are no longer valid afterwards.
  FailRecord* Add(const char* address, size_t limit);
  // Puts the record last in the order of window openings: its window has
  // just opened.
  void WindowOpened(FailRecord* record);
  // Takes the record out of the table.
  void Remove(FailRecord* record);
  // The record leaves the table at the first RemoveDue whose now is at least due.
  void ScheduleRemoval(FailRecord* record, int64_t due);
  // Removes every record whose scheduled time has come.
  void RemoveDue(int64_t now);

  size_t Count() const { return count_; }
  // Empties the table and gives back its memory.
  void Clear();

 private:
  struct Bucket {
    uint32_t hash;
    uint32_t slotPlusOne;  // 0 marks an empty bucket
  };
  struct SlotState {
    int64_t due;
    uint32_t generation;
    uint32_t nextFree;  // kInUse while the slot holds a record
    uint32_t older;     // neighbours in the order of window openings
    uint32_t newer;
  };
  struct DueEntry {
    int64_t due;
    uint32_t slot;
    uint32_t generation;
  };

  uint32_t Hash(const FailKey& key) const;
  size_t FindBucket(uint32_t hash, const FailKey& key) const;
  void PlaceInIndex(uint32_t hash, uint32_t slot);
  void RemoveFromIndex(size_t bucket);
  uint32_t TakeSlot();
  bool InUse(uint32_t slot) const;
  void GrowIndex(size_t bucketCount);
  void Rehash(size_t bucketCount);
  void RebuildQueue();
  void CompactIfSparse();
  void Unlink(uint32_t slot);
  void LinkNewest(uint32_t slot);

  uint64_t seed_;
  std::vector<Bucket> buckets_;  // linear probing, at most half full
  size_t mask_ = 0;
  std::vector<FailRecord> records_;
  std::vector<SlotState> state_;
  std::vector<DueEntry> queue_;  // min-heap by due
  uint32_t freeHead_;
  uint32_t oldest_;  // the window that opened first, and the last one
  uint32_t newest_;
  size_t count_ = 0;
};

// The one failure table of the program.
extern FailRecordTable FailTable;

#endif
