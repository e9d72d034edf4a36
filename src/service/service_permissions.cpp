#include "service_permissions.h"

// The control codes 128-130 run firewall maintenance as SYSTEM, so sending
// them (CR), like starting (RP) and stopping (WP), is for administrators
// only. The readers get GENERIC_READ's share for a service: CC (query
// config), LC (query status), SW (enumerate dependents), LO (interrogate)
// and RC (read the permissions), so the window of a user who is not an
// administrator still shows the service's state.
const char* ServicePermissionsSddl() {
  return "D:"
         "(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;SY)"
         "(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
         "(A;;CCLCSWLORC;;;IU)"
         "(A;;CCLCSWLORC;;;SU)"
         "(A;;CCLCSWLORC;;;AU)";
}
