/*
 * Runs the knock client between starting and stopping the socket layer, exiting as a failed send
 * if starting fails.
 */
#include <cstdio>

#include "knock_client.h"
#include "knock_options.h"
#include "socket_shim.h"

int main(int argc, char** argv) {
  if (!StartSocketLayer()) {
    fputs("daderi-knock: cannot start the socket layer\n", stderr);
    return kKnockSendFailed;
  }
  int code = RunKnockClient(argc, argv);
  StopSocketLayer();
  return code;
}
