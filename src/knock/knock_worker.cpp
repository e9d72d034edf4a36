#include "knock_worker.h"

#include <cstdio>
#include <utility>

#include "event_log.h"
#include "failed_knock_log.h"
#include "failure_limiter.h"
#include "firewall_rules.h"
#include "given_up.h"
#include "knock_limits.h"
#include "knock_payload.h"
#include "knock_keys.h"
#include "owned_socket.h"
#include "settings.h"
#include "strict_undo.h"
#include "trial_start.h"
#include "whitelist.h"

namespace {

constexpr int kKnockBurst = 64;

// The buffers of one turn, reused by every turn of a run.
struct TurnBuffers {
  char received[kMaxKnockPayloadBytes + 1];
  char text[kMaxKnockPayloadBytes + 1];
  char sender[64];
  char reason[64];
};

// Its lines go through the failed-knock log, which holds a flood's lines
// back; the limiter counts it all the same. The block line is written once
// the limiter has let go of accessLock.
void RefuseKnock(const char* sender, const char* reason) {
  LogFailedKnock(sender, reason);
  if (int32_t seconds = RecordFailure(sender)) LogFailBlocked(sender, seconds);
}

void AcceptKnock(KnockAction action, const char* sender) {
  if (action == KnockAction::kOpen) {
    LogEvent("OPEN AUTH OK: %s", sender);
    ForgetFailures(sender);
    GrantAccess(sender);
    ConfirmTrial(sender);
  } else {
    LogEvent("CLOSE AUTH OK: %s", sender);
    ForgetFailures(sender);
    RevokeAccess(sender);
  }
}

// A blocked sender's signed knock is still checked: a stranger who spoofs
// failed knocks from an address cannot forge its signed ones, so the block
// must not keep them out. A refused one is dropped like any datagram of a
// blocked sender.
void DecideOnSignedKnock(TurnBuffers& b, bool blocked) {
  KnockAction action = KnockAction::kOpen;
  SignedKnockVerdict verdict = CheckReceivedSignedKnock(b.text, b.sender, &action);
  if (verdict == SignedKnockVerdict::kAccepted) {
    AcceptKnock(action, b.sender);
  } else if (!blocked) {
    snprintf(b.reason, sizeof b.reason, "signed knock: %s", SignedKnockVerdictText(verdict));
    RefuseKnock(b.sender, b.reason);
  }
}

void DecideOnPlainKnock(TurnBuffers& b, bool produced) {
  if (SnapshotSettings().RequireSignedKnocks) {
    RefuseKnock(b.sender, "plain knock refused");
  } else if (produced && IsOpenPassword(b.text)) {
    AcceptKnock(KnockAction::kOpen, b.sender);
  } else if (produced && IsClosePassword(b.text)) {
    AcceptKnock(KnockAction::kClose, b.sender);
  } else {
    RefuseKnock(b.sender, nullptr);
  }
}

// A blocked sender's plain knock is dropped without a line or a count, its
// payload unread.
void DecideOnDatagram(TurnBuffers& b, int32_t length) {
  bool blocked = IsBlocked(b.sender);
  bool produced = DecodeKnockPayload(b.received, length, b.text, sizeof b.text);
  if (produced && LooksLikeSignedKnock(b.text)) {
    DecideOnSignedKnock(b, blocked);
  } else if (!blocked) {
    DecideOnPlainKnock(b, produced);
  }
}

// Under a flood the queue is rarely empty: the datagrams already waiting are
// taken in one go, so the turn's other work and the sleep in the wait are paid
// once per burst instead of once per datagram. The burst is bounded so that
// sweeping and summing up keep their pace. Empty, failed and over-long
// receives are dropped without a word or a count.
void ReceiveBurst(const KnockRun& run, ShimSocket knockSocket, TurnBuffers& b) {
  for (int i = 0; i < kKnockBurst && !run.stopRequested.load(); ++i) {
    uint32_t from = 0;
    int32_t length = ReceiveWaitingDatagram(knockSocket, b.received, sizeof b.received, &from);
    if (length == kNothingWaiting) return;
    if (length <= 0) continue;
    FormatIPv4(from, b.sender, sizeof b.sender);
    DecideOnDatagram(b, length);
  }
}

void ServeKnockPort(KnockRun& run, ShimSocket knockSocket) {
  TurnBuffers buffers;
  bool swept = false;
  TimeValue lastSweep = 0;
  while (!run.stopRequested.load()) {
    if (WaitReadable(knockSocket, 1000) == 1) ReceiveBurst(run, knockSocket, buffers);
    // A worker given up by its stop starts no new work that a later run owns;
    // the held-back failures, which a later run shares, are its to sum up.
    if (run.abandoned.load()) continue;
    SumUpFailedKnocks();
    // At most once per clock second: nothing falls due between two readings of the same second.
    TimeValue now = CurrentTime();
    if (swept && now == lastSweep) continue;
    EndTrialIfDue(now);
    SweepExpired();
    PruneFailTable();
    swept = true;
    lastSweep = now;
  }
}

// Opens and binds the knock socket; empty, with the failure logged, when
// either step fails.
OwnedSocket OpenKnockSocket(int32_t port) {
  OwnedSocket knockSocket(OpenUdpSocket());
  if (!knockSocket) {
    LogEvent("socket failed, WSA error=%d", LastSocketError());
    return knockSocket;
  }
  if (!BindUdpSocket(knockSocket.get(), kAnyAddress, static_cast<uint16_t>(port))) {
    int error = LastSocketError();
    LogEvent("bind failed, port=%d, WSA error=%d", port, error);
    knockSocket.Close();
  }
  return knockSocket;
}

// A trial whose profiles could not be recorded blocks nothing: without the
// record there would be no way back.
void PrepareFirewall(const KnockRun& run) {
  TrialPreparation trial = PrepareTrial();
  if (trial == TrialPreparation::kRefused) {
    PrepareKnockRules();
  } else {
    ApplyFirewallBaseline(PrepareStrictRecord());
  }
  if (trial == TrialPreparation::kRecorded && !run.abandoned.load()) StartTrialClock();
}

}  // namespace

// The port is bound before the baseline blocks anything: a port that another
// program holds must not leave inbound blocked with nobody listening.
uint32_t KnockWorker(std::shared_ptr<KnockRun> run) {
  GiveUpTie tie(&run->abandoned);
  LogEvent("Worker starting...");
  int32_t port = SnapshotSettings().Port;
  OwnedSocket bound = OpenKnockSocket(port);
  if (!bound || !KeepRunSocket(*run, std::move(bound))) {
    FinishRun(*run, false);
    return 0;
  }
  PrepareFirewall(*run);
  if (!run->abandoned.load()) RestoreWhitelist();
  OwnedSocket knockSocket = BeginListening(*run);
  if (!knockSocket) {
    FinishRun(*run, false);
    return 0;
  }
  LogEvent("UDP auth server listening on port %d", port);
  MarkListening(*run);
  ServeKnockPort(*run, knockSocket.get());
  if (!run->abandoned.load()) SumUpFailedKnocksNow();
  knockSocket.Close();
  FinishRun(*run, true);
  return 0;
}
