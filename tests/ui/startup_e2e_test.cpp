// Start-up of Devededaza.exe: the window, its controls, the first log lines,
// the permanent knock rule and the settings shown in the form.
#include <windows.h>

#include <commctrl.h>

#include "program_fixture.h"

namespace {

// One expected control. place reuses a RECT as x, y, width and height, which ExpectPlace compares
// against PlaceInParent's result in the same form.
struct ControlRow {
  int id;
  const char* className;
  const char* text;  // null: not compared (the password fields are masked)
  DWORD style;       // besides WS_CHILD | WS_VISIBLE
  DWORD exStyle;
  RECT place;        // x, y, width, height
};

// Expected style bits of a plain field; those of a masked password field; and the only extended
// style compared.
constexpr DWORD kField = ES_AUTOHSCROLL;
constexpr DWORD kSecret = ES_AUTOHSCROLL | ES_PASSWORD;
constexpr DWORD kEdge = WS_EX_CLIENTEDGE;

// The controls with an id, which a test can find; the labels follow below.
const ControlRow kControlTable[] = {
    {1002, "Edit", "47001", kField, kEdge, {80, 38, 70, 22}},
    {1003, "Edit", nullptr, kSecret, kEdge, {265, 38, 360, 22}},
    {1004, "Edit", nullptr, kSecret, kEdge, {125, 68, 360, 22}},
    {1005, "Edit", "5", kField, kEdge, {535, 68, 70, 22}},
    {1006, "Edit", "0", kField, kEdge, {705, 68, 60, 22}},
    {1007, "Edit", "999999", kField, kEdge, {850, 68, 70, 22}},
    {1008, "Button", "Allow ICMPv4", BS_AUTOCHECKBOX, 0, {10, 100, 130, 24}},
    {1009, "Button", "Set default inbound block", BS_AUTOCHECKBOX, 0, {150, 100, 190, 24}},
    {1010, "Button", "STRICT: disable old inbound rules", BS_AUTOCHECKBOX, 0, {350, 100, 240, 24}},
    {1019, "Button", "Signed knocks only", BS_AUTOCHECKBOX, 0, {600, 100, 150, 24}},
    {1018, "Edit", "9000", kField, kEdge, {860, 100, 60, 22}},
    {1011, "Button", "Start", BS_PUSHBUTTON, 0, {10, 130, 90, 28}},
    {1012, "Button", "Stop", BS_PUSHBUTTON, 0, {110, 130, 90, 28}},
    {1013, "Button", "Save Config", BS_PUSHBUTTON, 0, {210, 130, 110, 28}},
    {1014, "Button", "Clean Expired", BS_PUSHBUTTON, 0, {330, 130, 120, 28}},
    {1015, "Button", "Delete Daderi Rules", BS_PUSHBUTTON, 0, {460, 130, 150, 28}},
    {1016, "Button", "Clear Log View", BS_PUSHBUTTON, 0, {620, 130, 120, 28}},
    {1017, "Button", "Reset Windows Firewall", BS_PUSHBUTTON, 0, {750, 130, 180, 28}},
};

// Static labels with no id. They are found by class and text, and each must have control id 0.
const char* const kLabels[] = {"UDP Port:", "Open Password:", "Close Password:", "TTL:",
                               "MaxFail/min:", "BlockSec:", "Log max MB:", "Whitelist:", "Log:"};

// Out-of-range values are shown as they are; only a read of the form applies
// the bounds.
const char kIni[] =
    "[Auth]\r\nPort=47001\r\nPassword=OpenSesame-0123456789\r\n"
    "ClosePassword=ShutSesame-0123456789\r\nTTL=5\r\nMaxFailPerMinute=0\r\n"
    "FailBlockSeconds=999999\r\nAllowICMPv4=0\r\nSetDefaultBlockPolicy=1\r\n"
    "StrictDisableOldInboundRules=7\r\nLogMaxMB=9000\r\n";

// Converts the window rectangle from screen coordinates to the parent's client coordinates. The
// RECT is passed as its two corner POINTs, hence the count of 2. The result holds width and height
// in right and bottom.
RECT PlaceInParent(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string ClassOf(HWND window) {
  // Starts empty, so a failed GetClassNameA yields "" and the class comparison fails instead of
  // reading garbage.
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

void ExpectPlace(HWND control, int x, int y, int width, int height) {
  RECT r = PlaceInParent(control);
  EXPECT_EQ(x, r.left);
  EXPECT_EQ(y, r.top);
  // right and bottom carry width and height here, as returned by PlaceInParent.
  EXPECT_EQ(width, r.right);
  EXPECT_EQ(height, r.bottom);
}

// The three stretched controls for a client area of width x height, and the
// "Log:" label in the gap between the list view and the log pane.
void ExpectLayout(HWND window, int width, int height) {
  // Client sizes below 800 x 650 are laid out as if they were that size, so smaller windows clip
  // the controls instead of shrinking them.
  int w = (width < 800 ? 800 : width) - 20;
  int h = height < 650 ? 650 : height;
  // Integer division: with an odd remainder, the extra pixel goes to the log pane's height.
  int list = (h - 210) / 2;
  SCOPED_TRACE(testing::Message() << "client " << width << " x " << height);
  ExpectPlace(Control(window, 1001), 10, 10, w, 20);
  ExpectPlace(Control(window, 1020), 10, 190, w, list);
  ExpectPlace(Control(window, 1021), 10, list + 225, w, h - list - 240);
  ExpectPlace(FindWindowExA(window, nullptr, "Static", "Log:"), 10, list + 200, 120, 20);
}

class StartupTest : public ProgramTest {
 protected:
  void SetUp() override {
    // The INI is written before Launch so that the program reads it at start-up.
    WriteIni(kIni);
    ASSERT_NO_FATAL_FAILURE(Launch());
  }
};

TEST_F(StartupTest, LogsTheStartLinesThenRecreatesThePermanentKnockRule) {
  std::vector<std::string> log = LogMessages();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("Program started.", log[0]);
  EXPECT_EQ("Config file: " + dir().File("Daderi.ini"), log[1]);
  // A position of 0 means the third line begins with the delete command: the old rule is removed
  // before the new one is added.
  EXPECT_EQ(0u, log[2].find("CMD: netsh advfirewall firewall delete rule "
                            "name=\"Devededaza_PERMANENT_KNOCK_UDP\""))
      << log[2];
  // Waited for rather than read at once, since the enabled line follows the first three.
  EXPECT_TRUE(WaitForLog("Permanent UDP knock rule enabled: UDP 47001"));
  std::vector<StandinRule> rules = standin().Rules();
  // Exactly one rule, so the delete left no second copy after the add.
  ASSERT_EQ(1u, rules.size());
  EXPECT_EQ("Devededaza_PERMANENT_KNOCK_UDP", rules[0].name);
  EXPECT_EQ("47001", rules[0].Field("localport"));
  EXPECT_EQ("UDP", rules[0].Field("protocol"));
  // The pane shows the same lines in the same order.
  std::string pane = LogPane();
  // Each pane line carries a bracketed stamp, so the search begins at its closing bracket.
  size_t started = pane.find("] Program started.\r\n");
  size_t config = pane.find("] Config file: " + dir().File("Daderi.ini") + "\r\n");
  ASSERT_NE(std::string::npos, started);
  ASSERT_NE(std::string::npos, config);
  EXPECT_LT(started, config);
}

TEST_F(StartupTest, StatusLineShowsTheLoadedValuesWithinATick) {
  EXPECT_TRUE(WaitUntil([this] {
    // TTL 5 is below the form's minimum but shows as loaded. Strict reads ON because the INI holds
    // 7, and any nonzero value counts.
    return Status() == "Status: STOPPED | UDP Port: 47001 | Whitelist: 0 | TTL: 5 sec | Strict: ON";
  })) << Status();
}

TEST_F(StartupTest, WindowHasItsClassTitleAndSize) {
  char title[64] = "";
  GetWindowTextA(window(), title, sizeof title);
  EXPECT_STREQ("Devededaza", title);
  RECT r;
  GetWindowRect(window(), &r);
  EXPECT_EQ(1100, r.right - r.left);
  EXPECT_EQ(720, r.bottom - r.top);
  // Masked so that only the WS_OVERLAPPEDWINDOW bits are required; other style bits may be
  // present.
  EXPECT_EQ(static_cast<LONG>(WS_OVERLAPPEDWINDOW),
            GetWindowLongA(window(), GWL_STYLE) & static_cast<LONG>(WS_OVERLAPPEDWINDOW));
}

TEST_F(StartupTest, ControlsMatchTheirTableAndShowTheIniValues) {
  for (const ControlRow& row : kControlTable) {
    SCOPED_TRACE(testing::Message() << "control " << row.id);
    HWND control = Control(window(), row.id);
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(row.className, ClassOf(control));
    if (row.text != nullptr) {
      EXPECT_EQ(row.text, ControlText(window(), row.id));
    }
    DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    // Requires every expected bit while ignoring the others the control may carry.
    EXPECT_EQ(WS_CHILD | WS_VISIBLE | row.style, style & (WS_CHILD | WS_VISIBLE | row.style));
    EXPECT_EQ(0u, style & WS_TABSTOP);
    if (strcmp(row.className, "Edit") == 0) {
      // No edit limits input to digits, so letters and signs reach the form reader, which applies
      // its own fallbacks.
      EXPECT_EQ(0u, style & ES_NUMBER);
    }
    // Only the client-edge bit is compared; rows with 0 must not have it.
    EXPECT_EQ(row.exStyle, static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)) & kEdge);
    ExpectPlace(control, row.place.left, row.place.top, row.place.right, row.place.bottom);
  }
  EXPECT_FALSE(IsChecked(window(), kAllowIcmpCheckId));
  EXPECT_TRUE(IsChecked(window(), kDefaultBlockCheckId));
  // The INI holds 0, 1 and 7 for these three boxes.
  EXPECT_TRUE(IsChecked(window(), kStrictCheckId));

  for (const char* label : kLabels) {
    HWND found = FindWindowExA(window(), nullptr, "Static", label);
    EXPECT_NE(nullptr, found) << label;
    EXPECT_EQ(0, GetDlgCtrlID(found)) << label;
  }
}

TEST_F(StartupTest, ListViewAndLogPaneAreSetUp) {
  HWND list = Control(window(), kWhitelistViewId);
  EXPECT_EQ("SysListView32", ClassOf(list));
  DWORD style = static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE));
  EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), style & LVS_TYPEMASK);
  EXPECT_NE(0u, style & LVS_SINGLESEL);
  EXPECT_EQ(static_cast<LRESULT>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  // Given the program's process handle, as the list view belongs to a window of another process.
  std::vector<ListViewColumn> columns = ListViewColumns(program().handle(), list);
  ASSERT_EQ(5u, columns.size());
  EXPECT_EQ("IP", columns[0].title);
  EXPECT_EQ(260, columns[0].width);
  EXPECT_EQ("Expire Time", columns[1].title);
  EXPECT_EQ(180, columns[1].width);
  EXPECT_EQ("Seconds Left", columns[2].title);
  EXPECT_EQ(100, columns[2].width);
  EXPECT_EQ("Key", columns[3].title);
  EXPECT_EQ(100, columns[3].width);
  EXPECT_EQ("Ports", columns[4].title);
  EXPECT_EQ(200, columns[4].width);
  EXPECT_TRUE(WhitelistRows().empty());

  HWND pane = Control(window(), kLogPaneId);
  DWORD paneStyle = static_cast<DWORD>(GetWindowLongA(pane, GWL_STYLE));
  DWORD wanted = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL;
  EXPECT_EQ(wanted, paneStyle & wanted);
  // With neither horizontal scrolling style, long lines wrap in the pane.
  EXPECT_EQ(0u, paneStyle & (ES_AUTOHSCROLL | WS_HSCROLL));
  // Room for 200000 characters and one more line of at most 2299.
  EXPECT_GE(SendMessageA(pane, EM_GETLIMITTEXT, 0, 0), 202299);
}

TEST_F(StartupTest, ResizingStretchesStatusListAndLogAndMovesTheLogLabel) {
  RECT client;
  GetClientRect(window(), &client);
  ExpectLayout(window(), client.right, client.bottom);

  // Sets the outer size. The client size is then polled, because the program processes the resize
  // on its own.
  ASSERT_TRUE(SetWindowPos(window(), nullptr, 0, 0, 1300, 900, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_TRUE(WaitUntil([&] {
    GetClientRect(window(), &client);
    return client.right > 1200;
  }));
  ExpectLayout(window(), client.right, client.bottom);

  // Smaller than the minimum: laid out as for 800 x 650, the rest clipped.
  ASSERT_TRUE(SetWindowPos(window(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_TRUE(WaitUntil([&] {
    GetClientRect(window(), &client);
    return client.right < 500;
  }));
  ExpectLayout(window(), client.right, client.bottom);
  // The button row does not move with the size.
  ExpectPlace(Control(window(), kStartButtonId), 10, 130, 90, 28);
  // Puts the window back to the size it opened with.
  SetWindowPos(window(), nullptr, 0, 0, 1100, 720, SWP_NOMOVE | SWP_NOZORDER);
}

// The program runs as administrator from a folder that others may write to:
// a DLL it loads by name later on must come from the system directory, never
// from its own folder (or its working directory, the same folder here).
TEST_F(ProgramTest, DllLoadedByNameNeverComesFromTheProgramsFolder) {
  ASSERT_NO_FATAL_FAILURE(PlantDllProbe("daderi_probe.dll"));
  ASSERT_NO_FATAL_FAILURE(Launch());
  // Loading by name has to succeed; the probe's flag shows whether the copy in the program's
  // folder was the one loaded.
  ASSERT_TRUE(LoadLibraryInProcess(program().handle(), "daderi_probe.dll"));
  EXPECT_FALSE(DllProbeLoaded()) << "a DLL was loaded from the program's folder";
  // By its full path it loads: the probe itself works.
  ASSERT_TRUE(LoadLibraryInProcess(program().handle(), dir().File("daderi_probe.dll")));
  EXPECT_TRUE(DllProbeLoaded());
}

}  // namespace
