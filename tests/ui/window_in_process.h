// The main window created inside the test process, on the data files of a
// temporary folder, so that tests can call the window's operations directly.
// Its firewall commands go to a stand-in of its own: without one they would
// reach the stand-in of a service test running meanwhile.
#ifndef DADERI_TESTS_UI_WINDOW_IN_PROCESS_H
#define DADERI_TESTS_UI_WINDOW_IN_PROCESS_H

#include <gtest/gtest.h>

#include <string>

#include "firewall_standin_client.h"
#include "main_window.h"
#include "test_support.h"

class WindowInProcess : public ::testing::Test {
 protected:
  // The INI file the window loads while it is created; empty for none.
  virtual std::string InitialIni() const { return ""; }
  void SetUp() override;
  void TearDown() override;
  // Handles every message that is already waiting, posted log lines included.
  void Pump();
  std::string Text(HWND control) const;
  const DataFilesInTemp& files() const { return files_; }

 private:
  FirewallStandin firewall_;
  DataFilesInTemp files_;
};

#endif
