// What the firewall stand-in needs from the platform it runs on.
#ifndef DADERI_TESTS_SUPPORT_STANDIN_PLATFORM_H
#define DADERI_TESTS_SUPPORT_STANDIN_PLATFORM_H

#include <string>

// The command line exactly as the starter passed it.
std::string OwnCommandLine(int argc, char** argv);

// The full path of the running executable.
std::string OwnProgramPath();

// Output bytes go out as written, without line-end translation.
void UseBinaryOutput();

#endif
