#include "fail_table.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "hash_mix.h"

namespace {

constexpr uint32_t kInUse = 0xFFFFFFFFu;
constexpr uint32_t kNoSlot = 0xFFFFFFFEu;
constexpr int64_t kNeverDue = INT64_MAX;
constexpr size_t kNoBucket = SIZE_MAX;
constexpr size_t kMinBuckets = 16;
// Below this many slots a sparse table is not worth compacting.
constexpr size_t kCompactFloor = 1024;

// Senders choose their addresses; a seed per process keeps a flood of
// addresses picked to collide from turning lookups into long probe runs.
uint64_t ProcessSeed() {
  std::random_device random;
  uint64_t seed = (uint64_t{random()} << 32) ^ random();
  return MixBits(seed ^ static_cast<uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
}

// Orders the queue as a min-heap by due time.
struct LaterDue {
  template <class Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    return a.due > b.due;
  }
};

size_t BucketsFor(size_t records) {
  size_t n = kMinBuckets;
  while (n < 2 * (records + 1)) n *= 2;
  return n;
}

}  // namespace

void FailKey::Assign(const char* text) {
  size_t length = strnlen(text, kMaxLength);
  memcpy(text_, text, length);
  text_[length] = '\0';
}

bool FailKey::operator==(const FailKey& other) const { return strcmp(text_, other.text_) == 0; }

FailRecordTable::FailRecordTable()
    : seed_(ProcessSeed()), freeHead_(kNoSlot), oldest_(kNoSlot), newest_(kNoSlot) {}

uint32_t FailRecordTable::Hash(const FailKey& key) const {
  return static_cast<uint32_t>(HashText(seed_, key.c_str()) >> 32);
}

bool FailRecordTable::InUse(uint32_t slot) const { return state_[slot].nextFree == kInUse; }

size_t FailRecordTable::FindBucket(uint32_t hash, const FailKey& key) const {
  if (buckets_.empty()) return kNoBucket;
  for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Bucket& b = buckets_[i];
    if (b.slotPlusOne == 0) return kNoBucket;
    if (b.hash == hash && records_[b.slotPlusOne - 1].ip == key) return i;
  }
}

FailRecord* FailRecordTable::Find(const char* address) {
  FailKey key(address);
  size_t bucket = FindBucket(Hash(key), key);
  return bucket == kNoBucket ? nullptr : &records_[buckets_[bucket].slotPlusOne - 1];
}

void FailRecordTable::PlaceInIndex(uint32_t hash, uint32_t slot) {
  size_t i = hash & mask_;
  while (buckets_[i].slotPlusOne != 0) i = (i + 1) & mask_;
  buckets_[i] = {hash, slot + 1};
}

// Backward-shift deletion: later members of the probe run move up into the
// hole when it lies on their way from their home bucket, so no tombstones
// are ever needed.
void FailRecordTable::RemoveFromIndex(size_t hole) {
  for (size_t j = (hole + 1) & mask_; buckets_[j].slotPlusOne != 0; j = (j + 1) & mask_) {
    size_t home = buckets_[j].hash & mask_;
    if (((j - home) & mask_) >= ((j - hole) & mask_)) {
      buckets_[hole] = buckets_[j];
      hole = j;
    }
  }
  buckets_[hole] = {0, 0};
}

uint32_t FailRecordTable::TakeSlot() {
  if (freeHead_ != kNoSlot) {
    uint32_t slot = freeHead_;
    freeHead_ = state_[slot].nextFree;
    state_[slot].nextFree = kInUse;
    state_[slot].due = kNeverDue;
    return slot;
  }
  records_.emplace_back();
  state_.push_back({kNeverDue, 0, kInUse, kNoSlot, kNoSlot});
  return static_cast<uint32_t>(records_.size() - 1);
}

void FailRecordTable::Unlink(uint32_t slot) {
  SlotState& s = state_[slot];
  if (s.older != kNoSlot) state_[s.older].newer = s.newer; else oldest_ = s.newer;
  if (s.newer != kNoSlot) state_[s.newer].older = s.older; else newest_ = s.older;
  s.older = kNoSlot;
  s.newer = kNoSlot;
}

void FailRecordTable::LinkNewest(uint32_t slot) {
  state_[slot].older = newest_;
  state_[slot].newer = kNoSlot;
  if (newest_ != kNoSlot) state_[newest_].newer = slot; else oldest_ = slot;
  newest_ = slot;
}

// A flood of new (possibly forged) senders must not grow the table without
// end; the record it gives up is the one least likely to still matter.
FailRecord* FailRecordTable::Add(const char* address, size_t limit) {
  if (count_ >= limit && oldest_ != kNoSlot) Remove(&records_[oldest_]);
  if (2 * (count_ + 1) > buckets_.size()) GrowIndex(BucketsFor(count_ + 1));
  uint32_t slot = TakeSlot();
  LinkNewest(slot);
  FailRecord& record = records_[slot];
  record.ip.Assign(address);
  record.windowStart = 0;
  record.failCount = 0;
  record.blockedUntil = 0;
  PlaceInIndex(Hash(record.ip), slot);
  ++count_;
  return &record;
}

void FailRecordTable::Remove(FailRecord* record) {
  uint32_t slot = static_cast<uint32_t>(record - records_.data());
  size_t bucket = FindBucket(Hash(record->ip), record->ip);
  if (bucket != kNoBucket) RemoveFromIndex(bucket);
  record->ip = FailKey();
  Unlink(slot);
  state_[slot].generation++;
  state_[slot].due = kNeverDue;
  state_[slot].nextFree = freeHead_;
  freeHead_ = slot;
  --count_;
  CompactIfSparse();
}

void FailRecordTable::WindowOpened(FailRecord* record) {
  uint32_t slot = static_cast<uint32_t>(record - records_.data());
  Unlink(slot);
  LinkNewest(slot);
}

void FailRecordTable::ScheduleRemoval(FailRecord* record, int64_t due) {
  uint32_t slot = static_cast<uint32_t>(record - records_.data());
  SlotState& state = state_[slot];
  state.due = due;
  state.generation++;
  queue_.push_back({due, slot, state.generation});
  std::push_heap(queue_.begin(), queue_.end(), LaterDue());
  // Entries left behind by earlier due times are dropped in bulk before they
  // outnumber the records.
  if (queue_.size() > 2 * count_ + 64) RebuildQueue();
}

void FailRecordTable::RemoveDue(int64_t now) {
  while (!queue_.empty() && queue_.front().due <= now) {
    DueEntry top = queue_.front();
    std::pop_heap(queue_.begin(), queue_.end(), LaterDue());
    queue_.pop_back();
    if (InUse(top.slot) && state_[top.slot].generation == top.generation)
      Remove(&records_[top.slot]);
  }
}

// The buckets keep each record's hash, so growing needs no record and no
// hashing: the old buckets are walked in order, which also keeps the writes
// to the new ones close together.
void FailRecordTable::GrowIndex(size_t bucketCount) {
  std::vector<Bucket> old;
  old.swap(buckets_);
  buckets_.assign(bucketCount, Bucket{0, 0});
  mask_ = bucketCount - 1;
  for (const Bucket& b : old)
    if (b.slotPlusOne != 0) PlaceInIndex(b.hash, b.slotPlusOne - 1);
}

void FailRecordTable::Rehash(size_t bucketCount) {
  buckets_.assign(bucketCount, Bucket{0, 0});
  mask_ = bucketCount - 1;
  for (uint32_t slot = 0; slot < records_.size(); ++slot)
    if (InUse(slot)) PlaceInIndex(Hash(records_[slot].ip), slot);
}

void FailRecordTable::RebuildQueue() {
  queue_.clear();
  for (uint32_t slot = 0; slot < records_.size(); ++slot)
    if (InUse(slot) && state_[slot].due != kNeverDue)
      queue_.push_back({state_[slot].due, slot, state_[slot].generation});
  std::make_heap(queue_.begin(), queue_.end(), LaterDue());
  queue_.shrink_to_fit();
}

// After a flood has been pruned away, most slots are free: move the records
// together, in the order of their window openings, and size the index for
// them, so the memory goes back.
void FailRecordTable::CompactIfSparse() {
  if (records_.size() < kCompactFloor || 4 * count_ >= records_.size()) return;
  std::vector<FailRecord> records;
  std::vector<SlotState> state;
  records.reserve(count_);
  state.reserve(count_);
  for (uint32_t slot = oldest_; slot != kNoSlot; slot = state_[slot].newer) {
    uint32_t moved = static_cast<uint32_t>(records.size());
    records.push_back(std::move(records_[slot]));
    state.push_back({state_[slot].due, 0, kInUse, moved == 0 ? kNoSlot : moved - 1, moved + 1});
  }
  records_.swap(records);
  state_.swap(state);
  freeHead_ = kNoSlot;
  oldest_ = state_.empty() ? kNoSlot : 0;
  newest_ = state_.empty() ? kNoSlot : static_cast<uint32_t>(state_.size() - 1);
  if (!state_.empty()) state_.back().newer = kNoSlot;
  Rehash(BucketsFor(count_));
  RebuildQueue();
}

void FailRecordTable::Clear() {
  std::vector<Bucket>().swap(buckets_);
  std::vector<FailRecord>().swap(records_);
  std::vector<SlotState>().swap(state_);
  std::vector<DueEntry>().swap(queue_);
  mask_ = 0;
  freeHead_ = kNoSlot;
  oldest_ = kNoSlot;
  newest_ = kNoSlot;
  count_ = 0;
}
