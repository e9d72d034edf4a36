#include "knock_options.h"

#include <cstring>

const char kKnockUsageText[] =
    "Usage: daderi-knock [--port N] [--close] [--password-file FILE] HOST\n"
    "\n"
    "Sends the Open password (with --close the Close password) in one UDP\n"
    "datagram to HOST (a name or an IPv4 address) on port N (default 45678).\n"
    "The password is read from FILE, else from standard input when that is not\n"
    "a terminal, else from a prompt that does not echo. It is never taken from\n"
    "the command line, where other users of the machine could read it.\n"
    "\n"
    "Exit codes: 0 sent, 1 send failed, 2 bad command line or port,\n"
    "3 unknown host, 4 password unreadable, empty or over 511 bytes.\n";

namespace {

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
  } else if (strcmp(arg, "--password-file") == 0) {
    if (!TakeValue(argc, argv, i, &value, error)) return false;
    options->passwordFile = value;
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

}  // namespace

bool ParsePort(const char* text, uint16_t* port) {
  if (text == nullptr || *text == '\0') return false;
  uint32_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
    if (value > 65535) return false;
  }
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
  if (!hostSeen && !options->help) {
    *error = "no host given";
    return false;
  }
  return true;
}

void StripLineEnd(std::string* text) {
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
    size_t got = fread(chunk, 1, want < sizeof chunk ? want : sizeof chunk, in);
    password->append(chunk, got);
    if (got == 0) break;
  }
  if (ferror(in)) return false;
  StripLineEnd(password);
  return true;
}

bool CheckPassword(const std::string& password, std::string* error) {
  if (password.empty()) {
    *error = "the password is empty";
    return false;
  }
  if (password.size() > kMaxPasswordBytes) {
    *error = "the password is longer than 511 bytes";
    return false;
  }
  return true;
}
