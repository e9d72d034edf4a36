/*
 * Defines the service's registered name, display name, description and the argument that marks a
 * start as the service.
 */
#include "service_names.h"

const char kServiceName[] = "Devededaza";
const char kServiceDisplayName[] = "Devededaza knock listener";
const char kServiceDescription[] =
    "Listens on the UDP knock port and opens Windows Firewall, per address and for a limited "
    "time, to whoever knocks with the Open password.";
const char kServiceArgument[] = "--service";
