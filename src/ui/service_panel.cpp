#include "service_panel.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data_files.h"
#include "event_log.h"
#include "knock_keys.h"
#include "knock_service.h"
#include "log_follower.h"
#include "maintenance.h"
#include "seams.h"
#include "service_client.h"
#include "service_names.h"
#include "settings.h"
#include "settings_form.h"
#include "strict_undo.h"
#include "text_file.h"
#include "whitelist_file.h"
#include "window_view.h"

namespace {

// About what the pane shows at most (it empties itself past 200000
// characters): more lines than that in one tick are passed over, the file
// keeps them.
constexpr size_t kFollowBytesPerTick = 200000;

LogFollower serviceLog;

bool ServiceRunningOrStarting() {
  ServiceState state = QueryServiceState();
  return state == ServiceState::kRunning || state == ServiceState::kStarting;
}

// Start and Save Config write the form to the INI file, which the service
// reads at its start and on a parameter change.
void Start() {
  ReadSettingsFromForm();
  if (!StartConfirmedByOperator()) return;
  SaveSettings();
  if (ServiceRunningOrStarting()) {
    SendServiceControl(SERVICE_CONTROL_PARAMCHANGE);
  } else {
    StartInstalledService();
  }
}

void Stop() {
  if (ServiceRunningOrStarting()) StopInstalledService();
}

// The service takes what is saved at once when it runs, or else at its next
// start, which would refuse it and leave the firewall shut with nobody
// listening: what Start would refuse is not saved.
void SaveConfig() {
  SettingsRecord form = SettingsFromForm();
  if (!PassesStartChecksWithOperator(form)) return;
  PutSettingsInForce(form);
  SaveSettings();
  if (ServiceRunningOrStarting()) SendServiceControl(SERVICE_CONTROL_PARAMCHANGE);
}

// The maintenance commands run inside the service, which alone holds the
// whitelist; without it running there is nothing to send them to.
void MaintenanceCommand(unsigned long control, const char* question, unsigned style) {
  if (QueryServiceState() != ServiceState::kRunning) {
    LogEvent("The Devededaza service is not running: start it first.");
    return;
  }
  if (question != nullptr && AskOperator(question, style) != kAnswerYes) return;
  SendServiceControl(control);
}

void CleanExpired() { MaintenanceCommand(kControlCleanExpired, nullptr, 0); }

void DeleteRules() {
  MaintenanceCommand(kControlDeleteRules, kDeleteRulesQuestion, kBoxYesNo | kBoxIconWarning);
}

void ResetFirewall() {
  MaintenanceCommand(kControlResetFirewall, kResetFirewallQuestion,
                     kBoxYesNo | kBoxIconWarning | kBoxDefaultButton2);
}

// A running service does it, like the other maintenance commands. A stopped
// one has no run that could write the record meanwhile, and the rules must
// not wait for a start that a stranded machine may not manage: the window
// then does it itself, on the same record beside the same program file.
void UndoStrictCommand() {
  if (QueryServiceState() == ServiceState::kRunning) {
    SendServiceControl(kControlUndoStrict);
  } else {
    UndoStrict();
  }
}

std::vector<WhitelistPair> WhitelistFileRows() {
  std::vector<WhitelistPair> rows;
  // Opened so that the service can still replace the file meanwhile.
  FILE* file = OpenPrivateFile(whitelistFilePath, "rb");
  if (file == nullptr) return rows;
  WhitelistPair pair;
  while (ReadWhitelistPair(file, &pair)) rows.push_back(pair);
  fclose(file);
  return rows;
}

void FollowServiceLog() {
  std::string lines = ReadNewLogLines(&serviceLog, kFollowBytesPerTick);
  size_t begin = 0;
  while (begin < lines.size()) {
    size_t end = lines.find('\n', begin);
    end = end == std::string::npos ? lines.size() : end + 1;
    std::string line = lines.substr(begin, end - begin);
    // The last line of a rolled file may lack its end; the pane needs one.
    if (line.back() != '\n') line += "\r\n";
    AppendToLogPane(line.c_str());
    begin = end;
  }
}

// The file is read once, so the count in the status line and the rows of
// the view always come from the same state of it.
void RefreshEachTick() {
  std::vector<WhitelistPair> rows = WhitelistFileRows();
  bool running = QueryServiceState() == ServiceState::kRunning;
  ShowStatusLine(running ? "RUNNING (service)" : "STOPPED (service)", static_cast<int>(rows.size()));
  if (EmptyWhitelistView()) {
    TimeValue now = CurrentTime();
    for (size_t i = 0; i < rows.size(); i++) {
      AddWhitelistRow(static_cast<int>(i), rows[i].address, rows[i].expireTime, now, rows[i].key,
                      rows[i].ports);
    }
  }
  FollowServiceLog();
}

// The installed service keeps the firewall itself, from its own start on.
void Begin() {}

}  // namespace

const WindowRole servicePanelRole = {Start,           Stop,        SaveConfig,
                                     CleanExpired,    DeleteRules, ResetFirewall,
                                     UndoStrictCommand, RefreshEachTick, Begin};

void FeedLogPaneFromServiceLog() {
  // The pane is fed from the file, so lines reach it only through the follower.
  seams.deliverLogLine = NoLogPane;
  StartFollowing(&serviceLog, logFilePath);
}
