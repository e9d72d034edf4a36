// "Daderi_keys.txt" beside the other data files: the team's named keys, read
// at the start of a run and again whenever the file's stamp changes, and
// written by the command-line actions that add and revoke keys. Absent means
// no keys. No caller holds accessLock.
#ifndef DADERI_KNOCK_KEYS_STORE_H
#define DADERI_KNOCK_KEYS_STORE_H

#include <cstddef>
#include <string>

#include "file_stamp.h"
#include "keys_file.h"

// A keys file larger than this is not read: ample for some fifty thousand
// keys, and a bound on what one careless copy can make the service hold.
constexpr size_t kMostKeysFileBytes = 8u << 20;

// The file's stamp now, to be compared with the one LoadKeysFile gave.
FileStamp KeysFileStamp();
// Reads the file into *ring, replacing its keys, and sets *stamp to the
// stamp taken before reading (an edit made meanwhile shows at the next look).
// Each line skipped is logged "Keys file line %d ignored: %s". No file: an
// empty ring. False, with *ring untouched, when the file exists but cannot be
// read or is too large (logged), so the keys in force stay.
bool LoadKeysFile(KeyRing* ring, FileStamp* stamp);
// Appends one line (from FormatKeyLine), after a line end when the file's
// last line has none, writing the file whole with the data files' access
// list; every line is kept, with CR LF line ends. False, with the file as it
// was and *error the platform's error number, when it cannot be read or
// written.
bool AppendKeyLine(const std::string& line, unsigned long* error);
// Marks the key disabled in the file (RevokeKeyInText) and writes it back the
// same way when anything changed. kUnknown also when there is no file. On a
// failure to read or write, false with *error set; *outcome tells what the
// text held.
bool RevokeKeyInFile(const char* name, KeyRevocation* outcome, unsigned long* error);

#endif
