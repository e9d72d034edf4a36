// Registering and removing the Windows service "Devededaza" for this program
// file; the command-line actions --install-service and --uninstall-service.
#ifndef DADERI_SERVICE_SERVICE_INSTALL_H
#define DADERI_SERVICE_SERVICE_INSTALL_H

// Registers the service (automatic start, own process, LocalSystem) with the
// running program's full path, quoted, and --service as its command line, its
// description, and a restart 5 s after each of its first three failures, the
// count reset after a day. An existing registration is updated. Logs the
// outcome; false on failure.
bool InstallService();

// Stops the service when it runs (waiting a bounded time) and removes it. An
// absent service is no failure. Logs the outcome; false on failure.
bool UninstallService();

#endif
