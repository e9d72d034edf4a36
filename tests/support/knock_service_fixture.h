// A fixture for the tests of the running knock service: data files in a
// temporary directory, the firewall stand-in, the test clock, the captured
// log and the scripted operator, and the service on a free port.
#ifndef DADERI_TESTS_SUPPORT_KNOCK_SERVICE_FIXTURE_H
#define DADERI_TESTS_SUPPORT_KNOCK_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firewall_standin_client.h"
#include "knock_sender.h"
#include "settings.h"
#include "test_support.h"

class KnockServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Picks a free port, a fresh clock second far from every earlier test's
  // and forgets what earlier tests left in the whitelist, the failure table
  // and the count of failed-knock lines.
  void SetUp() override;
  // Stops the service and waits for every worker, left behind ones included.
  void TearDown() override;

  // Starts the service and waits until it listens.
  void StartAndWaitListening();
  // Puts one number of the settings in force.
  void SetSetting(int32_t SettingsRecord::*field, int32_t value);
  // The log messages without the command runner's lines.
  std::vector<std::string> ServiceLines() const;
  // The same, one a line, for failure messages.
  std::string ServiceText() const;
  // True when want appears in ServiceLines() in this order (others may lie between).
  bool LinesInOrder(const std::vector<std::string>& want) const;
  // Number of log messages equal to text.
  int CountLines(const std::string& text) const;
  // The addresses of the whitelist in memory, in order.
  std::vector<std::string> WhitelistAddresses() const;
  // The rule names of the stand-in's table that belong to the address.
  std::vector<std::string> AllowRulesOf(const std::string& address) const;
  std::string ListeningLine() const;

  DataFilesInTemp files_;
  FirewallStandin firewall_;
  FakeClock clock_;
  LogCapture log_;
  ScriptedOperator operator_;
  uint16_t port_ = 0;
};

// Passwords of the tests; the defaults are 16 characters or more and differ.
extern const char kOpenPassword[];
extern const char kClosePassword[];

#endif
