/*
 * Computes the TTL in 64 bits, clamps it to the int32 range, grants under the changed settings,
 * then commits the saved ones back; 100 seconds ahead gives TTL 100.
 */
#include "whitelist_seed.h"

#include <cstdint>

#include "settings.h"
#include "whitelist.h"

void AdmitUntil(const char* address, TimeValue expireTime) {
  SettingsRecord saved = SnapshotSettings();
  SettingsRecord shortLived = saved;
  int64_t ttl = int64_t{expireTime} - CurrentTime();
  shortLived.TTL = ttl < INT32_MIN ? INT32_MIN : ttl > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ttl);
  CommitSettings(shortLived);
  GrantAccess(address);
  CommitSettings(saved);
}
