#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "knock_console.h"

namespace {
termios savedTerminal;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool HideTyping() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios quiet = savedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the Enter still moves to a new line
  return tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

void RestoreTyping() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal); }

bool ReadTypedByte(char* c) { return read(STDIN_FILENO, c, 1) == 1; }

bool ResolveIPv4(const char* host, uint32_t* address) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}
