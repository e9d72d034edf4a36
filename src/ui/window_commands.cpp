/*
 * Turns the window's commands into work. RunWindowCommand maps each of eight button ids to one
 * operation of the chosen role, except Clear Log View, which empties the log pane itself, and
 * ignores any other id. HandleCloseRequest answers WM_CLOSE by stopping the service when
 * IsServiceRunning reports it running, then asking the operator, and destroys the window only on
 * Yes.
 */
#include "window_commands.h"

#include <windows.h>

#include "control_ids.h"
#include "knock_service.h"
#include "seams.h"
#include "window_view.h"

const char kExitQuestion[] =
    "Exit program?\r\n\r\nChoose Yes to exit.\r\nExisting Daderi firewall rules will remain "
    "unless you used Delete Daderi Rules.";

void RunWindowCommand(const WindowRole& role, int id) {
  switch (id) {
    case kStartButtonId:
      role.start();
      break;
    case kStopButtonId:
      role.stop();
      break;
    case kSaveConfigButtonId:
      role.saveConfig();
      break;
    case kCleanExpiredButtonId:
      role.cleanExpired();
      break;
    case kDeleteRulesButtonId:
      role.deleteRules();
      break;
    case kClearLogButtonId:
      ClearLogPane();
      break;
    case kResetFirewallButtonId:
      role.resetFirewall();
      break;
    case kUndoStrictButtonId:
      role.undoStrict();
      break;
    default:
      break;
  }
}

// As the service's panel the window runs no knock service of its own, so
// closing it leaves the Windows service listening.
void HandleCloseRequest(HWND window) {
  // The stop comes before the question, so it happens whether or not the operator then chooses to
  // exit.
  if (IsServiceRunning()) StopKnockService();
  if (AskOperator(kExitQuestion, kBoxYesNo | kBoxIconQuestion) == kAnswerYes) {
    DestroyWindow(window);
  }
}
