#include "knock_worker.h"

#include <cstdio>
#include <cstring>
#include <string>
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
#include "team_keys.h"
#include "trial_start.h"
#include "whitelist.h"

namespace {

constexpr int kKnockBurst = 64;

// The buffers of one turn, reused by every turn of a run.
struct TurnBuffers {
  char received[kMaxKnockPayloadBytes + 1];
  char text[kMaxKnockPayloadBytes + 1];
  NetAddress from;
  char sender[kAddressTextSize];   // the sender's address, in every line about it
  char counted[kPrefixTextSize];   // what the failure limiter counts: the address, or an IPv6 sender's /64
  char reason[kNamedVerdictTextSize + 32];
};

// An IPv6 sender's failures count against its /64, one subscriber's network:
// counted address by address, one sender could rotate through 2^64 of them.
void NameSender(TurnBuffers& b) {
  FormatAddress(b.from, b.sender, sizeof b.sender);
  if (b.from.isIPv6) {
    FormatNetwork64(b.from, b.counted, sizeof b.counted);
  } else {
    memcpy(b.counted, b.sender, sizeof b.sender);  // an IPv4 sender is counted by its address
  }
}

// What an accepted knock admits: an IPv6 sender's /64 by default, since its
// temporary address changes within that network, or its address alone.
void AdmittedEntry(const TurnBuffers& b, char* entry, size_t size) {
  if (b.from.isIPv6 && SnapshotSettings().AdmitIPv6Prefix != 128) {
    FormatNetwork64(b.from, entry, size);
  } else {
    FormatAddress(b.from, entry, size);
  }
}

// Its lines go through the failed-knock log, which holds a flood's lines
// back; the limiter counts it all the same. The block line is written once
// the limiter has let go of accessLock.
void RefuseKnock(const TurnBuffers& b, const char* reason) {
  LogFailedKnock(b.sender, reason);
  if (int32_t seconds = RecordFailure(b.counted)) LogFailBlocked(b.counted, seconds);
}

// A password's knock (plain or DDK1, keyTerms null) opens on the default
// terms, a team key's on its own, and its line names the key; a password's
// line stays as it always was.
void AcceptKnock(KnockAction action, const TurnBuffers& b, const AdmissionTerms* keyTerms) {
  char entry[kPrefixTextSize];
  AdmittedEntry(b, entry, sizeof entry);
  std::string byKey = keyTerms == nullptr ? std::string() : " (key " + keyTerms->key + ")";
  if (action == KnockAction::kOpen) {
    LogEvent("OPEN AUTH OK: %s%s", b.sender, byKey.c_str());
    ForgetFailures(b.counted);
    bool admitted = true;
    if (keyTerms == nullptr) {
      admitted = GrantAccess(entry);
    } else {
      GrantAccess(entry, *keyTerms);
    }
    if (admitted) ConfirmTrial(b.sender);
  } else {
    LogEvent("CLOSE AUTH OK: %s%s", b.sender, byKey.c_str());
    ForgetFailures(b.counted);
    RevokeAccess(entry);
  }
}

// A key's knock opens the key's ports for the TTL setting, or for the key's
// TTL cap when that is shorter.
void AcceptKeyKnock(const NamedKnockAdmission& admission, const TurnBuffers& b) {
  AdmissionTerms terms;
  terms.ttl = SnapshotSettings().TTL;
  if (admission.ttlCap > 0 && admission.ttlCap < terms.ttl) terms.ttl = admission.ttlCap;
  terms.key = admission.key.text;
  terms.ports = admission.ports;
  AcceptKnock(admission.action, b, &terms);
}

// A blocked sender's signed knock is still checked: a stranger who spoofs
// failed knocks from an address cannot forge its signed ones, so the block
// must not keep them out. A refused one is dropped like any datagram of a
// blocked sender.
void DecideOnSignedKnock(TurnBuffers& b, bool blocked) {
  KnockAction action = KnockAction::kOpen;
  SignedKnockVerdict verdict = CheckReceivedSignedKnock(b.text, b.sender, &action);
  if (verdict == SignedKnockVerdict::kAccepted) {
    AcceptKnock(action, b, nullptr);
  } else if (!blocked) {
    snprintf(b.reason, sizeof b.reason, "signed knock: %s", SignedKnockVerdictText(verdict));
    RefuseKnock(b, b.reason);
  }
}

// As a signed knock, checked even from a blocked sender; the refusal names
// the key once it was found.
void DecideOnNamedKnock(TurnBuffers& b, bool blocked) {
  NamedKnockAdmission admission;
  SignedKnockVerdict verdict = CheckReceivedNamedKnock(b.text, b.sender, &admission);
  if (verdict == SignedKnockVerdict::kAccepted) {
    AcceptKeyKnock(admission, b);
  } else if (!blocked) {
    char words[kNamedVerdictTextSize];
    NamedKnockVerdictText(verdict, admission.key.text[0] != '\0' ? admission.key.text : nullptr,
                          words, sizeof words);
    snprintf(b.reason, sizeof b.reason, "signed knock: %s", words);
    RefuseKnock(b, b.reason);
  }
}

void DecideOnPlainKnock(TurnBuffers& b, bool produced) {
  if (SnapshotSettings().RequireSignedKnocks) {
    RefuseKnock(b, "plain knock refused");
  } else if (produced && IsOpenPassword(b.text)) {
    AcceptKnock(KnockAction::kOpen, b, nullptr);
  } else if (produced && IsClosePassword(b.text)) {
    AcceptKnock(KnockAction::kClose, b, nullptr);
  } else {
    RefuseKnock(b, nullptr);
  }
}

// A blocked sender's plain knock is dropped without a line or a count, its
// payload unread.
void DecideOnDatagram(TurnBuffers& b, int32_t length) {
  bool blocked = IsBlocked(b.counted);
  bool produced = DecodeKnockPayload(b.received, length, b.text, sizeof b.text);
  if (produced && LooksLikeSignedKnock(b.text)) {
    DecideOnSignedKnock(b, blocked);
  } else if (produced && LooksLikeNamedKnock(b.text)) {
    DecideOnNamedKnock(b, blocked);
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
    int32_t length = ReceiveWaitingDatagramFrom(knockSocket, b.received, sizeof b.received, &b.from);
    if (length == kNothingWaiting) return;
    if (length <= 0) continue;
    NameSender(b);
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
    ReloadTeamKeysIfChanged();
    SweepExpired();
    PruneFailTable();
    swept = true;
    lastSweep = now;
  }
}

// One socket for both families where the system has IPv6; IPv4 alone where
// it has not.
OwnedSocket OpenEitherFamilySocket(bool* ipv6) {
  OwnedSocket both(OpenDualStackUdpSocket());
  *ipv6 = static_cast<bool>(both);
  if (both) return both;
  LogEvent("IPv6 not available: listening for IPv4 knocks only.");
  return OwnedSocket(OpenUdpSocket());
}

// Opens and binds the knock socket; empty, with the failure logged, when
// either step fails.
OwnedSocket OpenKnockSocket(int32_t port) {
  bool ipv6 = false;
  OwnedSocket knockSocket = OpenEitherFamilySocket(&ipv6);
  if (!knockSocket) {
    LogEvent("socket failed, WSA error=%d", LastSocketError());
    return knockSocket;
  }
  NetAddress any = ipv6 ? IPv6AnyAddress() : IPv4NetAddress(kAnyAddress);
  if (!BindUdpSocketTo(knockSocket.get(), ipv6, any, static_cast<uint16_t>(port))) {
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
  if (!run->abandoned.load()) {
    RestoreWhitelist();
    LoadTeamKeys();
  }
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
