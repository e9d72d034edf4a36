#include "knock_client.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client_key_file.h"
#include "key_file_access.h"
#include "knock_console.h"
#include "knock_options.h"
#include "named_knock.h"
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

// One family the knock goes over: the host's address in it, the socket that
// sends there, and the first failure of a send over it.
struct FamilyTarget {
  bool ipv6 = false;
  NetAddress address{};
  OwnedSocket socket;
  std::string failure;  // empty while every send over this family went out
};

const char* FamilyName(bool ipv6) { return ipv6 ? "IPv6" : "IPv4"; }

// The host's address in each family asked for that it has one in.
std::vector<FamilyTarget> ResolveTargets(const KnockOptions& options) {
  std::vector<FamilyTarget> targets;
  KnockFamilies families = ChosenFamilies(options);
  for (bool ipv6 : {false, true}) {
    if (!(ipv6 ? families.ipv6 : families.ipv4)) continue;
    FamilyTarget target;
    target.ipv6 = ipv6;
    if (!ResolveHostAddress(options.host.c_str(), ipv6, &target.address)) continue;
    targets.push_back(std::move(target));
  }
  return targets;
}

std::string UnknownHostMessage(const KnockOptions& options) {
  std::string message = "unknown host: " + options.host;
  KnockFamilies families = ChosenFamilies(options);
  if (families.ipv4 != families.ipv6)
    message += std::string(" (it has no ") + FamilyName(families.ipv6) + " address)";
  return message;
}

void SendOver(const KnockOptions& options, FamilyTarget* target, const char* data,
              size_t length) {
  if (!target->socket) target->socket.Reset(OpenUdpSocketOf(target->ipv6));
  char text[kAddressTextSize];
  FormatAddress(target->address, text, sizeof text);
  std::string where = options.host + " over " + FamilyName(target->ipv6) + " (" + text + ")";
  if (!target->socket) {
    target->failure = std::string("cannot open an ") + FamilyName(target->ipv6) +
                      " socket to send to " + where;
  } else if (!SendDatagramTo(target->socket.get(), target->ipv6, target->address, options.port,
                             data, static_cast<int32_t>(length))) {
    target->failure = "cannot send to " + where;
  }
}

// What signs the knocks: the key derived from a password (DDK1), or a team
// key's secret under its name (DDK2). Wiped when it goes.
struct KnockSigner {
  uint8_t key[kKnockKeyBytes] = {};
  KeyName name;  // empty for a password's knock
  ~KnockSigner() { WipeSecret(key, sizeof key); }
  bool Named() const { return name.text[0] != '\0'; }
};

// One signed knock with a nonce of its own, stamped with the clock of now,
// for the address field of the target's family.
bool SignKnock(const KnockOptions& options, const FamilyTarget& target, const KnockSigner& signer,
               char (&knock)[256], std::string* error) {
  uint8_t nonce[kKnockNonceBytes];
  KnockAction action = options.close ? KnockAction::kClose : KnockAction::kOpen;
  if (!FillRandomBytes(nonce, sizeof nonce)) {
    *error = "cannot draw a random nonce";
    return false;
  }
  std::string address = SignedAddressFor(options, target.ipv6);
  int64_t now = knockClientClock.now();
  bool signedOk =
      signer.Named() ? FormatNamedKnock(signer.name.text, action, now, nonce, address.c_str(),
                                        signer.key, knock, sizeof knock)
                     : FormatSignedKnock(action, now, nonce, address.c_str(), signer.key, knock,
                                         sizeof knock);
  if (!signedOk) {
    *error = "cannot sign the knock (is the clock before 1970?)";
    return false;
  }
  return true;
}

bool AnyStillSending(const std::vector<FamilyTarget>& targets) {
  for (const FamilyTarget& target : targets)
    if (target.failure.empty()) return true;
  return false;
}

// Every family that sent was enough; one that failed beside one that sent
// gets a note, and only when all failed is the knock a failure, with each
// family's reason.
int Outcome(const std::vector<FamilyTarget>& targets) {
  bool sent = AnyStillSending(targets);
  for (const FamilyTarget& target : targets) {
    if (target.failure.empty()) continue;
    if (sent)
      fprintf(stderr, "daderi-knock: note: %s; the knock went over the other family\n",
              target.failure.c_str());
    else
      Fail(kKnockSendFailed, target.failure);
  }
  return sent ? kKnockSent : kKnockSendFailed;
}

// The tries go in rounds, one datagram to each family a round, so that N
// tries take N - 1 seconds however many families there are. A family stops
// at its first failed send. Without a signer the bare password goes.
int SendKnocks(const KnockOptions& options, std::vector<FamilyTarget>* targets,
               const std::string& password, const KnockSigner* signer) {
  std::string error;
  for (int i = 0; i < options.tries && error.empty() && AnyStillSending(*targets); ++i) {
    if (i > 0) knockClientClock.pause(1000);
    for (FamilyTarget& target : *targets) {
      if (!target.failure.empty()) continue;
      if (signer == nullptr) {
        SendOver(options, &target, password.data(), password.size());
        continue;
      }
      char knock[256];
      if (!SignKnock(options, target, *signer, knock, &error)) break;
      SendOver(options, &target, knock, strlen(knock));
    }
  }
  return error.empty() ? Outcome(*targets) : Fail(kKnockSendFailed, error);
}

int SendPasswordKnocks(const KnockOptions& options, std::vector<FamilyTarget>* targets,
                       const std::string& password) {
  if (options.plain) return SendKnocks(options, targets, password, nullptr);
  KnockSigner signer;
  const char* salt = options.close ? kCloseKeySalt : kOpenKeySalt;
  if (!DeriveKnockKey(password.data(), password.size(), salt, signer.key))
    return Fail(kKnockSendFailed, "cannot derive the key from the password");
  return SendKnocks(options, targets, password, &signer);
}

// Reads the key file whole (it is small) into *key; false with a message
// that never holds the secret.
bool ReadKeyFile(const std::string& path, ClientKey* key, std::string* error) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open key file " + path;
    return false;
  }
  std::string text;
  char chunk[512];
  size_t got = 0;
  while (text.size() <= kMostClientKeyFileBytes && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, got);
  bool failed = ferror(file) != 0;
  WipeSecret(chunk, sizeof chunk);
  fclose(file);
  std::string reason;
  bool parsed = !failed && ParseClientKeyFile(text, key, &reason);
  if (!text.empty()) WipeSecret(&text[0], text.size());
  if (failed) *error = "cannot read key file " + path;
  if (!failed && !parsed) *error = "key file " + path + " is not a client key file: " + reason;
  return parsed;
}

// A named knock under the key of the key file, to the key file's port
// unless --port names another.
int SendKeyFileKnocks(KnockOptions* options, std::vector<FamilyTarget>* targets) {
  ClientKey key;
  std::string error;
  if (!ReadKeyFile(options->keyFile, &key, &error)) return Fail(kKnockBadKeyFile, error);
  unsigned mode = 0;
  if (KeyFileOpenToOthers(options->keyFile.c_str(), &mode))
    fprintf(stderr, kKeyFileOpenWarning, options->keyFile.c_str(), mode, options->keyFile.c_str());
  if (const char* warning = AnyAddressWarning(*options)) fputs(warning, stderr);
  if (!options->portGiven && key.port != 0) options->port = key.port;
  KnockSigner signer;
  signer.name = key.name;
  memcpy(signer.key, key.secret, sizeof signer.key);
  return SendKnocks(*options, targets, std::string(), &signer);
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
  std::vector<FamilyTarget> targets = ResolveTargets(options);
  if (targets.empty()) return Fail(kKnockUnknownHost, UnknownHostMessage(options));
  if (!options.keyFile.empty()) return SendKeyFileKnocks(&options, &targets);
  std::string password;
  if (!ReadPassword(options, &password, &error)) return Fail(kKnockBadPassword, error);
  if (!CheckPassword(password, &error)) return Fail(kKnockBadPassword, error);
  if (const char* warning = AnyAddressWarning(options)) fputs(warning, stderr);
  return SendPasswordKnocks(options, &targets, password);
}
