/*
 * Sends knock datagrams for tests: KeyFor caches derived keys, SignedKnockDatagram signs a knock
 * with a fresh nonce, and KnockSender sends from a chosen source address. A one-time probe decides
 * whether a 127.0.1.x source survives on loopback, which sets the address a sender expects the
 * receiver to see.
 */
#include "knock_sender.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct TestKey {
  uint8_t bytes[kKnockKeyBytes];
};

// Derivations take tens of milliseconds (more under Wine): one per password.
const TestKey& KeyFor(const std::string& password, KnockAction action) {
  static std::mutex lock;
  // Keyed by password and by whether the action opens, so each pair is derived once; map nodes
  // never move, so a returned reference stays valid while new keys are added.
  static std::map<std::pair<std::string, bool>, TestKey> keys;
  std::lock_guard<std::mutex> hold(lock);
  bool open = action == KnockAction::kOpen;
  auto found = keys.find({password, open});
  if (found != keys.end()) return found->second;
  TestKey key{};
  DeriveKnockKey(password.data(), password.size(), open ? kOpenKeySalt : kCloseKeySalt, key.bytes);
  return keys.emplace(std::make_pair(password, open), key).first->second;
}

std::string Dotted(uint32_t address) {
  char text[64];
  FormatIPv4(address, text, sizeof text);
  return text;
}

bool ProbeLoopbackSources() {
  ShimSocket receiver = OpenUdpSocket();
  ShimSocket sender = OpenUdpSocket();
  uint32_t from = 0;
  char byte;
  bool kept = BindUdpSocket(receiver, kLoopbackAddress, 0) &&
              BindUdpSocket(sender, LoopbackSource(77), 0) &&
              SendDatagram(sender, kLoopbackAddress, LocalPort(receiver), "p", 1) &&
              WaitReadable(receiver, 5000) == 1 &&
              ReceiveDatagram(receiver, &byte, 1, &from) == 1 && from == LoopbackSource(77);
  CloseUdpSocket(receiver);
  CloseUdpSocket(sender);
  return kept;
}

}  // namespace

// Index 5 gives 0x7F000105, that is 127.0.1.5.
uint32_t LoopbackSource(uint32_t index) { return 0x7F000000u + 0x100u + index; }

bool LoopbackSourcesAreKept() {
  // The probe runs once per process; later calls reuse its result.
  static const bool kept = ProbeLoopbackSources();
  return kept;
}

KnockSender::KnockSender(uint32_t source)
    : socket_(OpenUdpSocket()), destination_(IPv4NetAddress(kLoopbackAddress)) {
  bound_ = BindUdpSocket(socket_, source, 0);
  // Without kept sources the receiver sees plain loopback, whatever address the socket was bound
  // to.
  seen_ = Dotted(LoopbackSourcesAreKept() ? source : kLoopbackAddress);
}

KnockSender::KnockSender(const NetAddress& source, const NetAddress& destination)
    : socket_(OpenUdpSocketOf(source.isIPv6)), ipv6_(source.isIPv6), destination_(destination) {
  bound_ = BindUdpSocketTo(socket_, ipv6_, source, 0);
  char text[kAddressTextSize];
  FormatAddress(source, text, sizeof text);
  seen_ = text;
}

KnockSender::~KnockSender() { CloseUdpSocket(socket_); }

bool KnockSender::Send(uint16_t port, const std::string& bytes) const {
  return SendDatagramTo(socket_, ipv6_, destination_, port, bytes.data(),
                        static_cast<int32_t>(bytes.size()));
}

std::string SignedKnockDatagram(const std::string& password, KnockAction action, int64_t time,
                                const std::string& address) {
  uint8_t nonce[kKnockNonceBytes];
  // A fresh random nonce on each call, so two knocks with the same time and password still differ.
  FillRandomBytes(nonce, sizeof nonce);
  char text[200];
  if (!FormatSignedKnock(action, time, nonce, address.c_str(), KeyFor(password, action).bytes,
                         text, sizeof text))
    return "(not signed)";
  return text;
}

uint16_t FreeUdpPort() {
  ShimSocket probe = OpenUdpSocket();
  uint16_t port = 0;
  // Port 0 lets the system choose; 0 is returned if the bind fails.
  if (BindUdpSocket(probe, kAnyAddress, 0)) port = LocalPort(probe);
  CloseUdpSocket(probe);
  return port;
}
