#include "service_panel.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control_ids.h"
#include "data_files.h"
#include "event_log.h"
#include "log_follower.h"
#include "main_window.h"
#include "maintenance.h"
#include "seams.h"
#include "service_client.h"
#include "knock_service.h"
#include "service_names.h"
#include "settings.h"
#include "settings_form.h"
#include "text_file.h"
#include "whitelist_file.h"
#include "window_commands.h"

bool windowIsServicePanel = false;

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
void StartCommand() {
  ReadSettingsFromForm();
  if (!StartConfirmedByOperator()) return;
  SaveSettings();
  if (ServiceRunningOrStarting()) {
    SendServiceControl(SERVICE_CONTROL_PARAMCHANGE);
  } else {
    StartInstalledService();
  }
}

void StopCommand() {
  if (ServiceRunningOrStarting()) StopInstalledService();
}

void SaveConfigCommand() {
  ReadSettingsFromForm();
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

}  // namespace

void ChooseWindowRole() {
  windowIsServicePanel = ServiceInstalledForThisProgram();
  if (!windowIsServicePanel) return;
  // The pane is fed from the file, so lines reach it only through the follower.
  seams.deliverLogLine = NoLogPane;
  StartFollowing(&serviceLog, logFilePath);
}

void RunPanelCommand(int id) {
  switch (id) {
    case kStartButtonId:
      StartCommand();
      break;
    case kStopButtonId:
      StopCommand();
      break;
    case kSaveConfigButtonId:
      SaveConfigCommand();
      break;
    case kCleanExpiredButtonId:
      MaintenanceCommand(kControlCleanExpired, nullptr, 0);
      break;
    case kDeleteRulesButtonId:
      MaintenanceCommand(kControlDeleteRules, kDeleteRulesQuestion, kBoxYesNo | kBoxIconWarning);
      break;
    case kClearLogButtonId:
      SetWindowTextA(logPane, "");
      break;
    case kResetFirewallButtonId:
      MaintenanceCommand(kControlResetFirewall, kResetFirewallQuestion,
                         kBoxYesNo | kBoxIconWarning | kBoxDefaultButton2);
      break;
    default:
      break;
  }
}

void UpdatePanelStatusLine() {
  bool running = QueryServiceState() == ServiceState::kRunning;
  ShowStatusLine(running ? "RUNNING (service)" : "STOPPED (service)",
                 static_cast<int>(WhitelistFileRows().size()));
}

void RefreshPanelWhitelistView() {
  SendMessageA(whitelistView, LVM_DELETEALLITEMS, 0, 0);
  TimeValue now = CurrentTime();
  std::vector<WhitelistPair> rows = WhitelistFileRows();
  for (size_t i = 0; i < rows.size(); i++) {
    AddWhitelistRow(static_cast<int>(i), rows[i].address, rows[i].expireTime, now);
  }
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
