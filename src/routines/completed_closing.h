// Whether a day's stock closing is done: the one rule that the window, `zelcheck closing` (with
// and without --auto), `zelcheck history` and the journal of copies share.
//
// A day is closed for the history table TABELAESTOQUE when
//   - the journal of copies (routines/copy_journal.h) records a complete copy into that table
//     with that date: one marked "concluida", or one left "copiando" whose rows are proven to
//     hold every product it planned exactly once (routines/failed_copy.h); or
//   - the table holds, with that date, at least as many distinct products as the closing's
//     product selection (ATIVO) selects now: a closing written without the journal (an older
//     version of the program, another tool).
// Neither test looks at the branch code (`codigofilial`) the rows carry: a start that generated
// the fixed payables stamps 0, another start the branch's code, and both close the same day. An
// empty product selection never closes a day (the closing then runs and copies nothing).
//
// Before it counts, the history table is made sound (routines/sound_table.h): a MyISAM table
// marked as crashed by a server that died is checked and repaired first.
//
// Reads only (besides that repair): a count on the local connection, the journal and the history
// table on the store connection. Database errors propagate as EDbError; a table the server cannot
// repair raises zel::Exception with the operator's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/day_count.h"

namespace zel {

struct RoutineContext;
class TDM;

struct CompletedClosing {
  TDateTime Date = 0;         // the day (whole)
  TDateTime LastTime = 0;     // when it was done (time of day), 0 when unknown
  std::int64_t Products = 0;  // distinct products the history holds that day
  std::int64_t Selected = 0;  // distinct products the selection holds now
};

// Distinct products the closing's `selection` (routines/product_selection.h) holds now on the
// local connection (open); a product without a code counts as product 0, the code the closing
// writes for it. 0 for the empty selection.
std::int64_t SelectedProducts(TDM& dm, std::string_view selection);

// The closing of `day`, or nothing when that day is not closed.
std::optional<CompletedClosing> FindClosingOfDay(RoutineContext& context, TDateTime day);
// The closing of today (the context's clock), or nothing.
std::optional<CompletedClosing> FindCompletedClosing(RoutineContext& context);

// Raised by an automatic closing that finds, holding the history table's copy lock just before it
// copies, that another machine's closing completed today's meanwhile: nothing is copied and the
// rest of the closing does not run (the handler reports it as nothing to do).
struct TodaysClosingComplete {
  CompletedClosing Closing;
};

// The operator's line for a complete closing: "fechamento de DD/MM/AAAA já feito às HH:MM; nada a
// fazer" (regional date and time layout; system text).
std::string CompletedClosingText(const CompletedClosing& closing);

}  // namespace zel
