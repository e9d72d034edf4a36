// The facts of the knock datagram that the service and the client share.
#ifndef DADERI_CORE_KNOCK_LIMITS_H
#define DADERI_CORE_KNOCK_LIMITS_H

#include <cstddef>
#include <cstdint>

// The UDP knock port when the settings name no other.
constexpr int32_t kDefaultKnockPort = 45678;

// The most bytes of one datagram the worker reads; a longer datagram is
// dropped whole, so no client may send more.
constexpr size_t kMaxKnockPayloadBytes = 511;

#endif
