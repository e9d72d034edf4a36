#include "knock_sender.h"

namespace {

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

uint32_t LoopbackSource(uint32_t index) { return 0x7F000000u + 0x100u + index; }

bool LoopbackSourcesAreKept() {
  static const bool kept = ProbeLoopbackSources();
  return kept;
}

KnockSender::KnockSender(uint32_t source) : socket_(OpenUdpSocket()) {
  BindUdpSocket(socket_, source, 0);
  seen_ = Dotted(LoopbackSourcesAreKept() ? source : kLoopbackAddress);
}

KnockSender::~KnockSender() { CloseUdpSocket(socket_); }

bool KnockSender::Send(uint16_t port, const std::string& bytes) const {
  return SendDatagram(socket_, kLoopbackAddress, port, bytes.data(),
                      static_cast<int32_t>(bytes.size()));
}

uint16_t FreeUdpPort() {
  ShimSocket probe = OpenUdpSocket();
  uint16_t port = 0;
  if (BindUdpSocket(probe, kAnyAddress, 0)) port = LocalPort(probe);
  CloseUdpSocket(probe);
  return port;
}
