// The check of the data module's connections before a handler talks to a server.
#include "dataaccess/connection_check.h"
#include "routines/routine_context.h"

namespace zel {

void ReopenLostConnections(RoutineContext& c) {
  TDM& dm = c.Dm;
  for (TMyConnection* connection :
       {&dm.MyConnection1, &dm.MyLoja, &dm.MyQuorvan, &dm.MyGerenciamento}) {
    if (ReopenIfGone(*connection))
      c.LogLine(connection->Name + ": the server had closed the session; reconnected");
  }
}

}  // namespace zel
