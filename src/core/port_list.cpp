/*
 * Parses port list text into per-protocol ascending vectors and writes them back as text.
 * ParsePortList splits the text at commas, trims blanks and hands each entry to ReadEntry, which
 * matches a preset name or a tcp/ or udp/ entry and adds its ports through AddPort into a scratch
 * list; the caller's list is replaced only after every entry was read. FormatPortList and
 * LocalPortValue walk the vectors in their stored ascending order.
 */
#include "port_list.h"

#include <algorithm>
#include <cstring>

namespace {

struct Preset {
  const char* name;
  PortProtocol protocol;
  uint16_t port;
};

// A name may appear in several rows; ReadEntry adds the port of every row that matches, so "rdp"
// gives both TCP and UDP 3389.
const Preset kPresets[] = {
    {"rdp", PortProtocol::kTcp, 3389},   {"rdp", PortProtocol::kUdp, 3389},
    {"ssh", PortProtocol::kTcp, 22},     {"winrm", PortProtocol::kTcp, 5985},
    {"winrm", PortProtocol::kTcp, 5986},
};

// Entries quoted in a reason are cut, so a pasted blob cannot flood the log.
const size_t kMostQuotedChars = 24;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsWord(const char* start, size_t length, const char* word) {
  if (length != strlen(word)) return false;
  for (size_t i = 0; i < length; ++i)
    if (Lower(start[i]) != word[i]) return false;
  return true;
}

bool ReadPort(const char* start, size_t length, uint16_t* port) {
  // At most five digits and no leading zero, so "0", "022" and "123456" are refused; "65536"
  // passes the length test and fails the range check below.
  if (length == 0 || length > 5 || start[0] == '0') return false;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (start[i] < '0' || start[i] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(start[i] - '0');
  }
  if (value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// The entry as it may appear in a log line: printable ASCII only.
std::string Quoted(const char* start, size_t length) {
  std::string shown = "\"";
  // Bytes outside printable ASCII show as '?'; a 30-character entry shows its first 24 characters
  // and then "...".
  for (size_t i = 0; i < length && i < kMostQuotedChars; ++i)
    shown += start[i] >= 0x20 && start[i] < 0x7f ? start[i] : '?';
  if (length > kMostQuotedChars) shown += "...";
  return shown + "\"";
}

std::vector<uint16_t>& PortsOf(PortList& list, PortProtocol protocol) {
  return protocol == PortProtocol::kTcp ? list.tcp : list.udp;
}

const std::vector<uint16_t>& PortsOf(const PortList& list, PortProtocol protocol) {
  return protocol == PortProtocol::kTcp ? list.tcp : list.udp;
}

// Adds the port unless listed already, keeping the order; false once the
// list would hold more than kMostListedPorts.
bool AddPort(PortList& list, PortProtocol protocol, uint16_t port) {
  std::vector<uint16_t>& ports = PortsOf(list, protocol);
  auto at = std::lower_bound(ports.begin(), ports.end(), port);
  // A repeat returns true before the size check, so naming a port twice never counts against the
  // limit.
  if (at != ports.end() && *at == port) return true;
  if (list.tcp.size() + list.udp.size() >= kMostListedPorts) return false;
  ports.insert(at, port);
  return true;
}

// One entry without its surrounding blanks into list; false with *what set.
bool ReadEntry(const char* start, size_t length, PortList& list, std::string* what) {
  if (length == 0) {
    *what = "empty entry";
    return false;
  }
  bool known = false;
  bool fits = true;
  for (const Preset& preset : kPresets) {
    if (!IsWord(start, length, preset.name)) continue;
    known = true;
    fits = fits && AddPort(list, preset.protocol, preset.port);
  }
  // Only an entry that is no preset and has a slash as its fourth character is read as
  // protocol/port; "TCP/3389" matches, as the comparison lowers case, while any other prefix
  // leaves port at 0 and ends as an unknown entry.
  if (!known && length >= 4 && start[3] == '/') {
    bool tcp = IsWord(start, 3, "tcp");
    uint16_t port = 0;
    if ((tcp || IsWord(start, 3, "udp")) && !ReadPort(start + 4, length - 4, &port)) {
      *what = "bad port in " + Quoted(start, length);
      return false;
    }
    if (port != 0) {
      known = true;
      fits = AddPort(list, tcp ? PortProtocol::kTcp : PortProtocol::kUdp, port);
    }
  }
  if (!known) {
    *what = "unknown entry " + Quoted(start, length);
    return false;
  }
  // fits stays false once any AddPort was refused, even when other rows of a preset were added.
  if (!fits) *what = "more than " + std::to_string(kMostListedPorts) + " ports";
  return fits;
}

}  // namespace

bool ParsePortList(const char* text, PortList* list, std::string* reason) {
  const char* c = text != nullptr ? text : "";
  while (IsBlank(*c)) ++c;
  PortList read;
  std::string what;
  bool good = true;
  // Once the first entry is seen, every comma is followed by one more, so a
  // trailing comma reads as an empty entry.
  for (bool more = *c != '\0'; good && more;) {
    const char* end = c;
    while (*end != ',' && *end != '\0') ++end;
    const char* start = c;
    const char* last = end;
    while (start < last && IsBlank(*start)) ++start;
    while (last > start && IsBlank(last[-1])) --last;
    good = ReadEntry(start, static_cast<size_t>(last - start), read, &what);
    more = *end == ',';
    c = end + (more ? 1 : 0);
  }
  if (!good) {
    if (reason != nullptr) *reason = "bad port list: " + what;
    return false;
  }
  *list = read;
  return true;
}

std::string FormatPortList(const PortList& list) {
  std::string text;
  // The first entry gets no leading comma: tcp {80} and udp {53} give "tcp/80,udp/53".
  for (uint16_t port : list.tcp) text += (text.empty() ? "tcp/" : ",tcp/") + std::to_string(port);
  for (uint16_t port : list.udp) text += (text.empty() ? "udp/" : ",udp/") + std::to_string(port);
  return text;
}

bool ProtocolGetsRule(const PortList& list, PortProtocol protocol) {
  return list.EveryPort() || !PortsOf(list, protocol).empty();
}

std::string LocalPortValue(const PortList& list, PortProtocol protocol) {
  std::string value;
  for (uint16_t port : PortsOf(list, protocol))
    value += (value.empty() ? "" : ",") + std::to_string(port);
  return value;
}
