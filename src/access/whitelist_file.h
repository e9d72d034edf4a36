// The whitelist file: one "%s %lld" line per entry with CR LF line ends in
// both builds, read back as a stream of address and expiry pairs with the
// semantics of the scan format "%127s %lld" (the expiry in 64 bits, so that
// the file of an older version, whose expiries all fit in 32, reads the same).
// After the expiry a line may hold fields "name=value": "key=" the team key
// that admitted the entry, "ports=" the ports it opens; a field of another
// name is kept as written. An address never holds '=', so a file without
// fields reads exactly as before.
#ifndef DADERI_ACCESS_WHITELIST_FILE_H
#define DADERI_ACCESS_WHITELIST_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "seams.h"

struct WhitelistPair {
  char address[128];  // the token, cut at 127 characters like "%127s"
  size_t length;      // its length, counting any NUL byte the file held
  TimeValue expireTime;
  std::string key;          // of "key=", empty when the line has none
  std::string ports;        // of "ports=" as written, empty when none
  // "ports=" was longer than kMostFieldChars: what is left of it may read as
  // a list the line does not hold, so it is no list.
  bool portsCut = false;
  std::string otherFields;  // the fields of other names, blank-separated, as written
  // A token after the expiry without '=': the next pair's address, read
  // already. Pass the same pair to every call of a reading.
  std::string carried;
};

// Reads the next pair, with the fields on the rest of its line, from a file
// opened in binary mode. Blanks (space, tab, CR, LF, VT, FF) only separate
// tokens; a field is cut at kMostFieldChars characters. False at the end of the file and when
// the expiry is missing, is not a number, or lies outside the 64-bit time
// range; the caller stops reading there.
bool ReadWhitelistPair(FILE* file, WhitelistPair* pair);
constexpr size_t kMostFieldChars = 1023;

// The fields of a line, " key=K ports=P <others>" with only those that are
// set, for writing after the expiry.
std::string FormatWhitelistFields(const std::string& key, const std::string& ports,
                                  const std::string& otherFields);

// True when the pair's address is plain dotted-decimal IPv4 text: four groups
// of one to three digits, each at most 255. Lenient where the signed knock's
// check is not: a group may have leading zeros ("010.0.0.1"), as files
// written by hand may hold. Only such text may reach a netsh command line; a
// keyword, range, mask or quote would change what it does.
bool IsLenientDottedIPv4(const WhitelistPair& pair);

// True when the pair's address is the one text of an IPv6 address or of a
// /64 network (net_address.h), "2001:db8::7" or "2001:db8:1:2::/64": what the
// program writes for an IPv6 entry. Any other spelling, a zone, another
// prefix length, a network with host bits set and a mapped IPv4 address are
// refused, so one entry has one text and no file can widen a rule.
bool IsIPv6EntryText(const WhitelistPair& pair);

// The address token as it may appear in a log line: at most 48 characters
// (then "..."), and every byte that is not printable ASCII shown as '?', so a
// file can never forge a line of the log.
std::string PrintableToken(const WhitelistPair& pair);

// Writes text (LF as CR LF) into a temporary file in the same directory and
// renames it over path, so path always holds either its old or its new
// content. False, with path untouched and *error the platform's error number
// of the step that failed (errno, GetLastError), when any step failed.
bool ReplaceFileContent(const char* path, const std::string& text, unsigned long* error);

#endif
