// The ports an admission opens: a list such as "tcp/3389,udp/3389,tcp/22",
// read from the AdmitPorts setting, a key's ports= field and a whitelist
// line, and turned into the localport= value of each allow rule. The empty
// list opens every TCP and UDP port, as admissions always did.
#ifndef DADERI_CORE_PORT_LIST_H
#define DADERI_CORE_PORT_LIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// At most this many ports in one list, TCP and UDP together. Every port
// costs up to six characters of a rule's localport= value, so 64 keep each
// netsh command line (and a whitelist line) a few hundred characters long,
// far inside the command buffers, and no role needs more.
constexpr size_t kMostListedPorts = 64;

enum class PortProtocol { kTcp, kUdp };

// Per protocol, the ports in ascending order without repeats. Both empty
// means every port of both protocols.
struct PortList {
  std::vector<uint16_t> tcp;
  std::vector<uint16_t> udp;

  bool EveryPort() const { return tcp.empty() && udp.empty(); }
  bool operator==(const PortList& o) const { return tcp == o.tcp && udp == o.udp; }
  bool operator!=(const PortList& o) const { return !(*this == o); }
};

// Reads a list: entries separated by commas, each "tcp/N" or "udp/N" (N 1 to
// 65535, no leading zero) or a preset: "rdp" (TCP and UDP 3389), "ssh" (TCP
// 22), "winrm" (TCP 5985 and 5986). Blanks around an entry are allowed, and
// protocol and preset names in any case, since Windows' own firewall tools
// write "TCP"; the canonical text is lower case. A port named twice counts
// once. Empty or blank text is every port. False, with *list untouched and
// *reason (when given) "bad port list: " and what is wrong, for anything
// else, including more than kMostListedPorts ports.
bool ParsePortList(const char* text, PortList* list, std::string* reason);
// The canonical text: the TCP entries, then the UDP ones, each ascending,
// comma-separated, no presets ("tcp/22,tcp/3389,udp/3389"); the empty text
// for every port. ParsePortList reads it back to the same list.
std::string FormatPortList(const PortList& list);
// Whether an admission with this list gets an allow rule for protocol: every
// protocol when the list is every port, else those with a port listed.
bool ProtocolGetsRule(const PortList& list, PortProtocol protocol);
// The localport= value of protocol's rule as netsh takes it: its ports
// comma-joined ("22,3389"). Empty when the rule takes no localport= (every
// port) and when the protocol gets no rule.
std::string LocalPortValue(const PortList& list, PortProtocol protocol);

#endif
