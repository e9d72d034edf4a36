// Where the program's data files live: beside the executable.
#ifndef DADERI_CORE_DATA_FILES_H
#define DADERI_CORE_DATA_FILES_H

// "Daderi.ini", "Daderi.log", "Daderi_whitelist.txt", "Daderi_replay.txt"
// (the nonces of accepted signed knocks) and "Daderi_strict_saved.txt" (the
// inbound rules Strict disabled) in the executable's directory. Set once at
// start-up, before any other thread exists, and only read afterwards.
extern char iniFilePath[260];
extern char logFilePath[260];
extern char whitelistFilePath[260];
extern char replayFilePath[260];
extern char strictRecordPath[260];
// "Daderi_trial.txt": how the firewall profiles stood before an open trial.
extern char trialRecordPath[260];
// "Daderi_keys.txt": the team's named keys, one a line.
extern char keysFilePath[260];

// Sets the paths from the running executable's directory.
void ResolveDataFiles();
// The same from a given executable path (the last backslash ends the
// directory; without one the directory is ".\").
void ResolveDataFilesFrom(const char* executablePath);

// Gives every data file that exists and is open to more than SYSTEM and
// Administrators the protected access list, logging each one narrowed. For
// the start of the window and of the service: files left by an older
// version, copied in by hand or made by an editor get the list back.
void NarrowDataFileAccess();

#endif
