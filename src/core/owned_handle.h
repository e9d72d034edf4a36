// Owns one handle (Windows) or file descriptor (POSIX) and closes it when it
// goes, so that every path out of a call releases what the call made.
#ifndef DADERI_CORE_OWNED_HANDLE_H
#define DADERI_CORE_OWNED_HANDLE_H

class OwnedHandle {
 public:
#ifdef _WIN32
  typedef void* Value;
  static constexpr Value kNone = nullptr;
#else
  typedef int Value;
  static constexpr Value kNone = -1;
#endif

  OwnedHandle() = default;
  explicit OwnedHandle(Value value) : value_(value) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != kNone; }
  void Reset(Value value) {
    Close();
    value_ = value;
  }
  // Hands the value on without closing it; the holder is empty afterwards.
  Value Release() {
    Value value = value_;
    value_ = kNone;
    return value;
  }
  void Close();

 private:
  Value value_ = kNone;
};

#endif
