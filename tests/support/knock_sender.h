// Datagrams to the knock port from chosen loopback sources, for the tests and
// benchmarks of the knock service.
#ifndef DADERI_TESTS_SUPPORT_KNOCK_SENDER_H
#define DADERI_TESTS_SUPPORT_KNOCK_SENDER_H

#include <cstdint>
#include <string>

#include "signed_knock.h"
#include "socket_shim.h"

// A UDP socket bound to one source address of 127.0.0.0/8, or to an address
// of either family that sends to a chosen one.
class KnockSender {
 public:
  explicit KnockSender(uint32_t source = kLoopbackAddress);
  // A socket of the source's family bound to source (::1, or an address the
  // test's network namespace holds), sending to ::1, or to destination when
  // one is given.
  explicit KnockSender(const NetAddress& source, const NetAddress& destination = IPv6LoopbackAddress());
  ~KnockSender();
  KnockSender(const KnockSender&) = delete;
  KnockSender& operator=(const KnockSender&) = delete;
  // Sends bytes to 127.0.0.1:port (or the destination) as one datagram.
  bool Send(uint16_t port, const std::string& bytes) const;
  // The sender address the receiver sees, as dotted or canonical IPv6 text.
  const std::string& seen() const { return seen_; }
  // False when the socket could not be made or bound to the source.
  bool bound() const { return bound_; }

 private:
  ShimSocket socket_;
  bool ipv6_ = false;
  bool bound_ = false;
  NetAddress destination_ = IPv4NetAddress(kLoopbackAddress);
  std::string seen_;
};

// True when a socket bound to another 127.x.y.z address sends from it. Wine
// binds such a socket to every address, so its datagrams come from 127.0.0.1.
bool LoopbackSourcesAreKept();

// A signed knock made with password for the action, time and address, with
// a fresh random nonce. Each key is derived once per test program.
std::string SignedKnockDatagram(const std::string& password, KnockAction action, int64_t time,
                                const std::string& address = "0.0.0.0");

// A UDP port on which nothing listens at the moment of the call.
uint16_t FreeUdpPort();

// 127.x.y.z for the index (1 to 16 million), away from 127.0.0.1.
uint32_t LoopbackSource(uint32_t index);

#endif
