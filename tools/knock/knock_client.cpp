#include "knock_client.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "knock_console.h"
#include "knock_options.h"
#include "signed_knock.h"
#include "owned_socket.h"

namespace {

int64_t SystemSeconds() { return static_cast<int64_t>(time(nullptr)); }
void SleepFor(int32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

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

bool SendKnock(uint32_t address, uint16_t port, const char* data, size_t length) {
  OwnedSocket s(OpenUdpSocket());
  return s && SendDatagram(s.get(), address, port, data, static_cast<int32_t>(length));
}

// One signed knock with a nonce of its own, stamped with the clock of now.
bool SendSignedKnock(const KnockOptions& options, uint32_t address,
                     const uint8_t (&key)[kKnockKeyBytes], std::string* error) {
  uint8_t nonce[kKnockNonceBytes];
  char knock[200];
  KnockAction action = options.close ? KnockAction::kClose : KnockAction::kOpen;
  if (!FillRandomBytes(nonce, sizeof nonce)) {
    *error = "cannot draw a random nonce";
    return false;
  }
  if (!FormatSignedKnock(action, knockClientClock.now(), nonce, options.address.c_str(), key,
                         knock, sizeof knock)) {
    *error = "cannot sign the knock (is the clock before 1970?)";
    return false;
  }
  if (!SendKnock(address, options.port, knock, strlen(knock))) {
    *error = "cannot send to " + options.host;
    return false;
  }
  return true;
}

int SendSignedKnocks(const KnockOptions& options, uint32_t address, const std::string& password) {
  uint8_t key[kKnockKeyBytes];
  const char* salt = options.close ? kCloseKeySalt : kOpenKeySalt;
  if (!DeriveKnockKey(password.data(), password.size(), salt, key))
    return Fail(kKnockSendFailed, "cannot derive the key from the password");
  std::string error;
  bool sent = true;
  for (int i = 0; i < options.tries && sent; ++i) {
    if (i > 0) knockClientClock.pause(1000);
    sent = SendSignedKnock(options, address, key, &error);
  }
  WipeSecret(key, sizeof key);
  return sent ? kKnockSent : Fail(kKnockSendFailed, error);
}

}  // namespace

KnockClientClock knockClientClock = {SystemSeconds, SleepFor};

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
  if (const char* warning = AnyAddressWarning(options)) fputs(warning, stderr);
  if (!options.plain) return SendSignedKnocks(options, address, password);
  bool sent = SendKnock(address, options.port, password.data(), password.size());
  if (!sent) return Fail(kKnockSendFailed, "cannot send to " + options.host);
  return kKnockSent;
}
