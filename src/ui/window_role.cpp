/*
 * Chooses once: the window's own knock service, or the service panel, which first starts feeding
 * the log pane from the service log.
 */
#include "window_role.h"

#include "own_service_role.h"
#include "service_client.h"
#include "service_panel.h"

const WindowRole& ChooseWindowRole() {
  if (!ServiceInstalledForThisProgram()) return ownServiceRole;
  FeedLogPaneFromServiceLog();
  return servicePanelRole;
}
