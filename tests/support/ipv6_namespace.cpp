/*
 * Tells a test whether it runs inside the IPv6 namespace, and turns the namespace's fixed address
 * texts into NetAddress values.
 */
#include "ipv6_namespace.h"

#include <cstdlib>
#include <cstring>

bool InIPv6Namespace(std::string* why) {
  const char* inside = getenv("DADERI_IPV6_NAMESPACE");
  // Only the exact value "1" counts as inside.
  if (inside != nullptr && strcmp(inside, "1") == 0) return true;
  const char* reason = getenv("DADERI_NO_IPV6_NAMESPACE");
  *why = std::string("network namespaces are not available here: ") +
         (reason != nullptr ? reason : "the program was not started through in_ipv6_namespace.sh");
  return false;
}

NetAddress NamespaceAddress(const char* text) {
  NetAddress address{};
  ParseAddress(text, strlen(text), &address);
  return address;
}
