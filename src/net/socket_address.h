// The platform's socket headers and the IPv4 socket address the shim's files
// share; the one place that chooses headers by platform.
#ifndef DADERI_NET_SOCKET_ADDRESS_H
#define DADERI_NET_SOCKET_ADDRESS_H

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>

// The socket address of address:port (host byte order in, network order in
// the structure), every other byte zero.
sockaddr_in MakeAddress(uint32_t address, uint16_t port);

#endif
