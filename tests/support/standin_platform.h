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

// The state directory for a stand-in that a Windows service started: the
// service manager gives its services an environment of its own, which no
// test can set, so a service test names its directory in the file
// "daderi_standin_dir.txt" of the Windows directory instead. Empty when
// there is no such file, and always outside Windows.
std::string ServiceStateDir();

#endif
