// The command-line actions that manage the team's keys: --add-key,
// --revoke-key and --list-keys. Each checks what it was given, says what it
// did or why it refused on the console (the text it hands back) and in one
// log line, and gives the exit code 0 or 1. No secret reaches either: the new
// key's secret goes into the keys file and the client key file only.
#ifndef DADERI_UI_KEY_ACTIONS_H
#define DADERI_UI_KEY_ACTIONS_H

#include <cstddef>
#include <string>

#include "program_options.h"

// How --revoke-key reaches the Windows service that runs from this program's
// folder, which keeps the whitelist while it runs. Tests put in their own.
struct KeyServiceLink {
  bool (*runs)();        // installed for this program and running
  bool (*reloadKeys)();  // asks it to read the keys file at once (control 132)
  void (*pause)(int milliseconds);
  // How long the action waits for the service to close the admissions.
  int waitLimitMs;
  // With no service running: removes the key's admissions that the
  // whitelist file lists, with their rules; how many.
  size_t (*closeListedAdmissions)(const char* key);
};
// The real one: the service manager's answer on Windows, no service on POSIX.
KeyServiceLink SystemKeyServiceLink();

// Runs the key action the options name, or reports their error (a command
// line that names a key action reports its own mistakes on the console).
// Appends to *console what the user is to read; returns the exit code.
int RunKeyAction(const ProgramOptions& options, const KeyServiceLink& link, std::string* console);

// A running service is asked to read the keys file at once, so that the
// new key works without the wait for its next look at the file.
int AddKey(const ProgramOptions& options, const KeyServiceLink& link, std::string* console);
int RevokeKey(const std::string& name, const KeyServiceLink& link, std::string* console);
int ListKeys(std::string* console);

// The number of whitelist file lines whose fields include "key=NAME": the
// admissions the key opened that the file still lists.
size_t CountKeyAdmissions(const std::string& whitelistText, const std::string& name);
// The path of the client key file for a key: NAME.ddkey beside the data files.
std::string ClientKeyFilePath(const std::string& name);

#endif
