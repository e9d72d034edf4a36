#include "controls.h"

#include <string>

#include "window_in_process.h"

namespace {

struct SizeCase {
  const char* name;
  int width, height;  // of the client area
};

class LayoutTest : public WindowInProcess, public ::testing::WithParamInterface<SizeCase> {
 protected:
  static RECT Place(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

// The "Log:" label stays in sight: clear of the list view above it and the
// log pane below it, whatever size the window is given.
TEST_P(LayoutTest, LogLabelSitsBetweenTheListAndThePane) {
  LayoutControls(GetParam().width, GetParam().height);
  RECT label = Place(logLabel);
  RECT list = Place(whitelistView);
  RECT pane = Place(logPane);
  EXPECT_GE(label.top, list.bottom);
  EXPECT_LE(label.bottom, pane.top);
  EXPECT_EQ(20, label.bottom - label.top);
  EXPECT_EQ("Log:", Text(logLabel));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(SizeCase{"smallest", 800, 650},
                                           SizeCase{"first_shown", 1084, 681},
                                           SizeCase{"tall", 1200, 1400},
                                           SizeCase{"wide_and_low", 2000, 700},
                                           SizeCase{"below_the_smallest", 300, 200}),
                         CaseName());

}  // namespace
