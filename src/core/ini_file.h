// Windows private-profile (INI) access: the real profile functions on Windows,
// our own implementation of the same observable behaviour elsewhere.
#ifndef DADERI_CORE_INI_FILE_H
#define DADERI_CORE_INI_FILE_H

#include <cstdint>

// The integer of section/key, read as GetPrivateProfileIntA reads it; the
// default when the file, the section or the key is absent.
int32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// The text of section/key cut to size - 1 characters and terminated, as
// GetPrivateProfileStringA gives it; the default text when absent. Returns
// the number of characters copied.
uint32_t IniReadString(const char* section, const char* key, const char* defaultValue,
                       char* out, uint32_t size, const char* path);

// Sets section/key to value as WritePrivateProfileStringA does: creates file
// and section, keeps other keys and sections and the place of an existing key,
// appends a new key at the end of its section. False when the file cannot be
// written.
bool IniWriteString(const char* section, const char* key, const char* value, const char* path);

// True for the blanks the profile functions drop around section names, keys
// and values: space, \t, \v, \f and Ctrl-Z (the line ends are not among them).
bool IsProfileBlank(char c);

#endif
