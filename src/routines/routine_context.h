// What the store routines share for one run of the program: the operator's interface, the clock,
// the settings, the data module and the window's datasets, the mail component, the run log, and the
// values kept between the routines (reference date, closing times, store name).
#pragma once

#include <string>

#include "config/admin_settings.h"
#include "data/data_module.h"
#include "mail/mail_sender.h"
#include "platform/day_count.h"
#include "routines/clock.h"
#include "routines/closing_hooks.h"
#include "routines/copy_journal.h"
#include "routines/run_log.h"
#include "routines/ui_operations.h"

namespace zel {

struct RoutineState {
  TDateTime ReferenceDate = 0;  // first day of the current month (start-up)
  TDateTime StartTime = 0;      // of the confirmed closing; zero until one starts
  TDateTime EndTime = 0;
  std::string StoreName;  // Nome of the configuracao row, read at the end of a closing
  bool ClosingRunning = false;
  // What became of the closing notification: "enviado", "falhou: <error>", "desligado" (not
  // configured) or empty when none was due.
  std::string MailResult;
  bool ClosingRefused = false;  // the operator said no to the last closing's confirmation
  // The table tbEstoque writes into: the design's until the start-up work points it at
  // TABELAESTOQUE.
  std::string HistoryTable = "estoque";
};

struct RoutineContext {
  UiOperations& Ui;
  Clock& Time;
  AdminSettings& Settings;
  TDM& Dm;
  TWindowDatasets& Window;
  TMailSender& Mail;
  RunLog& Log;
  RoutineState& State;
  std::string SiblingDirectory;   // with a trailing "/"
  std::string ClosingRecordPath;  // the record of a copy in progress (routines/closing_record.h)
  ClosingOptions Closing{};       // how the running closing was asked for
  ClosingHooks Hooks{};           // the program's steps inside a confirmed closing
  // An unattended run (`zelcheck closing --auto`): nobody is at the machine, so no other program
  // is started for an operator.
  bool Unattended = false;

  TDateTime Now() const { return Time.Now(); }
  TDateTime Today() const { return Time.Today(); }
  std::string TimeText() const { return FormatTime(Now()); }
  void LogLine(const std::string& text) const { Log.Write(Now(), Settings.MachineId, text); }
};

// The routines, each in its written order (see the .cpp files).
void StartupBookkeeping(RoutineContext& context);    // window creation
void MonthlyFixedPayables(RoutineContext& context);  // called by the bookkeeping
void StockClosing(RoutineContext& context);          // "&Transferencia"
void RegisterUsage(RoutineContext& context);         // called by the closing
void SendClosingNotification(RoutineContext& context, bool done);
// Every connection of the data module that counts as open is pinged; one whose server has gone is
// reconnected (dataaccess/connection_check.h) and the run log says so. A failed reconnect raises
// with its section, server and port (data/connection_failure.h), except MyQuorvan's, which no
// routine uses: that one is only logged.
void ReopenLostConnections(RoutineContext& context);

}  // namespace zel
