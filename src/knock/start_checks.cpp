/*
 * Holds the refusal texts and the start checks. RefuseStart runs its tests in a fixed order and
 * returns a pointer to one of six static refusals; each pairs a text with its service exit code, 1
 * to 6. RefusalOnOneLine flattens a refusal's multi-line text, and LogRefusal writes that text to
 * the event log after a caller's prefix.
 */
#include "start_checks.h"

#include <cstring>

#include "event_log.h"
#include "port_list.h"
#include "settings_fields.h"

const char kOpenPasswordTooShortText[] = "Open password must be at least 16 characters long.";
const char kClosePasswordTooShortText[] = "Close password must be at least 16 characters long.";
const char kPasswordsEqualText[] = "Open password and Close password must be different.";
const char kBuiltInOpenPasswordText[] =
    "The Open password is still the built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose an Open password of your own.";
const char kBuiltInClosePasswordText[] =
    "The Close password is still a built-in one, which everybody who has this program "
    "knows.\r\n\r\nChoose a Close password of your own.";
const char kAdmitPortsBadText[] =
    "AdmitPorts in Daderi.ini is not a port list.\r\n\r\nGive entries such as "
    "tcp/3389,udp/3389,tcp/22 or the presets rdp, ssh and winrm, or leave it empty for every "
    "port.";
const char kStrictModeQuestion[] =
    "STRICT mode will disable all existing inbound firewall rules.\r\n"
    "If you are using Remote Desktop now, you may disconnect yourself.\r\n\r\nContinue?";

namespace {

const size_t kMinimumPasswordLength = 16;

const StartRefusal kOpenTooShort = {kOpenPasswordTooShortText, 1};
const StartRefusal kCloseTooShort = {kClosePasswordTooShortText, 2};
const StartRefusal kEqual = {kPasswordsEqualText, 3};
const StartRefusal kBuiltInOpen = {kBuiltInOpenPasswordText, 4};
const StartRefusal kBuiltInClose = {kBuiltInClosePasswordText, 5};
const StartRefusal kBadAdmitPorts = {kAdmitPortsBadText, 6};

// The program carries two Close passwords: the default and the one an empty
// Close field stands for. Both are in every copy, so neither keeps anybody out.
bool IsBuiltInClosePassword(const char* password) {
  return strcmp(password, kDefaultClosePassword) == 0 ||
         strcmp(password, kEmptyClosePasswordFallback) == 0;
}

}  // namespace

// The first failing test decides. With an 8-character Open and Close password the result is
// kOpenTooShort, exit code 1, and the built-in and equality tests never run. Equality is tested
// after both built-in tests, so an Open password still equal to the default is reported as built
// in even when both fields match.
const StartRefusal* RefuseStart(const SettingsRecord& settings) {
  if (strlen(settings.Password) < kMinimumPasswordLength) return &kOpenTooShort;
  if (strlen(settings.ClosePassword) < kMinimumPasswordLength) return &kCloseTooShort;
  if (strcmp(settings.Password, kDefaultOpenPassword) == 0) return &kBuiltInOpen;
  if (IsBuiltInClosePassword(settings.ClosePassword)) return &kBuiltInClose;
  if (strcmp(settings.Password, settings.ClosePassword) == 0) return &kEqual;
  // A list that cannot be read must not fall back to every port.
  PortList ports;
  // The parsed list is thrown away; only whether AdmitPorts parses matters here.
  if (!ParsePortList(settings.AdmitPorts, &ports, nullptr)) return &kBadAdmitPorts;
  return nullptr;
}

void RefusalOnOneLine(const StartRefusal& refusal, char* line, size_t size) {
  if (line == nullptr || size == 0) return;
  size_t used = 0;
  // Copying stops at size - 1 characters, so the terminator always fits. For example,
  // "A.\r\n\r\nB" becomes "A. B": the first CR adds one blank, and the LF, CR and LF after it find
  // a blank already last and add nothing. A line end at the very start adds nothing.
  for (const char* c = refusal.text; *c != '\0' && used + 1 < size; ++c) {
    bool lineEnd = *c == '\r' || *c == '\n';
    if (!lineEnd) {
      line[used++] = *c;
    } else if (used > 0 && line[used - 1] != ' ') {
      line[used++] = ' ';
    }
  }
  line[used] = '\0';
}

void LogRefusal(const char* what, const StartRefusal& refusal) {
  // Refusal texts longer than 511 characters are cut here.
  char text[512];
  RefusalOnOneLine(refusal, text, sizeof text);
  LogEvent("%s: %s", what, text);
}
