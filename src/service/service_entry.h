// The entry that Windows starts as the service "Devededaza" (--service): the
// knock service without a window, reported to the service manager.
#ifndef DADERI_SERVICE_SERVICE_ENTRY_H
#define DADERI_SERVICE_SERVICE_ENTRY_H

// Hands the thread to the service manager until the service has stopped.
// 0 then; 1, with a log line, when the program was not started by the
// service manager.
int RunServiceEntry();

#endif
