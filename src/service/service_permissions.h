// Who may do what with the Windows service, as security descriptor text.
#ifndef DADERI_SERVICE_SERVICE_PERMISSIONS_H
#define DADERI_SERVICE_SERVICE_PERMISSIONS_H

// The service's access list in SDDL: SYSTEM and Administrators may do
// everything (start, stop, reconfigure, send control codes, delete, change
// the permissions); interactive, service-logon and authenticated users may
// only read it: query its status and configuration, enumerate dependents,
// interrogate it and read its permissions. Nobody else gets anything.
const char* ServicePermissionsSddl();

#endif
