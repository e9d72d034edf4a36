// The "AUTH FAIL" and "Fail blocked" lines of failed knocks, at most 100 of
// them together in one clock second: a flood of wrong knocks from many
// (possibly forged) senders must neither fill the disk nor roll the audit
// trail away. The failures and blocks past that are only counted, and one
// line sums them up once their second is over. Every other line, admissions
// and closes included, is written as before.
#ifndef DADERI_KNOCK_FAILED_KNOCK_LOG_H
#define DADERI_KNOCK_FAILED_KNOCK_LOG_H

#include <cstdint>

// How many failed-knock lines one clock second may hold.
constexpr int kFailedKnockLinesPerSecond = 100;

// Logs "AUTH FAIL: %s" for the sender, or "AUTH FAIL: %s (%s)" with the
// detail when there is one; once this second holds 100 of them, counts the
// failure and its sender for the summary instead. Any thread.
void LogFailedKnock(const char* sender, const char* detail);

// Logs "Fail blocked: %s, seconds=%d" under the same count of lines; past it,
// counts the block for the summary instead. Any thread.
void LogFailBlocked(const char* sender, int32_t seconds);

// Once the second of held-back failures is over, logs "AUTH FAIL: %d more
// failed knocks from %d senders were not logged one by one.", followed on the
// same line by "%d senders were blocked and not logged one by one." when
// blocks were held back too (a line of its own, "Fail blocked: ...", when only
// blocks were). The worker calls it on every turn, so the line comes within
// about a second of the last failure even when the flood has stopped.
void SumUpFailedKnocks();

// The same at once, whether the second is over or not: for the end of a run.
void SumUpFailedKnocksNow();

// Forgets what was held back, without a line; for tests.
void ResetFailedKnockLog();

#endif
