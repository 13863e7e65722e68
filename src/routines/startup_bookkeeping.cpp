// Start-up daily bookkeeping: prepares the window for a closing and, on the first start of a day,
// logs the run, counts the register start, purges old rows, checks for a register left open in
// the current shift and hands over to the monthly fixed payables.
#include "data/design.h"
#include "platform/ansi_text.h"
#include "platform/program_runner.h"
#include "platform/system_names.h"
#include "platform/working_set.h"
#include "routines/bookkeeping_texts.h"
#include "routines/routine_context.h"
#include "routines/store_program.h"

namespace zel {

namespace {
void RunStatement(TMyQuery& dataset, std::string_view text) {
  ReplaceSql(dataset, text);
  dataset.Execute();
}
}  // namespace

void StartupBookkeeping(RoutineContext& c) {
  UiOperations& ui = c.Ui;
  TWindowDatasets& w = c.Window;
  TDM& dm = c.Dm;
  // Without transfers this machine never closes: the window stays as designed.
  if (c.Settings.Transferencia != "S") return;
  // The stock-history dataset, empty, ready for the closing's inserts.
  CheckTableName(c.Settings.TabelaEstoque, "[LOJA] TABELAESTOQUE");
  ReplaceSql(w.tbEstoque, "select * from " + c.Settings.TabelaEstoque + " where controle < 0");
  c.State.HistoryTable = c.Settings.TabelaEstoque;
  w.tbEstoque.Open();
  // Ready state: today's date, the transfer button, everything else hidden.
  ui.SetText(Widget::lbl1, FormatDate(c.Today()));
  ui.SetVisible(Widget::Transferencia, true);
  for (Widget hidden : {Widget::Sair, Widget::NaoTransferir, Widget::lbl2, Widget::lbl3,
                        Widget::lbl4, Widget::lbl5, Widget::lbl6, Widget::lbl7, Widget::label2})
    ui.SetVisible(hidden, false);
  // Machine identity, a smaller working set, and the month the payables are for.
  ComputeMachineId(c.Settings);
  TrimWorkingSet(ui);
  c.State.ReferenceDate = FirstDayOfMonth(c.Now());
  // The store's name in the caption.
  dm.tbConfiguracao.Open();
  dm.tbFilial.Open();
  ui.SetText(Widget::WindowCaption, "LOJA " + dm.tbConfiguracao.FieldByName("Nome").AsString() +
                                        " - " + Ansi(kReadyCaptionSuffix));
  // Start time and today's weekday name for the work log.
  ui.SetText(Widget::lbl3, c.TimeText());
  const std::string weekday = WeekdayName(WeekdayNumber(c.Today()));
  // Already logged today? Then the day's bookkeeping has run.
  w.tbMyTrabalhos.Open();
  w.tbMyTrabalhos.SetIndexFieldNames("Data");
  w.tbMyTrabalhos.Last();
  if (w.tbMyTrabalhos.FieldByName("data").AsDateTime() == c.Today()) {
    c.LogLine("start-up: day already logged; bookkeeping skipped");
    return;
  }
  // The day's work-log row.
  w.tbMyTrabalhos.Append();
  w.tbMyTrabalhos.FieldByName("data").SetAsDateTime(c.Today());
  w.tbMyTrabalhos.FieldByName("hora").SetAsString(c.TimeText());
  w.tbMyTrabalhos.FieldByName("diasemana").SetAsString(weekday);
  w.tbMyTrabalhos.FieldByName("situacao").SetAsString("S");
  w.tbMyTrabalhos.FieldByName("usuarios").SetAsString(OperatorStamp());
  w.tbMyTrabalhos.FieldByName("imei").SetAsString(c.Settings.MachineId);
  w.tbMyTrabalhos.Post();
  c.Log.CountRow("Trabalhos");
  w.tbMyTrabalhos.RefreshQuick(false);
  // Purges (server date arithmetic: "older than N days").
  RunStatement(w.tbMyTrabalhos,
               "Delete from NumeroCaixaLoja Where data < curdate() - INTERVAL 2 DAY");
  RunStatement(w.tbMyTrabalhos, "Delete from Trabalhos Where data < curdate() - INTERVAL 180 DAY");
  w.tbMyTrabalhos.Close();
  // The register-start counter row.
  ReplaceSql(w.tbMyNumeroCaixaLoja, "select * from NumeroCaixaLoja");
  w.tbMyNumeroCaixaLoja.Open();
  w.tbMyNumeroCaixaLoja.Append();
  w.tbMyNumeroCaixaLoja.FieldByName("data").SetAsDateTime(c.Today());
  w.tbMyNumeroCaixaLoja.FieldByName("hora").SetAsString(c.TimeText());
  w.tbMyNumeroCaixaLoja.FieldByName("usuario").SetAsString(OperatorStamp());
  w.tbMyNumeroCaixaLoja.Post();
  c.Log.CountRow("NumeroCaixaLoja");
  w.tbMyNumeroCaixaLoja.Refresh();
  // Counter rows older than half a year go.
  RunStatement(w.tbMyNumeroCaixaLoja,
               "Delete from numerocaixaLoja Where data < curdate() - INTERVAL 180 DAY");
  // The shift the current time falls in.
  ReplaceSql(w.tbTurno, ShiftQuery(HourMinuteText(c.Now())));
  w.tbTurno.Open();
  const int64_t shift = w.tbTurno.FieldByName("controle").AsInteger();
  // A register of this shift left open on an earlier day?
  ReplaceSql(w.tbAbre,
             "SELECT * FROM abrefechacaixa WHERE (dataabertura<=:Mdata) and ((datafechamento is "
             "null) and (turno =:Mturno))");
  w.tbAbre.ParamByName("MData").SetAsDate(c.Today() - 1);
  w.tbAbre.ParamByName("Mturno").SetAsFloat(static_cast<double>(shift));
  w.tbAbre.Execute();
  c.LogLine("start-up: day logged; shift " + std::to_string(shift));
  // Warn about the open register and hand over to the register program to close it.
  if (w.tbAbre.RecordCount() > 0) {
    ui.ShowMessageBox(Ansi("O Caixa não foi Fechado  !!!"), Ansi("Zel Sistemas, Atenção !!!"),
                      kMbOkWarning);
    // Nobody is at the machine to use the register program in an unattended run, and a program
    // for an operator would keep the run waiting: the register stays for the next operator.
    if (c.Unattended) {
      c.LogLine(
          Ansi("start-up: cash register left open; Plinoras.exe not started (unattended run)"));
    } else {
      c.LogLine(Ansi("start-up: cash register left open; running Plinoras.exe"));
      RunSiblingProgram(c.SiblingDirectory + "Plinoras.exe", "",
                        Ansi("Manutenção e Relatorios do Caixa"), ui);
    }
  }
  // The month's fixed payables, when this store writes them.
  if (c.Settings.LancaPagarFixa == "S") MonthlyFixedPayables(c);
}

}  // namespace zel
