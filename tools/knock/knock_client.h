// daderi-knock: sends the Open or Close password in one UDP datagram.
#ifndef DADERI_TOOLS_KNOCK_KNOCK_CLIENT_H
#define DADERI_TOOLS_KNOCK_KNOCK_CLIENT_H

// Runs the client on a full argument vector (argv[0] is the program name);
// messages go to standard error. Returns a KnockExit code. The socket layer
// must be started.
int RunKnockClient(int argc, const char* const* argv);

#endif
