// Registering and removing the Windows service "Devededaza" for this program
// file; the command-line actions --install-service and --uninstall-service.
#ifndef DADERI_SERVICE_SERVICE_INSTALL_H
#define DADERI_SERVICE_SERVICE_INSTALL_H

// Refuses, with a log line, a program folder that users who are not
// administrators can change. Otherwise registers the service (automatic
// start, own process, LocalSystem, after MpsSvc and BFE) with the running
// program's full path, quoted, and --service as its command line, its
// description, a restart 5 s after each of its first three failures (a stop
// with a non-zero exit code counts as one), the count reset after a day, and
// permissions that leave starting, stopping, reconfiguring and control codes
// to SYSTEM and Administrators. An existing registration is updated. Logs the
// outcome; false on failure.
bool InstallService();

// Stops the service when it runs (waiting a bounded time) and removes it. An
// absent service is no failure. Logs the outcome; false on failure.
bool UninstallService();

#endif
