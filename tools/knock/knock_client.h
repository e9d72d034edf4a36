// daderi-knock: sends a signed knock made with the Open or Close password,
// or the bare password, in one UDP datagram over each family (IPv4, IPv6) the
// host has an address in and the command line allows.
#ifndef DADERI_TOOLS_KNOCK_KNOCK_CLIENT_H
#define DADERI_TOOLS_KNOCK_KNOCK_CLIENT_H

#include <cstdint>

// What the client takes from the machine besides the network: the clock that
// stamps a signed knock and the pause between tries. Tests replace them.
struct KnockClientClock {
  int64_t (*now)();                      // Unix seconds
  void (*pause)(int32_t milliseconds);
};
extern KnockClientClock knockClientClock;

// Runs the client on a full argument vector (argv[0] is the program name);
// messages go to standard error. Returns a KnockExit code. The socket layer
// must be started.
int RunKnockClient(int argc, const char* const* argv);

#endif
