// Whether this test program runs inside the network namespace that
// in_ipv6_namespace.sh makes, and the addresses it gives the loopback there.
#ifndef DADERI_TESTS_SUPPORT_IPV6_NAMESPACE_H
#define DADERI_TESTS_SUPPORT_IPV6_NAMESPACE_H

#include <string>

#include "net_address.h"

// Two addresses of one /64, one of another /64 beside it, and one of another
// network (the server end). The namespace's hosts file names the last
// "server.daderi.test", "split.daderi.test" an IPv4 loopback address
// together with an IPv6 address that has no route, and
// "unreachable.daderi.test" an address of each family without a route.
constexpr const char kNamespaceClientA[] = "2001:db8:1:2::10";
constexpr const char kNamespaceClientB[] = "2001:db8:1:2::11";
constexpr const char kNamespaceOtherNetwork[] = "2001:db8:1:3::10";
constexpr const char kNamespaceServer[] = "2001:db8:2::1";
constexpr const char kNamespaceServerName[] = "server.daderi.test";
constexpr const char kSplitHostName[] = "split.daderi.test";
constexpr const char kUnreachableHostName[] = "unreachable.daderi.test";

// True inside the namespace; otherwise false with the skip message in *why,
// "network namespaces are not available here: " and the reason.
bool InIPv6Namespace(std::string* why);

// The address of a canonical text, for the constants above.
NetAddress NamespaceAddress(const char* text);

#endif
