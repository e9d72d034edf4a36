#include "knock_worker.h"

#include "event_log.h"
#include "failure_limiter.h"
#include "firewall_rules.h"
#include "given_up.h"
#include "knock_limits.h"
#include "knock_payload.h"
#include "settings.h"
#include "socket_shim.h"
#include "whitelist.h"

namespace {

// The buffers of one turn, reused by every turn of a run.
struct TurnBuffers {
  char received[kMaxKnockPayloadBytes + 1];
  char text[kMaxKnockPayloadBytes + 1];
  char sender[64];
};

void DecideOnDatagram(TurnBuffers& b, int32_t length) {
  bool produced = DecodeKnockPayload(b.received, length, b.text, sizeof b.text);
  if (produced && IsOpenPassword(b.text)) {
    LogEvent("OPEN AUTH OK: %s", b.sender);
    ForgetFailures(b.sender);
    GrantAccess(b.sender);
  } else if (produced && IsClosePassword(b.text)) {
    LogEvent("CLOSE AUTH OK: %s", b.sender);
    ForgetFailures(b.sender);
    RevokeAccess(b.sender);
  } else {
    LogEvent("AUTH FAIL: %s", b.sender);
    RecordFailure(b.sender);
  }
}

// Empty, failed and over-long receives are dropped without a word or a count.
void ReceiveAndDecide(ShimSocket knockSocket, TurnBuffers& b) {
  uint32_t from = 0;
  int32_t length = ReceiveDatagram(knockSocket, b.received, sizeof b.received, &from);
  if (length <= 0) return;
  FormatIPv4(from, b.sender, sizeof b.sender);
  if (IsBlocked(b.sender)) return;
  DecideOnDatagram(b, length);
}

void ServeKnockPort(KnockRun& run, ShimSocket knockSocket) {
  TurnBuffers buffers;
  bool swept = false;
  TimeValue lastSweep = 0;
  while (!run.stopRequested.load()) {
    if (WaitReadable(knockSocket, 1000) == 1) ReceiveAndDecide(knockSocket, buffers);
    // A worker given up by its stop starts no new work that a later run owns.
    if (run.abandoned.load()) continue;
    // At most once per clock second: nothing falls due between two readings of the same second.
    TimeValue now = CurrentTime();
    if (swept && now == lastSweep) continue;
    SweepExpired();
    PruneFailTable();
    swept = true;
    lastSweep = now;
  }
}

// Opens and binds the knock socket; kInvalidSocket, with the failure logged,
// when either step fails.
ShimSocket OpenKnockSocket(int32_t port) {
  ShimSocket knockSocket = OpenUdpSocket();
  if (knockSocket == kInvalidSocket) {
    LogEvent("socket failed, WSA error=%d", LastSocketError());
    return kInvalidSocket;
  }
  if (!BindUdpSocket(knockSocket, kAnyAddress, static_cast<uint16_t>(port))) {
    int error = LastSocketError();
    LogEvent("bind failed, port=%d, WSA error=%d", port, error);
    CloseUdpSocket(knockSocket);
    return kInvalidSocket;
  }
  return knockSocket;
}

}  // namespace

// The port is bound before the baseline blocks anything: a port that another
// program holds must not leave inbound blocked with nobody listening.
uint32_t KnockWorker(std::shared_ptr<KnockRun> run) {
  GiveUpTie tie(&run->abandoned);
  LogEvent("Worker starting...");
  int32_t port = SnapshotSettings().Port;
  ShimSocket bound = OpenKnockSocket(port);
  if (bound == kInvalidSocket || !KeepRunSocket(*run, bound)) {
    FinishRun(*run, false);
    return 0;
  }
  ApplyFirewallBaseline();
  if (!run->abandoned.load()) RestoreWhitelist();
  ShimSocket knockSocket = BeginListening(*run);
  if (knockSocket == kInvalidSocket) {
    FinishRun(*run, false);
    return 0;
  }
  LogEvent("UDP auth server listening on port %d", port);
  MarkListening(*run);
  ServeKnockPort(*run, knockSocket);
  CloseUdpSocket(knockSocket);
  FinishRun(*run, true);
  return 0;
}
