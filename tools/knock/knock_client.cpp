#include "knock_client.h"

#include <cstdio>
#include <string>

#include "knock_console.h"
#include "knock_options.h"
#include "socket_shim.h"

namespace {

int Fail(int code, const std::string& message) {
  fprintf(stderr, "daderi-knock: %s\n", message.c_str());
  return code;
}

// One line typed at a prompt, without echo; the line end is not kept. Reading
// stops a little past the longest password, which the length check refuses.
bool ReadHiddenLine(const char* prompt, std::string* line) {
  line->clear();
  fputs(prompt, stderr);
  fflush(stderr);
  if (!HideTyping()) return false;
  bool ended = false;
  char c;
  while (line->size() <= kMaxPasswordBytes && ReadTypedByte(&c)) {
    if (c == '\n') {
      ended = true;
      break;
    }
    line->push_back(c);
  }
  RestoreTyping();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return ended || line->size() > kMaxPasswordBytes;
}

bool ReadPassword(const KnockOptions& options, std::string* password, std::string* error) {
  if (!options.passwordFile.empty()) {
    FILE* file = fopen(options.passwordFile.c_str(), "rb");
    if (file == nullptr) {
      *error = "cannot open password file " + options.passwordFile;
      return false;
    }
    bool ok = ReadPasswordStream(file, password);
    fclose(file);
    if (!ok) *error = "cannot read password file " + options.passwordFile;
    return ok;
  }
  if (!StandardInputIsTerminal()) {
    if (!ReadPasswordStream(stdin, password)) *error = "cannot read the password from standard input";
    return error->empty();
  }
  const char* prompt = options.close ? "Close password: " : "Open password: ";
  if (!ReadHiddenLine(prompt, password)) *error = "cannot read the password from the terminal";
  return error->empty();
}

bool SendKnock(uint32_t address, uint16_t port, const std::string& password) {
  ShimSocket s = OpenUdpSocket();
  if (s == kInvalidSocket) return false;
  bool sent = SendDatagram(s, address, port, password.data(), static_cast<int32_t>(password.size()));
  CloseUdpSocket(s);
  return sent;
}

}  // namespace

int RunKnockClient(int argc, const char* const* argv) {
  KnockOptions options;
  std::string error;
  if (!ParseKnockArguments(argc, argv, &options, &error)) {
    fprintf(stderr, "daderi-knock: %s\n\n%s", error.c_str(), kKnockUsageText);
    return kKnockUsage;
  }
  if (options.help) {
    fputs(kKnockUsageText, stdout);
    return kKnockSent;
  }
  uint32_t address = 0;
  if (!ResolveIPv4(options.host.c_str(), &address))
    return Fail(kKnockUnknownHost, "unknown host: " + options.host);
  std::string password;
  if (!ReadPassword(options, &password, &error)) return Fail(kKnockBadPassword, error);
  if (!CheckPassword(password, &error)) return Fail(kKnockBadPassword, error);
  bool sent = SendKnock(address, options.port, password);
  if (!sent) return Fail(kKnockSendFailed, "cannot send to " + options.host);
  return kKnockSent;
}
