/*
 * Turns the knock client's command line into a KnockOptions, checks it, and derives from it the
 * families to knock over, the address each signed knock is signed for, and the any-address
 * warning. ParseKnockArguments resets the options, hands each flag to TakeOption, then checks
 * --plain conflicts and the families through CheckFamilies. ParsePort checks both the port and,
 * through ParseTries, the number of tries. ReadPasswordStream reads a password from a file or
 * pipe, stopping just past the size limit, and CheckPassword then refuses an empty or over-long
 * one.
 */
#include "knock_options.h"

#include <cstring>

#include "signed_knock.h"

const char kKnockUsageText[] =
    "Usage: daderi-knock [--port N] [--close] [--password-file FILE] [-4 | -6]\n"
    "                    [--address ADDRESS] [--tries N] [--plain] HOST\n"
    "\n"
    "Sends a knock signed with the Open password (with --close the Close\n"
    "password) in one UDP datagram to HOST (a name, an IPv4 or an IPv6 address)\n"
    "on port N (default 45678). A signed knock holds the time and a fresh random\n"
    "nonce, so a copy seen on the way cannot be used again. It asks to admit\n"
    "the address it arrives from; --address names the address to admit instead\n"
    "(IPv4 or IPv6), and the knock then goes over that address's family only.\n"
    "HOST is knocked over IPv4 and over IPv6, each family it has an address in,\n"
    "so that what follows may use either; -4 knocks over IPv4 only, -6 over IPv6\n"
    "only (not both: give neither to knock over both).\n"
    "--tries N (1 to 10) sends N signed knocks over each family, one second\n"
    "apart, each its own.\n"
    "--plain sends the bare password, for servers that do not know signed knocks.\n"
    "The password is read from FILE, else from standard input when that is not\n"
    "a terminal, else from a prompt that does not echo. It is never taken from\n"
    "the command line, where other users of the machine could read it.\n"
    "\n"
    "Exit codes: 0 sent (over at least one family), 1 send failed, 2 bad command\n"
    "line or port, 3 unknown host (no address in the families asked), 4 password\n"
    "unreadable, empty or over 511 bytes.\n";

const char kAnyAddressWarningText[] =
    "daderi-knock: warning: this knock is signed for 0.0.0.0 (over IPv6 ::), any\n"
    "sender's address.\n"
    "Whoever sees it on the way can use it first, from an address of their own.\n"
    "--address names the sender's public address (the one the server sees), so\n"
    "that the knock opens for that address only.\n";

const char* AnyAddressWarning(const KnockOptions& options) {
  if (options.plain || !NamesAnyAddress(options.address)) return nullptr;
  return kAnyAddressWarningText;
}

bool NamesAnyAddress(const std::string& address) {
  return address == "0.0.0.0" || address == "::";
}

KnockFamilies ChosenFamilies(const KnockOptions& options) {
  KnockFamilies families{!options.onlyIPv6, !options.onlyIPv4};
  if (NamesAnyAddress(options.address)) return families;
  bool named6 = options.address.find(':') != std::string::npos;
  families.ipv4 = families.ipv4 && !named6;
  families.ipv6 = families.ipv6 && named6;
  return families;
}

// With no address named, each family gets its own any-address text, so a knock over IPv6 is signed
// for :: even though options.address holds 0.0.0.0.
std::string SignedAddressFor(const KnockOptions& options, bool ipv6) {
  if (!NamesAnyAddress(options.address)) return options.address;
  return ipv6 ? "::" : "0.0.0.0";
}

namespace {

// Moves *i onto the value, so the caller's loop skips it next; fails when the option is the last
// argument.
bool TakeValue(int argc, const char* const* argv, int* i, const char** value,
               std::string* error) {
  if (*i + 1 >= argc) {
    *error = std::string("option ") + argv[*i] + " needs a value";
    return false;
  }
  *value = argv[++*i];
  return true;
}

bool TakeOption(int argc, const char* const* argv, int* i, KnockOptions* options,
                std::string* error) {
  const char* arg = argv[*i];
  const char* value = nullptr;
  if (strcmp(arg, "--close") == 0) {
    options->close = true;
  } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
    options->help = true;
  } else if (strcmp(arg, "--port") == 0) {
    if (!TakeValue(argc, argv, i, &value, error)) return false;
    if (!ParsePort(value, &options->port)) {
      *error = std::string("bad port: ") + value + " (give a number from 1 to 65535)";
      return false;
    }
  } else if (strcmp(arg, "-4") == 0) {
    options->onlyIPv4 = true;
  } else if (strcmp(arg, "-6") == 0) {
    options->onlyIPv6 = true;
  } else if (strcmp(arg, "--plain") == 0) {
    options->plain = true;
  } else if (strcmp(arg, "--address") == 0) {
    if (!TakeValue(argc, argv, i, &value, error)) return false;
    // Any usual spelling is taken and signed in the one text the server
    // writes for the sender, so that the two compare equal.
    NetAddress address;
    char canonical[kAddressTextSize];
    // IPv4-mapped IPv6 forms are refused, as is any text that does not parse.
    if (!ParseAnyAddress(value, strlen(value), &address) || IsMappedIPv4(address)) {
      *error = std::string("bad address: ") + value +
               " (give an IPv4 or IPv6 address such as 203.0.113.7 or 2001:db8::7)";
      return false;
    }
    // options->address keeps the canonical text, which is what ChosenFamilies tests for a colon
    // and what SignedAddressFor signs.
    FormatAddress(address, canonical, sizeof canonical);
    options->address = canonical;
    options->addressGiven = true;
  } else if (strcmp(arg, "--tries") == 0) {
    if (!TakeValue(argc, argv, i, &value, error)) return false;
    if (!ParseTries(value, &options->tries)) {
      *error = std::string("bad number of tries: ") + value + " (give a number from 1 to 10)";
      return false;
    }
    // Records an explicit --tries, even --tries 1, for the --plain check.
    options->triesGiven = true;
  } else if (strcmp(arg, "--password-file") == 0) {
    if (!TakeValue(argc, argv, i, &value, error)) return false;
    options->passwordFile = value;
    // An empty name, as in --password-file "", is refused here rather than falling back to
    // standard input.
    if (options->passwordFile.empty()) {
      *error = "option --password-file needs a file name";
      return false;
    }
  } else {
    *error = std::string("unknown option: ") + arg;
    return false;
  }
  return true;
}

// -4 and -6 together would leave no family, or (read as "both") say what
// no option says; either way the user meant something else.
bool CheckFamilies(const KnockOptions& options, std::string* error) {
  if (options.onlyIPv4 && options.onlyIPv6) {
    *error = "-4 and -6 exclude each other (give neither to knock over both families)";
    return false;
  }
  KnockFamilies families = ChosenFamilies(options);
  if (!families.ipv4 && !families.ipv6) {
    *error = "--address " + options.address + " is not of the family " +
             (options.onlyIPv4 ? "-4" : "-6") + " asks for";
    return false;
  }
  return true;
}

}  // namespace

bool ParseTries(const char* text, int* tries) {
  uint16_t value = 0;
  // Reuses ParsePort, so only digits are taken and 0 fails; "11" then fails the upper bound.
  if (!ParsePort(text, &value) || value > kMaxKnockTries) return false;
  *tries = value;
  return true;
}

bool ParsePort(const char* text, uint16_t* port) {
  if (text == nullptr || *text == '\0') return false;
  uint32_t value = 0;
  for (const char* c = text; *c; ++c) {
    // Signs, spaces and a plus fail; testing after each digit keeps value small, so "70000" fails
    // at its fifth digit. Leading zeros pass: "080" is 80.
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
    if (value > 65535) return false;
  }
  // Zero, including "000", is no port.
  if (value == 0) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool ParseKnockArguments(int argc, const char* const* argv, KnockOptions* options,
                         std::string* error) {
  *options = KnockOptions();
  bool hostSeen = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a host, not an option.
    if (arg[0] == '-' && arg[1] != '\0') {
      if (!TakeOption(argc, argv, &i, options, error)) return false;
    } else if (hostSeen) {
      *error = std::string("more than one host: ") + options->host + " and " + arg;
      return false;
    } else {
      options->host = arg;
      hostSeen = true;
    }
  }
  // With --help the host may be missing.
  if (!hostSeen && !options->help) {
    *error = "no host given";
    return false;
  }
  if (options->plain && (options->addressGiven || options->triesGiven)) {
    *error = "--address and --tries belong to signed knocks, not to --plain";
    return false;
  }
  return CheckFamilies(*options, error);
}

void StripLineEnd(std::string* text) {
  // Only one line end goes: "pw\n\n" leaves "pw\n", and a trailing CR without LF is kept.
  if (text->empty() || text->back() != '\n') return;
  text->pop_back();
  if (!text->empty() && text->back() == '\r') text->pop_back();
}

bool ReadPasswordStream(FILE* in, std::string* password) {
  password->clear();
  char chunk[256];
  // Two more bytes than the longest password with CR LF tell "too long".
  const size_t limit = kMaxPasswordBytes + 3;
  while (password->size() < limit) {
    size_t want = limit - password->size();
    // Never asks for more than the bytes left to the limit, so the string never grows past it; a
    // zero-byte read ends the loop at end of file or on an error.
    size_t got = fread(chunk, 1, want < sizeof chunk ? want : sizeof chunk, in);
    password->append(chunk, got);
    if (got == 0) break;
  }
  // A read error fails even after some bytes came in; end of file alone does not, so empty input
  // returns true with an empty password for CheckPassword to refuse.
  if (ferror(in)) return false;
  StripLineEnd(password);
  return true;
}

bool CheckPassword(const std::string& password, std::string* error) {
  if (password.empty()) {
    *error = "the password is empty";
    return false;
  }
  // An input cut at the limit plus three bytes keeps at least limit plus one after StripLineEnd
  // removes at most two, so over-long input always fails here.
  if (password.size() > kMaxPasswordBytes) {
    *error = "the password is longer than 511 bytes";
    return false;
  }
  return true;
}
