// Whether today's stock is already in the history table, so that the unattended closing writes it
// only when it is missing. Today's closing is complete when the history table holds, for today
// and the branch the closing would write (the current branch row, 0 without one), at least as
// many distinct products as the closing's product selection (ATIVO) now selects, counted as
// `zelcheck history` counts them (routines/stock_history.h). A product without a code counts as
// product 0, the code the closing writes for it. An empty selection is never complete: the closing
// then runs and copies nothing.
//
// Reads only: one count on the local connection, the history summary on the store connection.
// Database errors propagate as EDbError.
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
  TDateTime Date = 0;         // today
  TDateTime LastTime = 0;     // the latest time of day among that day's rows of the branch
  std::int64_t Products = 0;  // distinct products in the history that day for the branch
  std::int64_t Selected = 0;  // distinct products the selection holds now
};

// Distinct products the closing's `selection` (routines/product_selection.h) holds now on the
// local connection (open); a product without a code counts as product 0, the code the closing
// writes for it. 0 for the empty selection.
std::int64_t SelectedProducts(TDM& dm, std::string_view selection);

// Today's complete closing, or nothing when the closing has still to be done.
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
