// The program's store work as the main window (and zelcheck closing) drives it: the data module's
// creation handler, the window's creation handler (start-up bookkeeping with the monthly fixed
// payables), the "&Transferencia" and "Não Transferir" clicks and the closing of the window.
//
// Each handler runs as the window runs its handlers (RunHandler in routines/ui_operations.h): an
// error that escapes is shown once with ShowError and the handler ends; the silent abort ends it
// without a message. The outcome says which happened. Every handler also appends to the run log.
//
// A StoreProgram owns the data module (connections and datasets), the window's datasets and the
// mail component. It is used on one thread (the user-interface thread).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "routines/closing_alert.h"
#include "routines/copy_journal.h"
#include "routines/ui_operations.h"
#include "routines/unattended_night.h"

namespace zel {

class Clock;
class TDM;
struct AdminSettings;

// The window caption of the Ready state is "LOJA " + store name + " - " + this text.
inline constexpr std::string_view kReadyCaptionSuffix =
    "ZEL SISTEMAS - LOJA VERSÃO 03-06-2024 / 19:30";  // UTF-8: pass through Ansi()

struct StoreProgramOptions {
  // Admin.ini to read, with the credentials file beside it; empty: the one in the settings
  // directory (config/settings_location.h).
  std::string IniPath;
  // Directory (with a trailing "/") where the cash-register maintenance program is looked for;
  // empty: SiblingProgramDirectory() (config/settings_location.h).
  std::string SiblingDirectory;
  // Time source; nullptr: the machine's clock.
  Clock* TimeSource = nullptr;
  // Run-log file; empty: "zel-closing.log" in the machine's state folder (or in the user's state
  // directory when that folder is not writable; routines/run_log.h). "-" turns the run log off.
  std::string RunLogPath;
  // Bound in ms of the mail component's connect and of each server reply; 0 keeps the
  // component's own (60 s). Tests shorten the waits on a silent mail server with it.
  int MailTimeoutMs = 0;
  // Where the closing keeps the record of a copy in progress (routines/closing_record.h) and its
  // lock; empty: the machine's state folder (MachineStateDirectory, config/settings_location.h).
  std::string RecordDirectory{};
  // An unattended run (`zelcheck closing --auto`): every message box, plain message and note also
  // goes to the run log, and the cash-register program is not started.
  bool Unattended = false;
  // The unattended run's evening: a run that starts earlier in the day is late for the previous
  // day (routines/unattended_night.h). A time of day; the timer's 23:00 by default.
  TDateTime EveningFrom = kDefaultEveningFrom;
  // How long the unattended run waits for another closing of this machine (the window's copy) to
  // give the machine's closing lock back, in seconds.
  int MachineLockWaitSeconds = 300;
};

// What an unattended run came to: its summary line and, when the day was not closed, its alert.
struct UnattendedResult {
  enum class Kind {
    Closed,         // this run copied the day
    AlreadyClosed,  // the day was complete before it: nothing was written
    Missed,         // the day's closing did not happen at its time and cannot be made now
    Failed,         // an error ended the run before the day was closed
  };
  Kind What = Kind::Failed;
  TDateTime Day = 0;   // the day it closed, or reports on
  bool Late = false;   // started before the evening: a catch-up for the previous day
  std::string Error;   // Missed, Failed: what went wrong (system text)
  std::string Advice;  // Missed, Failed: what to do (system text)
  std::string Mail;    // the notification: "enviado", "falhou: ...", "desligado", "nenhum"

  bool DayClosed() const { return What == Kind::Closed || What == Kind::AlreadyClosed; }
};

class StoreProgram {
 public:
  explicit StoreProgram(UiOperations& ui, StoreProgramOptions options = {});
  ~StoreProgram();
  StoreProgram(const StoreProgram&) = delete;
  StoreProgram& operator=(const StoreProgram&) = delete;

  // Start-up step 3: loads the settings and the credentials file, opens the four connections,
  // creates the history table on the management server. A missing Admin.ini is logged first and
  // named in the error when a connection then fails; a credentials file that is required and
  // missing, or unreadable, ends the handler with an error naming it.
  HandlerOutcome CreateDataModule();
  // The main window's creation handler: start-up bookkeeping (nothing unless TRANSFERENCIA is "S").
  HandlerOutcome WindowCreated();
  // "&Transferencia": the stock closing. A click while a closing runs (events are pumped during the
  // copy) is ignored and returns Completed at once. `options` say who asked for it (the journal
  // of copies keeps the mode) and how long to wait for another machine's copy.
  HandlerOutcome TransferenciaClicked(const ClosingOptions& options = {});
  // The unattended closing (mode Automatic), for the day of its night
  // (routines/unattended_night.h). On time: when that day's closing is already complete in the
  // history table, it says so with a note ("fechamento de DD/MM/AAAA já feito às HH:MM; nada a
  // fazer") and writes nothing; otherwise it runs the closing as "&Transferencia" does, waiting at
  // most MachineLockWaitSeconds for a closing of this machine, and copies nothing once the day has
  // ended. Late: it copies nothing and tells whether the previous day was closed or missed.
  // `result`, when given, says what it came to.
  HandlerOutcome AutomaticClosing(UnattendedResult* result = nullptr);
  // The alert of an unattended closing that did not close its day, to the contacts of [GERAL]
  // (routines/closing_alert.h); its result, failure included, goes to the run log.
  AlertResult SendUnattendedAlert(const UnattendedResult& result);
  // What the history holds for `day` and the branch of the last unattended run (the summary
  // line's figures); nothing when it cannot be read.
  std::optional<DayHistory> HistoryOf(TDateTime day);
  // "Não Transferir": the not-done notification.
  HandlerOutcome NaoTransferirClicked();
  // The window closes: deactivates the product and stock-history datasets.
  void WindowClosing();

  bool ClosingRunning() const;
  // Whether the operator refused the last closing's confirmation (nothing was copied).
  bool ClosingRefused() const;
  const AdminSettings& Settings() const;
  // The message of the error that ended the last handler (empty when none did).
  const std::string& LastFailure() const;
  // Appends `text` (system text) to the run log.
  void Log(const std::string& text);
  // Where the run log goes (empty: off).
  std::string RunLogPath() const;
  // The data module (connections and shared datasets), for tools and tests.
  TDM& DataModule();

 private:
  HandlerOutcome RunClosing(const ClosingOptions& options, UnattendedResult* unattended);
  void CheckClosedDay(UnattendedResult& result);
  std::string StoreNameForAlert();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zel
