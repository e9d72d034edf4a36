// Something slow to open (a library, a provider) that is opened on its first
// use and kept for the life of the process. Only a success is kept: an
// opening that failed is tried again at the next use, so a passing fault of
// the system does not fail every later signed knock.
#ifndef DADERI_SIGNED_KNOCK_LAZY_OPENED_H
#define DADERI_SIGNED_KNOCK_LAZY_OPENED_H

#include <atomic>
#include <mutex>

template <typename T>
class LazyOpened {
 public:
  // open fills its argument and returns true, or returns false having kept
  // nothing open. Constant-initialised, so a namespace-scope instance is
  // ready before any constructor of another file could use it.
  constexpr explicit LazyOpened(bool (*open)(T*)) : open_(open), value_() {}
  LazyOpened(const LazyOpened&) = delete;
  LazyOpened& operator=(const LazyOpened&) = delete;

  // The opened value, or nullptr when it could not be opened this time. Once
  // opened it is read without the lock; the openings of racing threads are
  // one opening, so nothing is opened twice and leaked.
  const T* Get() {
    if (opened_.load(std::memory_order_acquire)) return &value_;
    std::lock_guard<std::mutex> hold(lock_);
    if (!opened_.load(std::memory_order_relaxed)) {
      T fresh{};
      if (!open_(&fresh)) return nullptr;
      value_ = fresh;
      opened_.store(true, std::memory_order_release);
    }
    return &value_;
  }

 private:
  bool (*const open_)(T*);
  std::mutex lock_;
  std::atomic<bool> opened_{false};
  T value_;
};

#endif
