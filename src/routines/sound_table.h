// A history table the store server can be trusted to count: a MyISAM (or Aria) table that a
// server which died while writing it left marked as crashed, or with a header that does not match
// its rows, is checked with the server's CHECK TABLE and, when that does not end in "OK",
// repaired with REPAIR TABLE and checked again. Tables of other engines (InnoDB) recover by
// themselves and are left alone.
//
// The cleanup of a failed copy and the test of a complete closing call this before they read a
// range or a count from the table. Costs one look at information_schema, and for MyISAM one check
// (a read of the table's rows and keys). Errors: EDbError from the server; zel::Exception with an
// operator's text (Portuguese) when the table stays unsound after the repair.
#pragma once

#include <string_view>

namespace zel {

class TMyConnection;

// What was found: the table was sound, or it was repaired now.
enum class TableSoundness { Sound, Repaired };

// Makes `table` ("name" or "database.name", checked by the caller) on `store` sound; see above.
TableSoundness MakeTableSound(TMyConnection& store, std::string_view table);

}  // namespace zel
