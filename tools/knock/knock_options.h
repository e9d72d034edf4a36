// The portable part of the knock client daderi-knock: its command line, where
// the password comes from, and the checks on host, port and password.
#ifndef DADERI_TOOLS_KNOCK_KNOCK_OPTIONS_H
#define DADERI_TOOLS_KNOCK_KNOCK_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "knock_limits.h"

// Exit codes of daderi-knock.
enum KnockExit {
  kKnockSent = 0,
  kKnockSendFailed = 1,
  kKnockUsage = 2,       // bad command line, bad port
  kKnockUnknownHost = 3,
  kKnockBadPassword = 4,  // unreadable, empty or over 511 bytes
};

// The server reads no more of one datagram than this.
constexpr size_t kMaxPasswordBytes = kMaxKnockPayloadBytes;

constexpr int kMaxKnockTries = 10;

struct KnockOptions {
  uint16_t port = static_cast<uint16_t>(kDefaultKnockPort);
  bool close = false;  // send the Close password instead of the Open one
  bool help = false;
  bool plain = false;  // the bare password instead of a signed knock
  std::string address = "0.0.0.0";  // the address a signed knock is for
  int tries = 1;       // signed knocks sent, one second apart
  bool addressGiven = false;
  bool triesGiven = false;
  bool onlyIPv4 = false;  // -4
  bool onlyIPv6 = false;  // -6
  std::string host;
  std::string passwordFile;  // empty: standard input, or the prompt on a terminal
};

extern const char kKnockUsageText[];

// Parses the arguments after the program name. False, with a message for the
// user in *error, on an unknown option, a missing value, a bad port, address
// or number of tries, --address or --tries with --plain, or a host missing
// or given twice, -4 with -6, or -4 or -6 with an --address of the other
// family.
bool ParseKnockArguments(int argc, const char* const* argv, KnockOptions* options,
                         std::string* error);
// The warning for standard error when the knock is signed for no address (no
// --address, or --address 0.0.0.0 or ::); null for a plain knock or a named
// address.
const char* AnyAddressWarning(const KnockOptions& options);
// The families the knock goes over: both by default, one with -4 or -6, and
// only the family of the address --address names (a knock signed for an
// address of one family, arriving over the other, could only be refused and
// would count as a failed knock).
struct KnockFamilies {
  bool ipv4;
  bool ipv6;
};
KnockFamilies ChosenFamilies(const KnockOptions& options);
// True for the texts that name no address: "0.0.0.0" and "::".
bool NamesAnyAddress(const std::string& address);
// The address field of a signed knock sent over one family: the address
// --address names, or the family's own text for no address.
std::string SignedAddressFor(const KnockOptions& options, bool ipv6);
// A decimal number of tries from 1 to 10, nothing else.
bool ParseTries(const char* text, int* tries);
// A decimal port from 1 to 65535, nothing else.
bool ParsePort(const char* text, uint16_t* port);
// Reads a password from a file or a pipe: everything in it, less one
// trailing line end (CR LF or LF). Reads at most a little past the limit, so
// an over-long input is seen without being read whole.
bool ReadPasswordStream(FILE* in, std::string* password);
// Removes one trailing LF or CR LF.
void StripLineEnd(std::string* text);
// False, with a message, for an empty password or one over 511 bytes.
bool CheckPassword(const std::string& password, std::string* error);

#endif
