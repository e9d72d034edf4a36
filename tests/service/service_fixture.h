// The tests' side of the Windows service "Devededaza": a copy of the program
// in a temporary folder whose service the test installs, drives through the
// service manager and removes again, with the firewall stand-in serving the
// service too. The service's name is fixed, so these tests never run at the
// same time (ctest's resource lock "devededaza_service").
#ifndef DADERI_TESTS_SERVICE_SERVICE_FIXTURE_H
#define DADERI_TESTS_SERVICE_SERVICE_FIXTURE_H

#include <windows.h>

#include <string>

#include "program_fixture.h"

// What the service manager says about the service.
struct ServiceView {
  bool installed = false;
  DWORD state = 0;  // SERVICE_STOPPED, SERVICE_RUNNING, ...
  DWORD win32ExitCode = 0;
  DWORD specificExitCode = 0;
  DWORD checkPoint = 0;  // while a start or stop is pending
  DWORD waitHint = 0;
};

ServiceView QueryService();
// Waits (bounded) until the service is in that state.
bool WaitForServiceState(DWORD state, int timeoutMs = 60000);
// Starts the service as the service manager would at boot.
bool StartServiceByManager();
// Sends a control code; false when the service did not take it.
bool SendControl(DWORD control);
// Removes any registration of the service that an earlier run left behind,
// without a word in any log.
void RemoveLeftoverService();
// Names the stand-in's directory to the firewall tools the service starts,
// which inherit no environment of the test; the empty text stops naming it.
void NameStandinDirToServices(const std::string& dir);

// "[Auth]" with the port, the two passwords, the TTL and the strict switch;
// the default-block switch on.
std::string ServiceIni(int port, const std::string& open, const std::string& close, int ttl = 600,
                       int strict = 0);

class InstalledServiceTest : public ProgramTest {
 protected:
  void SetUp() override;
  // Uninstalls the service through the program and stops naming the
  // stand-in's directory to services.
  void TearDown() override;
  // Runs --install-service and expects exit code 0.
  void Install();
  // Starts the service and waits until it runs; at that moment the log must
  // already say that the knock port listens.
  void StartAndWaitRunning(int port);
};

extern const char kServiceOpen[];
extern const char kServiceClose[];

#endif
