#include "program_options.h"

#include <cstring>
#include <vector>

#include "windows_command_line.h"

namespace {

// The arguments of a command line that lacks the program name.
std::vector<std::string> SplitArguments(const char* commandLine) {
  std::string line = std::string("Devededaza ") + (commandLine ? commandLine : "");
  std::vector<char> storage(SplitStorageSize(line.size()));
  std::vector<char*> argv(SplitArgvSize(line.size()));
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

bool SetAction(ProgramOptions* options, ProgramAction action, const std::string& argument) {
  if (options->action != ProgramAction::kWindow) {
    options->error = "Only one action may be given: " + argument;
    return false;
  }
  options->action = action;
  return true;
}

}  // namespace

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
      if (!SetAction(&options, ProgramAction::kImportConfig, argument)) break;
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        options.error = "--import-config needs a file name.";
      } else {
        options.configFile = arguments[++i];
      }
    } else {
      options.error = "Unknown command-line option: " + argument;
    }
  }
  if (options.error.empty() && options.start && options.action != ProgramAction::kWindow)
    options.error = "--start goes with the window only.";
  return options;
}
