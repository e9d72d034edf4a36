#include "ini_file.h"

// Ctrl-Z counts as a blank too: old editors end files with it.
bool IsProfileBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }
