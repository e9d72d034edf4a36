/*
 * Tests the main window's command handling inside one process: the status line and whitelist view
 * refresh, the log pane's size rule, log lines posted to the window, the exit question, and
 * refusal of a Save Config that Start would refuse. Buttons are pressed by sending WM_COMMAND with
 * BN_CLICKED and then pumping the queue, so follow-up work posted by a command is done before the
 * checks. ScriptedOperator answers and records the message boxes, LogCapture collects the logged
 * lines, and BeginRun makes the service count as running without a worker.
 */
#include "window_commands.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data_files.h"
#include "event_log.h"
#include "knock_service.h"
#include "own_service_role.h"
#include "service_panel.h"
#include "settings.h"
#include "settings_fields.h"
#include "settings_form.h"
#include "start_checks.h"
#include "whitelist.h"
#include "whitelist_seed.h"
#include "window_in_process.h"
#include "window_view.h"

namespace {

class WindowCommandsTest : public WindowInProcess {
 protected:
  // Reads the first three columns of each row through LVM_GETITEMTEXTA into a 128-byte buffer that
  // starts empty, so a cell with no text yields "".
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> rows;
    int count = static_cast<int>(SendMessageA(whitelistView, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; row++) {
      std::vector<std::string> cells;
      for (int column = 0; column < 3; column++) {
        char text[128] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(whitelistView, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        cells.push_back(text);
      }
      rows.push_back(cells);
    }
    return rows;
  }

  void Command(int id) {
    // lParam 0 carries no control handle; the command is dispatched by its id alone.
    SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    Pump();
  }
};

// Walks only the direct children of the window, so the count of 31 covers every control and label
// created on it.
TEST_F(WindowCommandsTest, EveryControlUsesTheDefaultGuiFont) {
  LRESULT font = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  int controls = 0;
  for (HWND child = GetWindow(mainWindow, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    EXPECT_EQ(font, SendMessageA(child, WM_GETFONT, 0, 0)) << GetDlgCtrlID(child);
    controls++;
  }
  EXPECT_EQ(31, controls);
}

TEST_F(WindowCommandsTest, StatusLineShowsTheValuesInForce) {
  SettingsRecord s = SnapshotSettings();
  s.Port = 1234;
  s.TTL = 77;
  // 5 rather than 1, to show that any nonzero value prints as ON.
  s.StrictDisableOldInboundRules = 5;
  CommitSettings(s);
  AdmitUntil("10.0.0.1", 1);
  // Both expiry times are long past, yet the count still shows 2, so expired entries are counted
  // until swept.
  AdmitUntil("10.0.0.2", 2);
  UpdateStatusLine();
  EXPECT_EQ("Status: STOPPED | UDP Port: 1234 | Whitelist: 2 | TTL: 77 sec | Strict: ON",
            Text(statusLine));
}

TEST_F(WindowCommandsTest, FirstTickWithDefaultsShowsStopped) {
  // Before the first tick the line still holds its initial short text.
  EXPECT_EQ("Status: stopped", Text(statusLine));
  // Timer id 1 builds the full line from the defaults: port 45678, TTL 1800 and Strict OFF.
  SendMessageA(mainWindow, WM_TIMER, 1, 0);
  EXPECT_EQ("Status: STOPPED | UDP Port: 45678 | Whitelist: 0 | TTL: 1800 sec | Strict: OFF",
            Text(statusLine));
}

TEST_F(WindowCommandsTest, RefreshListsEveryEntryWithItsSecondsLeft) {
  // The clock stands at 1700000000. The entries have 100 seconds left, are 10 seconds past expiry,
  // and expire exactly now.
  FakeClock clock(1700000000);
  AdmitUntil("192.0.2.7", 1700000100);
  AdmitUntil("192.0.2.8", 1699999990);  // expired, not swept yet
  AdmitUntil("192.0.2.9", 1700000000);
  SendMessageA(mainWindow, WM_TIMER, 1, 0);
  char expiry[64];
  FormatLocalTimestamp(1700000100, expiry, sizeof expiry);
  std::vector<std::vector<std::string>> rows = Rows();
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"192.0.2.7", expiry, "100"}), rows[0]);
  EXPECT_EQ("192.0.2.8", rows[1][0]);
  // An expired entry shows 0, not -10.
  EXPECT_EQ("0", rows[1][2]);
  EXPECT_EQ("0", rows[2][2]);

  // After 40 seconds the first entry shows 100 - 40 = 60.
  clock.Advance(40);
  RefreshWhitelistView();
  rows = Rows();
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("60", rows[0][2]);
}

TEST_F(WindowCommandsTest, LogPaneHoldsTwoHundredThousandCharactersAndOneMoreLine) {
  SetWindowTextA(logPane, "");
  std::string line(998, 'x');
  line += "\r\n";
  // 200 lines of 998 characters plus CRLF make exactly 200000 characters.
  for (int i = 0; i < 200; i++) AppendToLogPane(line.c_str());
  ASSERT_EQ(200000, GetWindowTextLengthA(logPane));

  // Not more than 200000 yet: the longest window line still goes in whole.
  std::string longest(2297, 'y');
  longest += "\r\n";
  // At exactly 200000 the pane is not yet over the limit, so the 2299-character line is added
  // whole: 200000 + 2299 = 202299.
  AppendToLogPane(longest.c_str());
  EXPECT_EQ(202299, GetWindowTextLengthA(logPane));
  std::string pane = Text(logPane);
  EXPECT_EQ(longest, pane.substr(200000));

  // Past 200000: the pane is emptied and the line stands alone.
  AppendToLogPane("[stamp] next\r\n");
  EXPECT_EQ("[stamp] next\r\n", Text(logPane));
}

TEST_F(WindowCommandsTest, AppendGoesToTheEndWhateverIsSelected) {
  SetWindowTextA(logPane, "first\r\n");
  // Three characters are selected; the append must not replace them.
  SendMessageA(logPane, EM_SETSEL, 0, 3);
  AppendToLogPane("second\r\n");
  EXPECT_EQ("first\r\nsecond\r\n", Text(logPane));
}

TEST_F(WindowCommandsTest, PostedLogLinesReachThePaneAndNullIsIgnored) {
  SetWindowTextA(logPane, "");
  // Posted first, with a null lParam; the pane must stay unchanged by it, so only the LogEvent
  // line appears.
  PostMessageA(mainWindow, WM_APPEND_LOG, 0, 0);
  LogEvent("posted %d", 7);
  // The line reaches the pane only once the queue is pumped.
  Pump();
  std::string pane = Text(logPane);
  EXPECT_NE(std::string::npos, pane.find("] posted 7\r\n")) << pane;
}

TEST_F(WindowCommandsTest, ClearLogViewEmptiesOnlyThePane) {
  LogEvent("before clear");
  Pump();
  Command(kClearLogButtonId);
  EXPECT_EQ("", Text(logPane));
  // Clearing touches the pane only; the log file still holds the earlier line.
  EXPECT_NE(std::string::npos, files().LogBytes().find("before clear"));
  LogEvent("after clear");
  Pump();
  std::string pane = Text(logPane);
  // After a clear, the next line starts at the top of the pane with its stamp.
  EXPECT_EQ(0u, pane.find("["));
  EXPECT_NE(std::string::npos, pane.find("] after clear\r\n"));
}

TEST_F(WindowCommandsTest, StartWhileRunningLeavesTheFormUnread) {
  LogCapture log;
  // A run begun without a worker is enough to count as running.
  std::shared_ptr<KnockRun> run = BeginRun();
  ASSERT_TRUE(IsServiceRunning());
  SetWindowTextA(portEdit, "999");
  Command(kStartButtonId);
  EXPECT_EQ(std::vector<std::string>{"Already running."}, log.Messages());
  // The typed 999 was not taken: the port keeps its default.
  EXPECT_EQ(45678, SnapshotSettings().Port);
  // Ends the run so it does not carry over as a running service.
  CancelRun(*run);
}

TEST_F(WindowCommandsTest, CloseAnsweredNoKeepsTheWindow) {
  ScriptedOperator answers;
  answers.Answer(kAnswerNo);
  SendMessageA(mainWindow, WM_CLOSE, 0, 0);
  ASSERT_EQ(1u, answers.Shown().size());
  EXPECT_EQ(kExitQuestion, answers.Shown()[0].text);
  EXPECT_EQ(kBoxYesNo | kBoxIconQuestion, answers.Shown()[0].style);
  EXPECT_TRUE(IsWindow(mainWindow));
}

TEST_F(WindowCommandsTest, CloseAnsweredYesDestroysTheWindow) {
  ScriptedOperator answers;
  answers.Answer(kAnswerYes);
  SendMessageA(mainWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(mainWindow));
  MSG quit;
  // A Yes destroys the window and posts WM_QUIT with exit code 0.
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(0u, quit.wParam);
}

// A message box runs a modal loop that dispatches what is posted meanwhile.
// This operator plays that: while its first box is up, a Start and a close
// request arrive.
std::vector<std::string> boxesShown;
// Only the first box sends the Start and close requests; every box is answered No.
int AnswerWithMessagesArriving(const char* text, unsigned) {
  boxesShown.push_back(text);
  if (boxesShown.size() == 1) {
    SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(kStartButtonId, BN_CLICKED), 0);
    SendMessageA(mainWindow, WM_CLOSE, 0, 0);
  }
  return kAnswerNo;
}

TEST_F(WindowCommandsTest, CommandsDoNotNestInsideAnotherCommandsBox) {
  boxesShown.clear();
  // The installed answer function is saved, so it can be put back once the case is done.
  int (*window)(const char*, unsigned) = seams.askOperator;
  seams.askOperator = AnswerWithMessagesArriving;
  SetWindowTextA(portEdit, "999");
  // Delete Rules shows a box, and AnswerWithMessagesArriving sends the two requests from inside
  // it.
  SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(kDeleteRulesButtonId, BN_CLICKED), 0);
  // The Start was dropped, so the form stayed unread ...
  EXPECT_EQ(45678, SnapshotSettings().Port);
  ASSERT_EQ(1u, boxesShown.size());
  // ... and the close request comes once the command has ended.
  Pump();
  // Restored before the count is asserted, so a failure there leaves no scripted answer in place.
  seams.askOperator = window;
  ASSERT_EQ(2u, boxesShown.size());
  // The deferred close request asks the exit question; the No answer keeps the window.
  EXPECT_EQ(kExitQuestion, boxesShown[1]);
  EXPECT_TRUE(IsWindow(mainWindow));
}

// Save Config while the knock service runs puts the form in force at once,
// and the panel's file is what the service starts with: a form that Start
// would refuse must not get in that way.
class SaveConfigTest : public WindowCommandsTest {
 protected:
  // The file's port 40001 and passwords differ from every form value, so the test can see which
  // source is in force.
  std::string InitialIni() const override {
    return "[Auth]\r\nPort=40001\r\nPassword=saved-open-0123456789\r\n"
           "ClosePassword=saved-close-0123456789\r\n";
  }
  // Raw bytes, so a refused save can be shown to leave the file exactly as it was.
  std::string IniBytes() const { return ReadFileBytes(iniFilePath); }
};

struct RefusedForm {
  const char* name;
  const char* open;
  const char* close;
  const char* boxText;
};

// The open text in the short-password case is 15 characters. Open and close texts of 20 characters
// pass elsewhere.
const RefusedForm kRefusedForms[] = {
    // An empty field stands for a built-in password, which everybody knows.
    {"EmptyOpenField", "", "form-close-0123456789", kBuiltInOpenPasswordText},
    {"EmptyCloseField", "form-open-0123456789", "", kBuiltInClosePasswordText},
    {"ShortOpen", "fifteen-chars-x", "form-close-0123456789", kOpenPasswordTooShortText},
    {"EqualPasswords", "form-same-0123456789", "form-same-0123456789", kPasswordsEqualText},
};

void PrintTo(const RefusedForm& c, std::ostream* os) { *os << c.name; }

class RefusedSaveTest : public SaveConfigTest,
                        public ::testing::WithParamInterface<RefusedForm> {
 protected:
  void FillForm() {
    // 40002 differs from the file's 40001, so a port taken over from the form is visible.
    SetWindowTextA(portEdit, "40002");
    SetWindowTextA(openPasswordEdit, GetParam().open);
    SetWindowTextA(closePasswordEdit, GetParam().close);
  }
  // The box Save Config showed is Start's, and nothing was written or taken.
  void ExpectRefusedLikeStart(const ScriptedOperator& answers, const LogCapture& log,
                              const std::string& iniBefore) {
    // The first box comes from Save Config and the second from Start on the same form; both must
    // match in text and style.
    std::vector<ScriptedOperator::Box> boxes = answers.Shown();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(GetParam().boxText, boxes[0].text);
    EXPECT_EQ(boxes[1].text, boxes[0].text);
    EXPECT_EQ(kBoxOk | kBoxIconWarning, boxes[0].style);
    EXPECT_EQ(boxes[1].style, boxes[0].style);
    EXPECT_EQ(iniBefore, IniBytes());
    // No line may be logged; the first one is streamed to show what was logged.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
  }
};

TEST_P(RefusedSaveTest, WhileTheServiceRunsIsRefusedLikeStart) {
  std::string iniBefore = IniBytes();
  // A run begun without a worker is enough to count as running.
  std::shared_ptr<KnockRun> run = BeginRun();
  ASSERT_TRUE(IsServiceRunning());
  FillForm();
  ScriptedOperator answers;
  LogCapture log;
  Command(kSaveConfigButtonId);
  SettingsRecord inForce = SnapshotSettings();
  // A refused save leaves the file's settings in force while the run goes on.
  EXPECT_EQ(40001, inForce.Port);
  EXPECT_STREQ("saved-open-0123456789", inForce.Password);
  EXPECT_STREQ("saved-close-0123456789", inForce.ClosePassword);
  CancelRun(*run);
  // The run is ended so that Start runs its checks instead of logging that it is already running.
  ASSERT_FALSE(IsServiceRunning());
  Command(kStartButtonId);
  ExpectRefusedLikeStart(answers, log, iniBefore);
}

// The panel is called directly: the window in this process is never the
// panel, since the service is not installed for the test program.
TEST_P(RefusedSaveTest, AsTheServicesPanelIsRefusedLikeStart) {
  std::string iniBefore = IniBytes();
  FillForm();
  ScriptedOperator answers;
  LogCapture log;
  // The panel's handlers are called directly.
  servicePanelRole.saveConfig();
  EXPECT_EQ(40001, SnapshotSettings().Port);
  EXPECT_STREQ("saved-open-0123456789", SnapshotSettings().Password);
  servicePanelRole.start();
  ExpectRefusedLikeStart(answers, log, iniBefore);
}

TEST_P(RefusedSaveTest, WhileTheServiceIsStoppedIsSavedAsBefore) {
  FillForm();
  ScriptedOperator answers;
  LogCapture log;
  Command(kSaveConfigButtonId);
  // With the service stopped, even these forms are saved without a box.
  EXPECT_TRUE(answers.Shown().empty());
  SettingsRecord saved = ReadSettingsFile();
  EXPECT_EQ(40002, saved.Port);
  EXPECT_EQ(40002, SnapshotSettings().Port);
  EXPECT_STREQ(SnapshotSettings().Password, saved.Password);
  EXPECT_STREQ(SnapshotSettings().ClosePassword, saved.ClosePassword);
  // Waited for, since the saved line may come after the command returns.
  EXPECT_TRUE(log.WaitFor(std::string("Config saved: ") + iniFilePath));
}

INSTANTIATE_TEST_SUITE_P(Forms, RefusedSaveTest, ::testing::ValuesIn(kRefusedForms), CaseName());

TEST_F(SaveConfigTest, WhileTheServiceRunsAFormStartAcceptsIsSaved) {
  std::shared_ptr<KnockRun> run = BeginRun();
  SetWindowTextA(portEdit, "40002");
  // The close field keeps the file's value, which differs from this open text, so Start's checks
  // pass.
  SetWindowTextA(openPasswordEdit, "form-open-0123456789");
  ScriptedOperator answers;
  LogCapture log;
  Command(kSaveConfigButtonId);
  CancelRun(*run);
  EXPECT_TRUE(answers.Shown().empty());
  // The file and the settings in force both take the form's values, although the run was still
  // active at the time of the save.
  EXPECT_EQ(40002, ReadSettingsFile().Port);
  EXPECT_STREQ("form-open-0123456789", ReadSettingsFile().Password);
  EXPECT_STREQ("form-open-0123456789", SnapshotSettings().Password);
  EXPECT_TRUE(log.WaitFor(std::string("Config saved: ") + iniFilePath));
}

}  // namespace
