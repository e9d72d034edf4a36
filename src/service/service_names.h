// The Windows service "Devededaza": its names and the controls it takes
// besides stop, shutdown and parameter change.
#ifndef DADERI_SERVICE_SERVICE_NAMES_H
#define DADERI_SERVICE_SERVICE_NAMES_H

extern const char kServiceName[];
extern const char kServiceDisplayName[];
extern const char kServiceDescription[];
// What follows the quoted program path in the service's command line.
extern const char kServiceArgument[];

// User-defined controls: the maintenance commands, run inside the service.
enum ServiceMaintenanceControl : unsigned long {
  kControlCleanExpired = 128,
  kControlDeleteRules = 129,
  kControlResetFirewall = 130,
  kControlUndoStrict = 131,
  // Reads the keys file at once, closing every admission of a key now
  // disabled (--revoke-key waits for that).
  kControlReloadKeys = 132,
};

#endif
