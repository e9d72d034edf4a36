// The platform's socket headers and the socket addresses the shim's files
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

#include "net_address.h"

// The socket address of address:port (host byte order in, network order in
// the structure), every other byte zero.
sockaddr_in MakeAddress(uint32_t address, uint16_t port);
// The socket address of address:port for a socket of the address's family,
// or, with asIPv6, for an IPv6 socket (an IPv4 address then mapped); its
// length in bytes.
int MakeAnyAddress(const NetAddress& address, uint16_t port, bool asIPv6, sockaddr_storage* out);
// The address and port of a socket address of either family; a mapped IPv4
// address comes back as IPv4. False for any other family.
bool ReadSocketAddress(const sockaddr_storage& from, NetAddress* address, uint16_t* port);

#endif
