// Usage registration: today's open usage row of this machine on the management server becomes an
// estoquecliente row recording that the customer ran a stock closing.
#include "routines/rounding.h"
#include "routines/routine_context.h"

namespace zel {

void RegisterUsage(RoutineContext& c) {
  TDM& dm = c.Dm;
  dm.MyGerenciamento.SetConnected(true);
  TMyQuery& usage = dm.tbmovimentacao;
  ReplaceSql(usage,
             "SELECT * FROM movimentacao WHERE (data=:Mdata) and (IMEI01=:MIMEI) and (datafinal is "
             "null)");
  usage.ParamByName("Mdata").SetAsDate(c.Today());
  usage.ParamByName("MImEI").SetAsString(c.Settings.MachineId);
  usage.Open();
  if (usage.RecordCount() == 0) {
    c.LogLine("usage: no open usage row today for this machine");
    return;
  }
  TMyQuery& target = dm.tbestoquecliente;
  target.Open();
  target.Append();
  target.FieldByName("codigozel")
      .SetAsInteger(RoundToInt(usage.FieldByName("codigofilial").AsFloat()));
  target.FieldByName("cliente").SetAsString(usage.FieldByName("filial").AsString());
  target.FieldByName("imei").SetAsString(usage.FieldByName("IMEI01").AsString());
  target.FieldByName("data").SetAsDateTime(usage.FieldByName("data").AsDateTime());
  target.FieldByName("hora").SetAsDateTime(usage.FieldByName("hora").AsDateTime());
  target.Post();
  c.Log.CountRow("estoquecliente");
  target.RefreshQuick(false);
  c.LogLine("usage: registered");
  dm.MyGerenciamento.SetConnected(false);
}

}  // namespace zel
