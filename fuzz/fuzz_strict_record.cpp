// Feeds arbitrary file contents to the reader of the Strict record, whose
// names reach the command line that enables them again, and checks what it
// hands on: every name passable, each once, and every enable command made of
// them within its length and split into exactly the arguments it was built
// from, so no name can reach out of its quotes. Refused lines are logged only
// in their printable form.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "strict_commands.h"
#include "strict_record.h"
#include "windows_command_line.h"

namespace {

const std::string kScriptHead = "try { Get-NetFirewallRule -Name ";
const std::string kScriptTail =
    " -ErrorAction SilentlyContinue | Enable-NetFirewallRule -PassThru -ErrorAction Stop | "
    "ForEach-Object { $_.Name }; exit 0 } catch { exit 1 }";

void CheckBatch(const EnableBatch& batch) {
  if (batch.command.size() > kMaxEnableCommandLength) __builtin_trap();
  std::vector<char> storage(SplitStorageSize(batch.command.size()));
  std::vector<char*> argv(SplitArgvSize(batch.command.size()));
  int count = SplitWindowsCommandLine(batch.command.c_str(), storage.data(), storage.size(),
                                      argv.data(), argv.size());
  if (count != 7) __builtin_trap();
  std::string quoted;
  for (size_t i = 0; i < batch.names.size(); ++i)
    quoted += (i > 0 ? "," : "") + ("'" + batch.names[i] + "'");
  // Outside the names, the script is the fixed text.
  if (argv[6] != kScriptHead + quoted + kScriptTail) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::vector<RefusedRecordLine> refused;
  ParseStrictRecord(bytes, &names, &refused);
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!IsPassableRuleName(name) || !seen.insert(name).second) __builtin_trap();
    if (name.find_first_of("\"'`*?[]\r\n") != std::string::npos) __builtin_trap();
  }
  for (const RefusedRecordLine& line : refused) {
    if (IsPassableRuleName(line.text) || line.number < 1) __builtin_trap();
    for (char c : PrintableRuleName(line.text))
      if (c < ' ' || c >= 0x7F) __builtin_trap();
  }
  size_t carried = 0;
  for (const EnableBatch& batch : MakeEnableBatches(names)) {
    CheckBatch(batch);
    carried += batch.names.size();
  }
  if (carried != names.size()) __builtin_trap();
  return 0;
}
