// Feeds arbitrary bytes to the reader of the trial record: a record it takes
// must read back the same after it is written out again, and it never reads
// past the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "trial_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that reading past it is caught.
  std::vector<char> bytes(data, data + size);
  bool strict = false;
  ProfileRecord record{};
  if (!ParseTrialRecord(bytes.data(), bytes.size(), &strict, &record)) return 0;
  const std::string again = FormatTrialRecord(strict, record);
  bool strictAgain = !strict;
  ProfileRecord recordAgain{};
  if (!ParseTrialRecord(again.data(), again.size(), &strictAgain, &recordAgain)) abort();
  if (strictAgain != strict || FormatTrialRecord(strictAgain, recordAgain) != again) abort();
  return 0;
}
