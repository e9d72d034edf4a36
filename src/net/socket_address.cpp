/*
 * Builds and reads the platform socket addresses used by the shim's per-platform files.
 * MakeAnyAddress fills a sockaddr_storage with an IPv4 or IPv6 structure and returns the length
 * that bind and sendto take. ReadSocketAddress does the reverse and turns a mapped IPv6 address
 * back into IPv4. The two lookups go through getaddrinfo and free its list before returning.
 */
#include "socket_address.h"

#include <cstring>

#include "socket_shim.h"

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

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

int MakeAnyAddress(const NetAddress& address, uint16_t port, bool asIPv6, sockaddr_storage* out) {
  memset(out, 0, sizeof *out);
  // An IPv4 structure is built only when both the address and the socket are IPv4; an IPv6 address
  // always gets an IPv6 structure.
  if (!address.isIPv6 && !asIPv6) {
    sockaddr_in v4 = MakeAddress(IPv4Value(address), port);
    memcpy(out, &v4, sizeof v4);
    return static_cast<int>(sizeof v4);
  }
  sockaddr_in6 v6;
  memset(&v6, 0, sizeof v6);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  if (address.isIPv6) {
    memcpy(&v6.sin6_addr, address.bytes, 16);
  } else {
    v6.sin6_addr.s6_addr[10] = 0xFF;
    v6.sin6_addr.s6_addr[11] = 0xFF;
    memcpy(&v6.sin6_addr.s6_addr[12], address.bytes, 4);
  }
  memcpy(out, &v6, sizeof v6);
  return static_cast<int>(sizeof v6);
}

bool ReadSocketAddress(const sockaddr_storage& from, NetAddress* address, uint16_t* port) {
  if (from.ss_family == AF_INET) {
    sockaddr_in v4;
    memcpy(&v4, &from, sizeof v4);
    *address = IPv4NetAddress(ntohl(v4.sin_addr.s_addr));
    if (port != nullptr) *port = ntohs(v4.sin_port);
    return true;
  }
  if (from.ss_family != AF_INET6) return false;
  sockaddr_in6 v6;
  memcpy(&v6, &from, sizeof v6);
  NetAddress read = IPv6AnyAddress();
  memcpy(read.bytes, &v6.sin6_addr, 16);
  *address = Unmapped(read);
  if (port != nullptr) *port = ntohs(v6.sin6_port);
  return true;
}

bool ResolveHostAddress(const char* host, bool ipv6, NetAddress* address) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool read = false;
  for (addrinfo* a = found; a != nullptr && !read; a = a->ai_next) {
    sockaddr_storage storage;
    // An entry too long for sockaddr_storage is skipped rather than copied.
    if (a->ai_addrlen > sizeof storage) continue;
    memset(&storage, 0, sizeof storage);
    memcpy(&storage, a->ai_addr, a->ai_addrlen);
    // A mapped answer to an IPv6 question is an IPv4 address: not this family.
    read = ReadSocketAddress(storage, address, nullptr) && address->isIPv6 == ipv6;
  }
  freeaddrinfo(found);
  return read;
}
