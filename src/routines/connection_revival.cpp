// The check of the data module's connections before a handler talks to a server.
#include "dataaccess/connection_check.h"
#include "routines/routine_context.h"

namespace zel {

void ReopenLostConnections(RoutineContext& c) {
  TDM& dm = c.Dm;
  for (const ConnectionDesign& design : OpenedConnectionDesigns()) {
    TMyConnection& connection = dm.Connection(design);
    try {
      if (ReopenIfGone(connection))
        c.LogLine(connection.Name + ": the server had closed the session; reconnected");
    } catch (const EDbError& failure) {
      if (!design.MayFail) dm.RaiseWithPlace(connection, failure);
      c.LogLine(connection.Name + ": gone and not reopened (no routine needs it): " +
                dm.NotedMessage(connection, failure));
    }
  }
}

}  // namespace zel
