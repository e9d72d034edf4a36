/*
 * Turns WinMain's command line into one ProgramOptions. The line is split as the C runtime splits
 * it, and each argument is then matched in turn against --start, the plain actions,
 * --import-config and the key options. Parsing stops at the first error, and only the first action
 * given is kept. Once the loop ends, the --add-key values and --start are checked against the
 * chosen action; a key action stays set even with an error, so that it can report the error
 * itself.
 */
#include "program_options.h"

#include <cstring>
#include <vector>

#include "windows_command_line.h"

namespace {

// The arguments of a command line that lacks the program name.
std::vector<std::string> SplitArguments(const char* commandLine) {
  // The program name goes first so the splitter reads the rest as the arguments that follow it;
  // index 0 is skipped at the loop below, and a null command line gives no arguments.
  std::string line = std::string("Devededaza ") + (commandLine ? commandLine : "");
  std::vector<char> storage(SplitStorageSize(line.size()));
  std::vector<char*> argv(SplitArgvSize(line.size()));
  // count is the number of argv entries filled, the program name included.
  int count = SplitWindowsCommandLine(line.c_str(), storage.data(), storage.size(), argv.data(),
                                      argv.size());
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(argv[i]);
  return arguments;
}

struct ActionName {
  const char* option;
  ProgramAction action;
};

// The actions that take no value.
const ActionName kPlainActions[] = {
    {"--remove-rules", ProgramAction::kRemoveRules},
    {"--undo-strict", ProgramAction::kUndoStrict},
    {"--install-service", ProgramAction::kInstallService},
    {"--uninstall-service", ProgramAction::kUninstallService},
    {"--start-service", ProgramAction::kStartService},
    {"--start-new-service", ProgramAction::kStartNewService},
    {"--service", ProgramAction::kService},
};

const ProgramAction* PlainAction(const std::string& argument) {
  for (const ActionName& name : kPlainActions) {
    if (argument == name.option) return &name.action;
  }
  return nullptr;
}

// The first action wins: "--service --list-keys" keeps kService and sets "Only one action may be
// given: --list-keys".
bool SetAction(ProgramOptions* options, ProgramAction action, const std::string& argument) {
  if (options->action != ProgramAction::kWindow) {
    options->error = "Only one action may be given: " + argument;
    return false;
  }
  options->action = action;
  return true;
}

// A key option's value: false, with the error, when it is missing, empty or
// another option ("--add-key --ports rdp" lacks the name; no name, list, time
// or date starts with "--").
bool TakeValue(const std::vector<std::string>& arguments, size_t* i, const char* what,
               std::string* value, ProgramOptions* options) {
  // "--ttl" as the last argument fails the size test and gives "--ttl needs a number of seconds.";
  // on success *i moves onto the value, so the caller's ++i goes on to the next option.
  if (*i + 1 >= arguments.size() || arguments[*i + 1].empty() ||
      arguments[*i + 1].compare(0, 2, "--") == 0) {
    options->error = arguments[*i] + " needs " + what + ".";
    return false;
  }
  *value = arguments[++*i];
  return true;
}

struct KeyValueOption {
  const char* option;
  // The member pointer picks which string of ProgramOptions receives the value, so one table and
  // one loop serve all three options.
  std::string ProgramOptions::*value;
  const char* what;
};

// The options that only --add-key takes.
const KeyValueOption kAddKeyOptions[] = {
    {"--ports", &ProgramOptions::keyPorts, "a port list"},
    {"--ttl", &ProgramOptions::keyTtl, "a number of seconds"},
    {"--expires", &ProgramOptions::keyExpires, "a date (YYYY-MM-DD)"},
};

const KeyValueOption* AddKeyOption(const std::string& argument) {
  for (const KeyValueOption& option : kAddKeyOptions) {
    if (argument == option.option) return &option;
  }
  return nullptr;
}

// The key options; false when the argument is none of them.
bool TakeKeyOption(const std::vector<std::string>& arguments, size_t* i, ProgramOptions* options) {
  const std::string& argument = arguments[*i];
  if (argument == "--add-key" || argument == "--revoke-key") {
    ProgramAction action =
        argument == "--add-key" ? ProgramAction::kAddKey : ProgramAction::kRevokeKey;
    // The name is taken only once the action is set; otherwise SetAction's error stands and the
    // value is left for the loop, which stops.
    if (SetAction(options, action, argument))
      TakeValue(arguments, i, "a key name", &options->keyName, options);
  } else if (argument == "--list-keys") {
    SetAction(options, ProgramAction::kListKeys, argument);
  } else if (const KeyValueOption* option = AddKeyOption(argument)) {
    std::string value;
    // Returning true keeps TakeValue's error from being replaced by "Unknown command-line option".
    if (!TakeValue(arguments, i, option->what, &value, options)) return true;
    // TakeValue never stores an empty value, so empty here means not yet given: "--ttl 60 --ttl
    // 90" keeps 60 and sets "--ttl may be given once."
    if (!(options->*option->value).empty()) {
      options->error = argument + " may be given once.";
    } else {
      options->*option->value = value;
    }
  } else {
    return false;
  }
  return true;
}

bool AnyAddKeyValue(const ProgramOptions& options) {
  for (const KeyValueOption& option : kAddKeyOptions) {
    if (!(options.*option.value).empty()) return true;
  }
  return false;
}

}  // namespace

bool IsKeyAction(ProgramAction action) {
  return action == ProgramAction::kAddKey || action == ProgramAction::kRevokeKey ||
         action == ProgramAction::kListKeys;
}

ProgramOptions ParseProgramOptions(const char* commandLine) {
  ProgramOptions options;
  std::vector<std::string> arguments = SplitArguments(commandLine);
  for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--start") {
      options.start = true;
    } else if (const ProgramAction* action = PlainAction(argument)) {
      SetAction(&options, *action, argument);
    } else if (argument == "--import-config") {
      // The error is already set by SetAction; break skips reading a file name for an action that
      // was refused.
      if (!SetAction(&options, ProgramAction::kImportConfig, argument)) break;
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        options.error = "--import-config needs a file name.";
      } else {
        options.configFile = arguments[++i];
      }
    } else if (!TakeKeyOption(arguments, &i, &options)) {
      options.error = "Unknown command-line option: " + argument;
    }
  }
  // Checked after the loop because the order is free: "--ttl 60 --add-key bob" passes, "--ports
  // rdp --list-keys" is refused here.
  if (options.error.empty() && AnyAddKeyValue(options) &&
      options.action != ProgramAction::kAddKey)
    options.error = "--ports, --ttl and --expires go with --add-key only.";
  // Any action with --start is refused, e.g. "--start --service".
  if (options.error.empty() && options.start && options.action != ProgramAction::kWindow)
    options.error = "--start goes with the window only.";
  return options;
}
