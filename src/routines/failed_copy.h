// Which rows of the history table a copy wrote, proven from its journal entry
// (routines/copy_journal.h), and the cleanup of a copy that did not complete.
//
// A row is the copy's only when all of these hold: it lies in the copy's range (`Controle` above
// the table's largest before the copy, up to where the next copy into the table began, or the
// table's largest now), in the copying session's auto-increment series, it carries the copy's
// date and branch and "F", and its product is the next one the copy planned, walking the range in
// `Controle` order against the planned products in the copy's order. A product that more of the
// range's rows carry than the copy planned (a writer without the lock copied it too) cannot be
// told apart: none of its rows is taken, and the walk goes on past it. So rows that a writer
// without the copy lock added (an older version, a technician, another machine), before or after
// the failure, on that day or another, are not taken for the copy's: they stay, and the operator
// is told how many and why.
//
// A copy whose range holds its planned products in order up to its last one is complete whatever
// its journal entry says (its process died after the last row; it writes its rows in order and
// stops at the first that fails): it is marked "concluida" and nothing is deleted. Entries of the
// journal's earlier form have no planned products: for those the range is the copy's as a whole
// when none of its rows is foreign and it holds no more rows than the copy had products, else
// nothing is deleted. An entry written with its planned products whose products are no longer all
// there proves nothing: nothing is deleted.
//
// The callers hold the table's copy lock and have made the table sound (routines/sound_table.h);
// after deleting, the range is counted again and must hold exactly the rows that stay. Errors:
// EDbError from the server; zel::Exception with an operator's text (Portuguese).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel {

class TMyConnection;
struct CopyJournalEntry;

struct CopyRowsProof {
  std::vector<std::int64_t> Rows;  // Controle of the rows proven the copy's, ascending
  std::int64_t Unproven = 0;       // rows of its date and branch in its range not proven its
  bool Complete = false;           // every planned product written
  std::string Unprovable;          // why none of the range can be taken (Portuguese)
};

// Reads the copy's range and planned products; deletes nothing.
CopyRowsProof ProveCopyRows(TMyConnection& store, const std::string& table,
                            const CopyJournalEntry& entry);

// What the cleanup of one copy did.
struct FailedCopyCleanup {
  enum class Kind { Removed, FoundComplete, AlreadyCompleted, AlreadyUndone } What = Kind::Removed;
  std::int64_t Rows = 0;  // rows deleted (Removed) or found (FoundComplete)
  std::int64_t Kept = 0;  // rows of its date and branch in its range that stay (not proven its)
};

// Resolves the unfinished copy `entry` ("copiando") into `table`: marks it complete, or deletes
// the rows proven its and marks it "desfeita". For an entry whose rows cannot be told (the earlier
// form's range that cannot be taken whole, planned products lost), raises via `unprovable(why)`
// (which must not return).
FailedCopyCleanup ResolveUnfinishedCopy(TMyConnection& store, const std::string& table,
                                        const CopyJournalEntry& entry,
                                        const std::function<void(const std::string&)>& unprovable);

// The operator's line for a cleanup: what was done with the copy of `date` into `table`, and the
// rows that stay and why (system text).
std::string FailedCopyNote(const FailedCopyCleanup& done, const std::string& date,
                           const std::string& table);

}  // namespace zel
