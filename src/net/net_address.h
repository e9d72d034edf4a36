// An address of either family and its one text: dotted decimal for IPv4, the
// canonical form for IPv6 (lower case, no leading zeros, the longest run of
// two or more zero groups written "::"). Every address the program logs,
// admits or compares is written this way, so that one address has one text.
#ifndef DADERI_NET_NET_ADDRESS_H
#define DADERI_NET_NET_ADDRESS_H

#include <cstddef>
#include <cstdint>

struct NetAddress {
  bool isIPv6;
  uint8_t bytes[16];  // network order; an IPv4 address fills the first four
};

// Room for the longest text either family has, with its terminator
// (INET6_ADDRSTRLEN), and for that of a /64 network.
constexpr size_t kAddressTextSize = 46;
constexpr size_t kPrefixTextSize = 50;

// Dotted-decimal text of an address ("127.0.0.1"), cut to size - 1.
void FormatIPv4(uint32_t address, char* text, size_t size);
// The address of length characters of text written as FormatIPv4 writes
// one: four decimal numbers 0 to 255 without leading zeros, so that every
// address has one spelling. False for any other text.
bool ParseIPv4(const char* text, size_t length, uint32_t* address);

NetAddress IPv4NetAddress(uint32_t address);  // host byte order
uint32_t IPv4Value(const NetAddress& address);  // host byte order; 0 for IPv6
NetAddress IPv6AnyAddress();       // ::
NetAddress IPv6LoopbackAddress();  // ::1
bool SameAddress(const NetAddress& a, const NetAddress& b);

// An IPv4 address carried in IPv6 as ::ffff:a.b.c.d, which is how a
// dual-stack socket reports an IPv4 sender.
bool IsMappedIPv4(const NetAddress& address);
// The IPv4 address of a mapped one; any other address as it is.
NetAddress Unmapped(const NetAddress& address);

// The address's text, cut to size - 1. A mapped address is written
// "::ffff:a.b.c.d", as the canonical form asks.
void FormatAddress(const NetAddress& address, char* text, size_t size);
// The /64 network of an IPv6 address, "2001:db8:1:2::/64"; an IPv4 address
// is written as FormatAddress writes it.
void FormatNetwork64(const NetAddress& address, char* text, size_t size);

// Reads any usual spelling of an address: dotted IPv4, or IPv6 with upper or
// lower case, leading zeros, "::" anywhere and a dotted IPv4 tail. No zone
// ("%eth0"), no prefix, no blanks.
bool ParseAnyAddress(const char* text, size_t length, NetAddress* address);
// Reads only the text FormatAddress writes for the address, so that every
// address has one spelling; false for any other.
bool ParseAddress(const char* text, size_t length, NetAddress* address);

#endif
