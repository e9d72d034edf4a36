// The firewall tools that are always started from the system directory, so
// that a program of the same name in the current directory or on PATH never
// runs in their place.
#ifndef DADERI_FIREWALL_SYSTEM_TOOLS_H
#define DADERI_FIREWALL_SYSTEM_TOOLS_H

// When the program named first on the command line is netsh or powershell
// (with or without ".exe", in any case), its path below the system directory
// ("netsh.exe", "WindowsPowerShell\v1.0\powershell.exe"); otherwise null.
const char* SystemToolPath(const char* commandLine);

#endif
