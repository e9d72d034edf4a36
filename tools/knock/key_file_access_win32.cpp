#include "key_file_access.h"

bool KeyFileOpenToOthers(const char*, unsigned*) { return false; }
