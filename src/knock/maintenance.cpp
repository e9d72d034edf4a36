/*
 * Holds the operator's clean-up commands for the firewall and the whitelist. Each command asks its
 * question first, stops a running knock service, then calls its work function, which does the
 * firewall steps and writes the log lines. The work functions ask nothing, so they can also run
 * with no operator present.
 */
#include "maintenance.h"

#include "command_runner.h"
#include "event_log.h"
#include "firewall_rules.h"
#include "seams.h"
#include "knock_service.h"
#include "whitelist.h"

const char kDeleteRulesQuestion[] =
    "Delete all Daderi firewall rules and clear whitelist?\r\n\r\n"
    "This may disconnect current remote sessions.";
const char kResetFirewallQuestion[] =
    "Restore Windows Firewall factory default settings and rules?\r\n\r\n"
    "This runs:\r\nnetsh advfirewall reset\r\n\r\n"
    "WARNING:\r\n"
    "1. All custom firewall rules will be removed.\r\n"
    "2. Current Remote Desktop or other remote sessions may disconnect.\r\n"
    "3. Daderi whitelist will be cleared.\r\n\r\n"
    "Continue?";
const char kResetFailedText[] =
    "Firewall reset command returned an error.\r\n"
    "Please check the log and make sure the program is running as Administrator.";
const char kResetDoneText[] =
    "Windows Firewall factory default settings restored.\r\n\r\n"
    "Daderi whitelist has been cleared.\r\n"
    "Permanent UDP knock rule has been recreated.\r\n"
    "Click Start again if you want to enable Devededaza.";

namespace {

// Stops only while a run is under way, so a run that ended by itself gets no stop lines here.
void StopServiceIfRunning() {
  if (IsServiceRunning()) StopKnockService();
}

}  // namespace

void DeleteProductRulesAndWhitelist() {
  DeleteAllProductRules();
  ClearWhitelist();
  LogEvent("All Daderi firewall rules deleted.");
}

int ResetFirewallAndWhitelist() {
  LogEvent("Restoring Windows Firewall factory defaults...");
  int exitCode = RunCommand("netsh advfirewall reset");
  // Cleared before the exit code is looked at, so the whitelist is emptied whether or not the
  // reset succeeded.
  ClearWhitelist();
  if (exitCode != 0) {
    LogEvent("Firewall reset may have failed. netsh exit code=%d", exitCode);
    return exitCode;
  }
  LogEvent("Windows Firewall factory default settings restored.");
  // Re-created only after a reset that returned 0; a failed reset returns its code before this
  // step.
  RecreatePermanentKnockRule();
  LogEvent("Whitelist cleared. Permanent UDP knock rule has been recreated.");
  return 0;
}

void DeleteRulesCommand() {
  if (AskOperator(kDeleteRulesQuestion, kBoxYesNo | kBoxIconWarning) != kAnswerYes) return;
  StopServiceIfRunning();
  DeleteProductRulesAndWhitelist();
}

void ResetFirewallCommand() {
  // The second button is the default, so the reset needs an explicit Yes.
  if (AskOperator(kResetFirewallQuestion, kBoxYesNo | kBoxIconWarning | kBoxDefaultButton2) !=
      kAnswerYes)
    return;
  StopServiceIfRunning();
  if (ResetFirewallAndWhitelist() != 0) {
    AskOperator(kResetFailedText, kBoxOk | kBoxIconError);
    return;
  }
  AskOperator(kResetDoneText, kBoxOk | kBoxIconInformation);
}

// The per-port rule is also deleted by name, so it goes even where the bulk
// delete cannot run.
bool RemoveProgramRules() {
  LogEvent("Removing every Devededaza firewall rule...");
  DeletePermanentKnockRule();
  DeletePortKnockRule();
  // Only the bulk delete's exit code decides the result; the two deletes by name are not checked.
  int exitCode = DeleteAllProductRules();
  if (exitCode != 0) {
    LogEvent("Removing the Daderi firewall rules may have failed. exit code=%d", exitCode);
    return false;
  }
  LogEvent("Every Devededaza firewall rule removed.");
  return true;
}

// Strict keeps no record of what it disabled yet, so there is nothing to enable.
void UndoStrictAfterTrial() {}
