// Owns one socket of the shim and closes it when it goes; moving it hands the
// socket on, so a socket passed from one owner to the next always has one.
#ifndef DADERI_NET_OWNED_SOCKET_H
#define DADERI_NET_OWNED_SOCKET_H

#include "socket_shim.h"

class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(ShimSocket socket) : socket_(socket) {}
  ~OwnedSocket() { Close(); }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  OwnedSocket(OwnedSocket&& other) noexcept : socket_(other.Release()) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  ShimSocket get() const { return socket_; }
  explicit operator bool() const { return socket_ != kInvalidSocket; }
  ShimSocket Release() {
    ShimSocket socket = socket_;
    socket_ = kInvalidSocket;
    return socket;
  }
  void Reset(ShimSocket socket) {
    Close();
    socket_ = socket;
  }
  void Close() {
    if (socket_ != kInvalidSocket) CloseUdpSocket(Release());
  }

 private:
  ShimSocket socket_ = kInvalidSocket;
};

#endif
