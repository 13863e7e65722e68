// Monthly fixed payables: once a month, one payable per supplier with a fixed amount and a due
// day, then the month's marker row.
//
// Every qualifying supplier's due date is worked out before the first payable is written: a due
// day the month does not have (or one that is not a number) stops the routine with an error naming
// the supplier and nothing written, so the month is generated exactly once after the supplier is
// corrected.
#include <cmath>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/system_names.h"
#include "routines/bookkeeping_texts.h"
#include "routines/fixed_payable_rules.h"
#include "routines/routine_context.h"

namespace zel {

void MonthlyFixedPayables(RoutineContext& c) {
  TDM& dm = c.Dm;
  // The branch, and the reference month shown in the window's date field.
  dm.tbFilial.Open();
  c.Ui.SetText(Widget::DateEdit2, ReferenceDateText(c.State.ReferenceDate));
  // The month's marker row: present when the month was already generated.
  dm.tblancapagarfixa.Open();
  dm.tblancapagarfixa.SetIndexFieldNames("Data");
  ReplaceSql(dm.tblancapagarfixa, "select * from lancapagarfixa where Data = \"" +
                                      IsoDateText(c.State.ReferenceDate) + "\"");
  dm.tblancapagarfixa.Execute();
  if (dm.tblancapagarfixa.RecordCount() > 0) {
    c.LogLine("fixed payables: month already generated");
    return;
  }
  // Suppliers in code order.
  TMyQuery& suppliers = dm.tbFornecedor;
  suppliers.Open();
  suppliers.SetIndexFieldNames("codigofornecedor");
  const std::string reference_text = c.Ui.Text(Widget::DateEdit2);

  // Due dates first: nothing is written when one of them is not a date.
  std::vector<TDateTime> due_dates;
  for (suppliers.First(); !suppliers.Eof(); suppliers.Next()) {
    if (!SupplierQualifies(suppliers.FieldByName("valor").AsFloat(),
                           suppliers.FieldByName("diavenc").IsNull()))
      continue;
    const std::string diavenc = suppliers.FieldByName("diavenc").AsString();
    const auto due = DueDate(diavenc, reference_text);
    if (!due)
      throw Exception(BadDueDayMessage(suppliers.FieldByName("CodigoFornecedor").AsString(),
                                       suppliers.FieldByName("Nome").AsString(), diavenc,
                                       reference_text));
    due_dates.push_back(*due);
  }

  // One payable per qualifying supplier.
  TMyQuery& pagar = dm.tbPagar;
  size_t next_due = 0;
  for (suppliers.First(); !suppliers.Eof(); suppliers.Next()) {
    auto supplier = [&](const char* name) -> TField& { return suppliers.FieldByName(name); };
    if (!SupplierQualifies(supplier("valor").AsFloat(), supplier("diavenc").IsNull())) continue;
    pagar.Open();
    pagar.Append();
    pagar.Post();  // the server assigns Controle
    pagar.Edit();
    auto set = [&](const char* name) -> TField& { return pagar.FieldByName(name); };
    set("Nota").SetAsString(std::to_string(set("Controle").AsInteger()) + "/1");
    set("Codigofilial").SetAsFloat(dm.tbFilial.FieldByName("Codigofilial").AsFloat());
    set("filial").SetAsString(dm.tbFilial.FieldByName("Nomefilial").AsString());
    set("nomefilial").SetAsString(dm.tbFilial.FieldByName("Nomefilial").AsString());
    set("CodigoFornecedor")
        .SetAsFloat(static_cast<double>(supplier("CodigoFornecedor").AsInteger()));
    set("Nome").SetAsString(supplier("Nome").AsString());
    set("nomefornecedor").SetAsString(supplier("Nome").AsString());
    set("codigogerencial").SetAsFloat(supplier("CodigoGerencial").AsFloat());
    set("gerencial").SetAsString(supplier("Gerencial").AsString());
    set("gerenial").SetAsString(supplier("Gerencial").AsString());
    set("codigotipo").SetAsFloat(2.0);
    set("tipo").SetAsString("FIXA");
    set("parcelas").SetAsFloat(1.0);
    set("condicao").SetAsString(Ansi("1ª PARCELA"));
    set("Obs").SetAsString(Ansi("LANÇAMENTO AUTOMATICO"));
    set("pago").SetAsString("N");
    set("Dataemissao").SetAsDateTime(c.State.ReferenceDate);
    set("Valor").SetAsFloat(supplier("valor").AsFloat());
    set("Datavenc").SetAsDateTime(due_dates.at(next_due++));
    set("horalanc").SetAsString("");
    pagar.Post();
    c.Log.CountRow("Pagar");
    pagar.RefreshQuick(false);
  }

  // The month's marker: the month is done.
  ReplaceSql(dm.tblancapagarfixa, "select * from lancapagarfixa");
  dm.tblancapagarfixa.Open();
  dm.tblancapagarfixa.Append();
  dm.tblancapagarfixa.FieldByName("data").SetAsDateTime(c.State.ReferenceDate);
  const TDateTime now = c.Now();
  dm.tblancapagarfixa.FieldByName("hora").SetAsDateTime(now - std::floor(now));
  dm.tblancapagarfixa.FieldByName("usuario").SetAsString(OperatorStamp());
  dm.tblancapagarfixa.Post();
  c.Log.CountRow("lancapagarfixa");
  dm.tblancapagarfixa.RefreshQuick(false);
  c.LogLine("fixed payables: " + std::to_string(next_due) + " payable(s) generated");
  dm.tbFilial.Close();
}

}  // namespace zel
