// The knock worker: the thread of one run of the knock service. It prepares
// the firewall, restores the whitelist, opens the UDP knock port and serves it
// one datagram at a time until its run is asked to stop.
#ifndef DADERI_KNOCK_KNOCK_WORKER_H
#define DADERI_KNOCK_KNOCK_WORKER_H

#include <cstdint>
#include <memory>

#include "knock_run.h"

// The thread's body for one run; always returns 0. Ends in one of three
// ways: the socket cannot be created, the bind fails, or the run's stop
// request is seen between two turns.
uint32_t KnockWorker(std::shared_ptr<KnockRun> run);

#endif
