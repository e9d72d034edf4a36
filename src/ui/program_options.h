// The command line of Devededaza.exe: the window's own option, the actions
// that run without a window for installers and scripts, and the entry of the
// Windows service. No Win32 in it, so both builds test it.
#ifndef DADERI_UI_PROGRAM_OPTIONS_H
#define DADERI_UI_PROGRAM_OPTIONS_H

#include <string>

enum class ProgramAction {
  kWindow,            // the window (the default)
  kRemoveRules,       // --remove-rules: every firewall rule the program made goes
  kUndoStrict,        // --undo-strict: the inbound rules Strict disabled are enabled again
  kImportConfig,      // --import-config FILE: FILE becomes Daderi.ini where there is none
  kInstallService,    // --install-service: register (or update) the Windows service
  kUninstallService,  // --uninstall-service: stop and remove it
  kStartService,      // --start-service: start it and wait until it runs
  // --start-new-service: the same for a service registered just now; when it
  // does not run, it is removed again with every rule of the program
  kStartNewService,
  kService,           // --service: the entry the service manager starts
  // The team's keys, reported on the console as well as in the log:
  kAddKey,            // --add-key NAME [--ports LIST] [--ttl S] [--expires DATE]
  kRevokeKey,         // --revoke-key NAME
  kListKeys,          // --list-keys
};

// Whether the action reports on the console it was started from.
bool IsKeyAction(ProgramAction action);

struct ProgramOptions {
  ProgramAction action = ProgramAction::kWindow;
  bool start = false;      // --start: press Start once the window is up
  std::string configFile;  // of --import-config
  // The key options as typed: the key actions check them, so that each
  // refusal is theirs to report. keyPorts, keyTtl and keyExpires are those
  // of --add-key; empty when not given.
  std::string keyName;
  std::string keyPorts;
  std::string keyTtl;
  std::string keyExpires;
  // Why the command line cannot be followed; empty when it can. When it names
  // a key action, action says which even with an error, so that the error
  // goes where that action reports.
  std::string error;
};

// Reads the arguments after the program name (WinMain's command line), split
// as the C runtime splits them, so a quoted file name may hold blanks.
ProgramOptions ParseProgramOptions(const char* commandLine);

#endif
