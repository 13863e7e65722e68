// The check of the data module's connections before a handler talks to a server.
#include "dataaccess/connection_check.h"
#include "routines/routine_context.h"

namespace zel {

void ReopenLostConnections(RoutineContext& c) {
  TDM& dm = c.Dm;
  for (TMyConnection* connection :
       {&dm.MyConnection1, &dm.MyLoja, &dm.MyQuorvan, &dm.MyGerenciamento}) {
    try {
      if (ReopenIfGone(*connection))
        c.LogLine(connection->Name + ": the server had closed the session; reconnected");
    } catch (const EDbError& failure) {
      // No routine uses the vendor's online service: its outage is written down, not raised.
      if (connection != &dm.MyQuorvan) dm.RaiseWithPlace(*connection, failure);
      c.LogLine(connection->Name +
                ": gone and not reopened (no routine needs it): " + failure.what() + " " +
                ConnectionFailureNote(dm.PlaceOf(*connection), failure.ErrorCode, failure.what()));
    }
  }
}

}  // namespace zel
