#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "event_log.h"
#include "file_access.h"
#include "folder_protection.h"
#include "platform.h"
#include "sc_handle.h"
#include "service_install.h"
#include "service_names.h"
#include "service_permissions.h"

namespace {

constexpr DWORD kRestartDelayMs = 5000;
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
// The service stops within its own bounded wait for the knock worker (5 s)
// plus the firewall command a worker may be in; this leaves room for both.
constexpr DWORD kStopWaitMs = 30000;
// The service's firewall commands need the Windows Firewall service and the
// Base Filtering Engine running, so the service manager starts them first.
const char kDependencies[] = "MpsSvc\0BFE\0";

bool Failed(const char* action, const char* step) {
  LogEvent("Service %s failed at %s, error=%lu", action, step, GetLastError());
  return false;
}

// "\"<full path of this program>\" --service", cut to fit like every buffer.
void ServiceCommandLine(char* commandLine, size_t size) {
  char program[260];
  GetExecutablePath(program, sizeof program);
  snprintf(commandLine, size, "\"%s\" %s", program, kServiceArgument);
  commandLine[size - 1] = '\0';
}

// Some service managers (Wine's) take failure actions without keeping them;
// the administrator is told rather than left to rely on a restart.
bool FailureActionsKept(SC_HANDLE service) {
  alignas(SERVICE_FAILURE_ACTIONSA) char buffer[1024];
  DWORD needed = 0;
  if (!QueryServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS,
                            reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed)) {
    return false;
  }
  return reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer)->cActions == 3;
}

bool SetDescriptionAndFailureActions(SC_HANDLE service) {
  SERVICE_DESCRIPTIONA description = {const_cast<char*>(kServiceDescription)};
  if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description)) {
    return Failed("install", "its description");
  }
  SC_ACTION restarts[3];
  for (SC_ACTION& action : restarts) action = {SC_ACTION_RESTART, kRestartDelayMs};
  SERVICE_FAILURE_ACTIONSA failureActions = {};
  failureActions.dwResetPeriod = kFailureCountResetSeconds;
  failureActions.cActions = 3;
  failureActions.lpsaActions = restarts;
  if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions)) {
    return Failed("install", "its failure actions");
  }
  if (!FailureActionsKept(service)) {
    LogEvent("Service failure actions not kept by the service manager: no restart after a failure.");
  }
  // A refused start stops the service with a non-zero exit code (10, 11, ...)
  // rather than a crash; that is a failure to restart after too. Managers
  // that do not know this setting (Wine's) refuse it; as with the actions
  // themselves, the administrator is told and the install goes on.
  SERVICE_FAILURE_ACTIONS_FLAG onNonCrashFailures = {TRUE};
  if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onNonCrashFailures)) {
    LogEvent("Service failure actions not applied to stops with an error code: the service "
             "manager refused it, error=%lu.",
             GetLastError());
  }
  return true;
}

// Replaces the default permissions, which let any interactive user send the
// control codes that reset the firewall as SYSTEM.
bool SetPermissions(SC_HANDLE service) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(ServicePermissionsSddl(),
                                                            SDDL_REVISION_1, &descriptor, nullptr)) {
    return Failed("install", "its permissions text");
  }
  BOOL set = SetServiceObjectSecurity(service, DACL_SECURITY_INFORMATION, descriptor);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return set ? true : Failed("install", "its permissions");
}

// The folder of the program, without the last separator.
void ProgramFolder(char* folder, size_t size) {
  GetExecutablePath(folder, size);
  char* last = strrchr(folder, '\\');
  if (last != nullptr) *last = '\0';
}

// The service runs this folder's program, and the DLLs it finds beside it,
// as SYSTEM: a folder that others may write to hands them SYSTEM.
bool FolderProtected() {
  char folder[260];
  ProgramFolder(folder, sizeof folder);
  FolderAccess access;
  unsigned long error = 0;
  if (!ReadFolderAccess(folder, &access, &error)) {
    LogEvent("Service not installed: the permissions of %s cannot be read, error=%lu.", folder,
             error);
    return false;
  }
  if (NonAdministratorsCanChange(access, RunningAdministratorSid())) {
    LogEvent("Service not installed: %s can be changed by users who are not administrators; "
             "install it from a protected folder such as Program Files.",
             folder);
    return false;
  }
  return true;
}

// Updates an existing registration to what a new one would be.
SC_HANDLE UpdateRegistration(SC_HANDLE manager, const char* commandLine) {
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  if (service == nullptr) return nullptr;
  if (!ChangeServiceConfigA(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                            SERVICE_ERROR_NORMAL, commandLine, nullptr, nullptr, kDependencies,
                            "LocalSystem", "", kServiceDisplayName)) {
    CloseServiceHandle(service);
    return nullptr;
  }
  return service;
}

// Asks a running service to stop and waits, bounded, until it has. A service
// still starting takes no control yet, so the request is repeated.
void StopAndWait(SC_HANDLE service) {
  SERVICE_STATUS status = {};
  if (!QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) return;
  ULONGLONG deadline = GetTickCount64() + kStopWaitMs;
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    if (GetTickCount64() >= deadline) {
      LogEvent("Service did not stop within %lu seconds.", kStopWaitMs / 1000);
      return;
    }
    if (status.dwCurrentState != SERVICE_STOP_PENDING) {
      ControlService(service, SERVICE_CONTROL_STOP, &status);
    }
    Sleep(200);
  }
  LogEvent("Service stopped: %s", kServiceName);
}

}  // namespace

bool InstallService() {
  if (!FolderProtected()) return false;
  char commandLine[600];
  ServiceCommandLine(commandLine, sizeof commandLine);
  ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (manager.get() == nullptr) return Failed("install", "OpenSCManager");
  bool updated = false;
  SC_HANDLE created = CreateServiceA(manager.get(), kServiceName, kServiceDisplayName,
                                     SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine,
                                     nullptr, nullptr, kDependencies, nullptr, nullptr);
  if (created == nullptr && GetLastError() == ERROR_SERVICE_EXISTS) {
    created = UpdateRegistration(manager.get(), commandLine);
    if (created == nullptr) return Failed("install", "ChangeServiceConfig");
    updated = true;
  } else if (created == nullptr) {
    return Failed("install", "CreateService");
  }
  ScHandle service(created);
  // The permissions first: a registration that fails later must not be left
  // with the default ones.
  if (!SetPermissions(service.get()) || !SetDescriptionAndFailureActions(service.get())) {
    return false;
  }
  LogEvent("Service %s: %s, command line: %s", updated ? "updated" : "installed", kServiceName,
           commandLine);
  return true;
}

bool UninstallService() {
  ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (manager.get() == nullptr) return Failed("uninstall", "OpenSCManager");
  ScHandle service(OpenServiceA(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
  if (service.get() == nullptr) {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return Failed("uninstall", "OpenService");
    LogEvent("Service not installed: %s, nothing to remove.", kServiceName);
    return true;
  }
  StopAndWait(service.get());
  if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
    return Failed("uninstall", "DeleteService");
  }
  LogEvent("Service removed: %s", kServiceName);
  return true;
}
