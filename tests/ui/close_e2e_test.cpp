// The close request: the question, No keeps the window, Yes ends the program
// with exit code 0.
#include <string>

#include "program_fixture.h"
#include "socket_shim.h"

namespace {

const char kExitQuestion[] =
    "Exit program?\r\n\r\nChoose Yes to exit.\r\nExisting Daderi firewall rules will remain "
    "unless you used Delete Daderi Rules.";

TEST_F(ProgramTest, CloseAsksAndNoKeepsTheWindowThenYesExitsWithZero) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  RequestClose(window());
  MessageBoxView box = WaitForMessageBox(program().id());
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ("Devededaza", box.caption);
  EXPECT_EQ(kExitQuestion, box.text);
  EXPECT_TRUE(HasButton(box, IDYES));
  EXPECT_TRUE(HasButton(box, IDNO));
  EXPECT_EQ(GetAncestor(box.box, GA_ROOTOWNER), window());
  Answer(box, IDNO);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.box); }));
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(IsWindowVisible(window()));
  Screenshot("after-no");

  ASSERT_NO_FATAL_FAILURE(CloseAnsweringYes(box.box));
  EXPECT_EQ(0, CountLog("Stopping Daderi..."));
}

// While a command waits for its answer, its box's modal loop still hands the
// window what is posted to it: a close request then waits for the command.
TEST_F(ProgramTest, CloseWhileACommandAsksWaitsForThatCommand) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  Click(window(), kDeleteRulesButtonId);
  MessageBoxView box = WaitForMessageBox(program().id());
  ASSERT_NE(nullptr, box.box);
  ASSERT_EQ(0u, box.text.find("Delete all Daderi firewall rules"));
  // Both are handled by the box's loop before the answer, which comes after
  // them in the same queue.
  RequestClose(window());
  Click(window(), kStartButtonId);  // dropped: one command at a time
  Answer(box, IDNO);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.box); }));
  box = WaitForMessageBox(program().id(), box.box);
  ASSERT_NE(nullptr, box.box);
  EXPECT_EQ(kExitQuestion, box.text);
  Answer(box, IDYES);
  DWORD code = 99;
  ASSERT_TRUE(program().WaitForExit(10000, &code));
  EXPECT_EQ(0u, code);
  EXPECT_EQ(0, CountLog("All Daderi firewall rules deleted."));
  EXPECT_EQ(0, CountLog("Daderi started."));
}

// A run whose bind failed has ended by itself; closing the program then
// releases its finished worker and exits with code 0 instead of aborting.
TEST_F(ProgramTest, CloseAfterTheWorkerEndedByItselfExitsWithZero) {
  const int port = 29321;
  ASSERT_TRUE(StartSocketLayer());
  ShimSocket holder = OpenUdpSocket();
  ASSERT_TRUE(BindUdpSocket(holder, kAnyAddress, port));
  WriteIni("[Auth]\r\nPort=" + std::to_string(port) +
           "\r\nPassword=knock-open-0123456789\r\nClosePassword=knock-close-0123456789\r\n");
  ASSERT_NO_FATAL_FAILURE(Launch());
  Click(window(), kStartButtonId);
  const std::string bindFailed = "bind failed, port=" + std::to_string(port) + ", WSA error=";
  EXPECT_TRUE(WaitUntil([&] { return CountLogStartingWith(bindFailed) > 0; })) << LogText();
  ASSERT_TRUE(WaitUntil([&] { return Status().rfind("Status: STOPPED", 0) == 0; })) << Status();

  ASSERT_NO_FATAL_FAILURE(CloseAnsweringYes(nullptr));
  EXPECT_EQ(0, CountLog("Stopping Daderi..."));
  CloseUdpSocket(holder);
  StopSocketLayer();
}

}  // namespace
