// Team keys with the Windows service running: a key added from the command
// line, a knock with its client key file admitted for the key's ports only,
// and its revocation, which the running service carries out itself.
#include <windows.h>

#include <string>

#include "service_fixture.h"

namespace {

using TeamKeysServiceTest = InstalledServiceTest;

TEST_F(TeamKeysServiceTest, AddKnockAndRevokeThroughTheService) {
  const int port = 29511;
  WriteIni(ServiceIni(port, kServiceOpen, kServiceClose));
  ASSERT_NO_FATAL_FAILURE(Install());
  ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(port));

  ASSERT_EQ(0u, RunAction("--add-key alice --ports rdp --ttl 3600")) << LogText();
  // Asked by --add-key, the service reads the keys file at once.
  ASSERT_TRUE(WaitForLog("Keys file read: 1 keys.", 1, 5000)) << LogText();
  ASSERT_EQ(0u, RunKnockClientWith(dir().path(), "--key-file alice.ddkey -4 127.0.0.1"));
  ASSERT_TRUE(WaitForLog("OPEN AUTH OK: 127.0.0.1 (key alice)")) << LogText();
  ASSERT_TRUE(WaitUntil([this] { return HasRule("Daderi_ALLOW_TCP_127_0_0_1"); }));
  for (const StandinRule& rule : standin().Rules()) {
    if (rule.name.rfind("Daderi_ALLOW_TCP_127", 0) == 0 ||
        rule.name.rfind("Daderi_ALLOW_UDP_127", 0) == 0) {
      EXPECT_EQ("3389", rule.Field("localport")) << rule.name;
    }
  }
  // The rules go in before the whitelist file is written.
  EXPECT_TRUE(WaitUntil([this] {
    return ReadFileBytes(dir().File("Daderi_whitelist.txt")).find(" key=alice") !=
           std::string::npos;
  }));

  std::string out = dir().File("revoke.txt");
  ASSERT_EQ(0u, RunActionToFile("--revoke-key alice", out)) << LogText();
  EXPECT_EQ("Key alice revoked; the service closed its 1 admissions.\r\n", ReadFileBytes(out));
  EXPECT_EQ(1, CountLog("Whitelist removed: 127.0.0.1 (key alice revoked)")) << LogText();
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
  EXPECT_FALSE(HasRule("Daderi_ALLOW_UDP_127_0_0_1"));
  EXPECT_EQ(std::string::npos,
            ReadFileBytes(dir().File("Daderi_whitelist.txt")).find(" key=alice"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), QueryService().state);

  // The revoked key no longer opens.
  ASSERT_EQ(0u, RunKnockClientWith(dir().path(), "--key-file alice.ddkey -4 127.0.0.1"));
  EXPECT_TRUE(WaitForLog("AUTH FAIL: 127.0.0.1 (signed knock: key alice disabled)")) << LogText();
  EXPECT_FALSE(HasRule("Daderi_ALLOW_TCP_127_0_0_1"));
}

}  // namespace
