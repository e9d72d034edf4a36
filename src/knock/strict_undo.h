// Strict that can be undone: before the Strict command disables every inbound
// rule, the rules that were enabled are put on record; Undo Strict enables
// exactly those again and deletes the record.
#ifndef DADERI_KNOCK_STRICT_UNDO_H
#define DADERI_KNOCK_STRICT_UNDO_H

// For the worker's start, before the baseline. With Strict switched on: when
// there is no record yet, lists the enabled inbound rules and records them;
// an existing record is kept as it is (it holds what the first Strict start
// found on). True when Strict may run; false, with the refusal logged, when
// the list could not be taken or written. With Strict off: logs a reminder
// when a record is left, and returns false.
bool PrepareStrictRecord();

// Enables the recorded rules again, in batches, and deletes the record;
// every outcome is logged. True when done or when there was nothing to undo;
// false when the record is kept because a step failed.
bool UndoStrict();

#endif
