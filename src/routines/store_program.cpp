#include "routines/store_program.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "config/admin_settings.h"
#include "config/design_credentials.h"
#include "config/settings_location.h"
#include "data/connection_credentials.h"
#include "datacore/db_error.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "platform/exclusive_file_lock.h"
#include "platform/executable_path.h"
#include "platform/system_names.h"
#include "routines/bookkeeping_texts.h"
#include "routines/box_logging_ui.h"
#include "routines/closing_record.h"
#include "routines/completed_closing.h"
#include "routines/routine_context.h"

namespace zel {

namespace {

constexpr std::string_view kClosingLockFileName = "zel-closing.lock";

// One closing at a time on the machine, whoever runs it and with which program: the lock file in
// the state folder is held for the closing's work (from the confirmation to the end of the purge;
// never while a box waits for the operator). Another holder is waited for at most `wait_seconds`,
// in slices of 200 ms with `between` after each. Raises zel::Exception naming the holder.
void TakeClosingLock(ExclusiveFileLock& lock, const std::string& directory, TDateTime now,
                     int wait_seconds, const std::function<void()>& between) {
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  const std::string path = (std::filesystem::path(directory) / kClosingLockFileName).string();
  const std::string holder = Ansi("usuário ") + CurrentUser() + ", programa " +
                             ExecutableFileName() + " (processo " + std::to_string(::getpid()) +
                             "), desde " + FormatDateTime(now);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  ExclusiveFileLock::Attempt attempt = lock.Take(path, holder);
  while (attempt.Result == ExclusiveFileLock::Outcome::HeldByAnother &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    between();
    attempt = lock.Take(path, holder);
  }
  if (attempt.Result == ExclusiveFileLock::Outcome::Taken) return;
  if (attempt.Result == ExclusiveFileLock::Outcome::HeldByAnother)
    throw Exception(
        Ansi("Outro fechamento está em andamento nesta máquina: ") +
        (attempt.Holder.empty() ? Ansi("um processo que acabou de começar") : attempt.Holder) +
        Ansi(". Aguarde ele terminar e tente de novo; nada foi feito."));
  if (!attempt.Refusal.empty()) throw Exception(attempt.Refusal);
  throw Exception(Ansi("Não foi possível usar a trava do fechamento ") + path + " (" +
                  std::strerror(attempt.Error) +
                  Ansi("). Confira se a pasta existe e se o usuário pertence ao grupo dos "
                       "operadores (zel-operadores); nada foi feito."));
}

std::string TimeOfDayText(TDateTime time) { return HourMinuteText(time - std::floor(time)); }

}  // namespace

struct StoreProgram::Impl {
  Impl(UiOperations& ui_ops, StoreProgramOptions opts)
      : logged_ui(ui_ops, [this](const std::string& text) { Log(text); }),
        ui(opts.Unattended ? logged_ui : ui_ops),
        options(std::move(opts)),
        clock(options.TimeSource ? *options.TimeSource : SystemClock()),
        window(dm) {
    const std::string ini = options.IniPath.empty() ? AdminIniPath() : options.IniPath;
    // The record of a copy in progress and the closing lock live in the machine's state folder,
    // shared by every operator (installed: /var/lib/zel; in a build tree: beside Admin.ini); the
    // run log goes there too when the folder can be written.
    const std::string state_directory = MachineStateDirectory(ini);
    const std::string log_directory = RunLogDirectoryIn(state_directory);
    if (options.RunLogPath == "-" || (options.RunLogPath.empty() && log_directory.empty()))
      log = RunLog();
    else if (!options.RunLogPath.empty())
      log = RunLog(options.RunLogPath);
    else
      log = RunLog((std::filesystem::path(log_directory) / kRunLogFileName).string());
    if (options.SiblingDirectory.empty()) options.SiblingDirectory = SiblingProgramDirectory();
    if (options.RecordDirectory.empty()) options.RecordDirectory = state_directory;
    record_path = ClosingRecordPath(options.RecordDirectory);
    dm.OnStep = [this](const std::string& step) { Log("data module: " + step); };
  }

  RoutineContext Context() {
    RoutineContext context{ui,  clock, zel::Settings(),          dm,         window, mail,
                           log, state, options.SiblingDirectory, record_path};
    context.Unattended = options.Unattended;
    return context;
  }

  void Log(const std::string& text) { log.Write(clock.Now(), zel::Settings().MachineId, text); }

  // Runs one handler the window's way and records it in the run log.
  HandlerOutcome Run(const std::string& name, const std::function<void()>& body) {
    const auto started = std::chrono::steady_clock::now();
    Log(name + ": start");
    const HandlerOutcome outcome = RunHandler(
        ui,
        [&] {
          try {
            body();
          } catch (const EAbort&) {
            throw;
          } catch (const EDbError& error) {
            // A lost connection is shown with its section, server and port.
            try {
              dm.RaiseLostConnectionWithPlace(error);
            } catch (const EDbError& noted) {
              Log(name + ": error " + std::to_string(noted.ErrorCode) + ": " + noted.what());
              throw;
            }
            Log(name + ": error " + std::to_string(error.ErrorCode) + ": " + error.what());
            throw;
          } catch (const std::exception& error) {
            Log(name + ": error: " + std::string(error.what()));
            throw;
          }
        },
        &last_failure);
    log.WriteRowCounts(clock.Now(), zel::Settings().MachineId);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    const char* how = outcome == HandlerOutcome::Completed     ? "done"
                      : outcome == HandlerOutcome::SilentAbort ? "ended by a silent abort"
                                                               : "ended by an error";
    Log(name + ": " + how + " in " + std::to_string(ms) + " ms");
    return outcome;
  }

  BoxLoggingUi logged_ui;  // in force for an unattended run
  UiOperations& ui;
  StoreProgramOptions options;
  Clock& clock;
  TDM dm;
  TWindowDatasets window;
  TMailSender mail;
  RunLog log;
  RoutineState state;
  std::string last_failure;
  std::string record_path;
};

StoreProgram::StoreProgram(UiOperations& ui, StoreProgramOptions options)
    : impl_(std::make_unique<Impl>(ui, std::move(options))) {
  SetUiHost(&ui);
  impl_->mail.SetAttempts(3);
  impl_->mail.DefaultCharset = TMimeChar::UTF_8;
  impl_->mail.IDECharset = TMimeChar::CP1252;
  impl_->mail.TimeOut = impl_->options.MailTimeoutMs;
}

StoreProgram::~StoreProgram() {
  if (&CurrentUiHost() == &impl_->ui) SetUiHost(nullptr);
}

HandlerOutcome StoreProgram::CreateDataModule() {
  return impl_->Run("start-up (data module)", [this] {
    const std::string ini =
        impl_->options.IniPath.empty() ? AdminIniPath() : impl_->options.IniPath;
    std::error_code error;
    const bool ini_found = std::filesystem::is_regular_file(ini, error);
    // The program goes on with the defaults; the log says so first, and a failure below names the
    // file looked for, since the defaults name no server at all.
    const std::string missing_ini =
        Ansi("Admin.ini não encontrado: ") + ini + Ansi(" (usando os valores padrão)");
    if (!ini_found) impl_->Log(missing_ini);
    // A file that is there but cannot be read (UTF-16, too large) would silently give the
    // defaults: the start-up stops and says why.
    if (const std::string problem = ini_found ? AdminIniReadProblem(ini) : std::string();
        !problem.empty())
      throw Exception("Admin.ini " + ini + ": " + problem);
    zel::Settings() = ReadAdminSettingsFile(ini);
    const DesignCredentials credentials = ReadDesignCredentials(CredentialsPathBeside(ini));
    impl_->Log(credentials.Found() ? "credentials: " + credentials.Path()
                                   : "credentials: built-in (no " + credentials.Path() + ")");
    ApplyMailCredentials(credentials, zel::Settings());
    ApplyCredentials(impl_->dm, credentials);
    try {
      impl_->dm.Create(zel::Settings());
    } catch (const EDbError& failure) {
      if (ini_found) throw;
      throw Exception(std::string(failure.what()) + "\n" + missing_ini);
    }
  });
}

HandlerOutcome StoreProgram::WindowCreated() {
  return impl_->Run("start-up (bookkeeping)", [this] {
    RoutineContext context = impl_->Context();
    ReopenLostConnections(context);
    StartupBookkeeping(context);
  });
}

HandlerOutcome StoreProgram::TransferenciaClicked(const ClosingOptions& options) {
  return RunClosing(options, nullptr);
}

HandlerOutcome StoreProgram::AutomaticClosing(UnattendedResult* result) {
  UnattendedResult ignored;
  UnattendedResult& r = result ? *result : ignored;
  r = UnattendedResult{};
  const TDateTime started = impl_->clock.Now();
  const UnattendedNight night = NightOfRun(started, impl_->options.EveningFrom);
  r.Day = night.Day;
  r.Late = night.Late;
  r.Mail = "nenhum";
  if (!night.Late) {
    ClosingOptions options;
    options.Mode = ClosingMode::Automatic;
    const HandlerOutcome outcome = RunClosing(options, &r);
    if (!impl_->state.MailResult.empty()) r.Mail = impl_->state.MailResult;
    if (!r.DayClosed() && r.Error.empty()) {
      r.Error = impl_->last_failure.empty()
                    ? Ansi("o fechamento automático terminou sem copiar o dia")
                    : Ansi("o fechamento automático parou com este erro: ") + impl_->last_failure;
      r.Advice = Ansi(
          "Confira o erro acima e o registro de execução; resolvido o problema, faça o fechamento "
          "ainda hoje, antes da meia-noite, na janela do programa ou com 'zelcheck closing "
          "--auto'.");
    }
    return outcome;
  }
  // Late: the previous day's closing is looked for; nothing is copied.
  return impl_->Run("closing (automatic)", [&] {
    RoutineContext context = impl_->Context();
    context.LogLine("closing: started at " + TimeOfDayText(started) + ", before the evening (" +
                    TimeOfDayText(impl_->options.EveningFrom) + "): late for " +
                    IsoDateText(night.Day) +
                    "; nothing is copied, today's closing is the "
                    "evening's");
    ReopenLostConnections(context);
    if (const std::optional<CompletedClosing> done = FindClosingOfDay(context, night.Day)) {
      context.Ui.ShowNote(CompletedClosingText(*done));
      r.What = UnattendedResult::Kind::AlreadyClosed;
      return;
    }
    r.What = UnattendedResult::Kind::Missed;
    r.Error = Ansi("o fechamento automático de ") + FormatDate(night.Day) +
              Ansi(" não aconteceu no horário (") + TimeOfDayText(impl_->options.EveningFrom) +
              Ansi("): a máquina estava desligada ou o serviço não rodou. A execução de ") +
              FormatDate(started) + Ansi(" às ") + TimeOfDayText(started) +
              Ansi(" não copia nada: o estoque de agora não é mais o do fim daquele dia.");
    r.Advice = Ansi("O estoque final de ") + FormatDate(night.Day) +
               Ansi(
                   " não pode mais ser gravado. Deixe a máquina ligada no horário do "
                   "fechamento; o de hoje será feito à noite, no horário marcado.");
    context.LogLine("closing: day " + IsoDateText(night.Day) + " missed: no complete closing");
    context.Ui.ShowNote(Ansi("Dia ") + FormatDate(night.Day) + Ansi(" sem fechamento (perdido): ") +
                        r.Error);
  });
}

// The closing handler; with `unattended`, the run of a night (AutomaticClosing): a day already
// complete is said and nothing is written, the machine's lock is waited for, and the copy begins
// only on the night's day; `unattended` tells what happened. The run log names the handler after
// the mode: "closing" (manual) or "closing (automatic)".
HandlerOutcome StoreProgram::RunClosing(const ClosingOptions& options,
                                        UnattendedResult* unattended) {
  if (impl_->state.ClosingRunning) {
    impl_->Log("closing: second click ignored while a closing runs");
    return HandlerOutcome::Completed;
  }
  impl_->state.ClosingRunning = true;
  impl_->state.MailResult.clear();
  const std::string name =
      options.Mode == ClosingMode::Automatic ? "closing (automatic)" : "closing";
  const HandlerOutcome outcome = impl_->Run(name, [this, &options, unattended] {
    RoutineContext context = impl_->Context();
    context.Closing = options;
    ExclusiveFileLock machine_lock;
    context.Hooks.WorkStarts = [&] {
      const int wait = unattended ? impl_->options.MachineLockWaitSeconds : 0;
      TakeClosingLock(machine_lock, impl_->options.RecordDirectory, context.Now(), wait,
                      [&] { context.Ui.ProcessPendingEvents(); });
    };
    context.Hooks.WorkEnds = [&] {
      machine_lock.Release();
      if (!unattended) return;
      unattended->What = UnattendedResult::Kind::Closed;
      // Still with the branch row the copy wrote (the end of the closing closes it).
      CheckClosedDay(*unattended);
    };
    auto nothing_to_do = [&](const CompletedClosing& done) {
      context.LogLine("closing: " + std::to_string(done.Products) + " product(s) of " +
                      std::to_string(done.Selected) + " already in " + context.State.HistoryTable +
                      " for " + IsoDateText(done.Date));
      context.Ui.ShowNote(CompletedClosingText(done));
      if (unattended) unattended->What = UnattendedResult::Kind::AlreadyClosed;
    };
    ReopenLostConnections(context);
    if (unattended) {
      if (const std::optional<CompletedClosing> done = FindClosingOfDay(context, unattended->Day))
        return nothing_to_do(*done);
      // A copy begun after midnight would stamp the night's day with the next day's stock, or
      // take the next evening's place: the night is over and nothing is copied.
      context.Hooks.CopyStarts = [&] {
        if (context.Today() == unattended->Day) return;
        unattended->What = UnattendedResult::Kind::Missed;
        unattended->Error =
            Ansi("o fechamento de ") + FormatDate(unattended->Day) +
            Ansi(" não começou antes da meia-noite (esperou outro fechamento até ") +
            context.TimeText() +
            Ansi(
                "); nada foi copiado, para não gravar com essa data o "
                "estoque de outro dia.");
        unattended->Advice =
            Ansi("O estoque final de ") + FormatDate(unattended->Day) +
            Ansi(
                " não pode mais ser gravado. Marque o horário do fechamento automático mais "
                "cedo (systemctl edit zel-fechamento-auto.timer) ou veja no registro de "
                "execução o que o fez esperar.");
        context.LogLine("closing: day " + IsoDateText(unattended->Day) +
                        " missed: the copy would have begun after midnight");
        throw Exception(unattended->Error);
      };
    }
    try {
      StockClosing(context);
    } catch (const TodaysClosingComplete& complete) {
      nothing_to_do(complete.Closing);
    }
  });
  impl_->state.ClosingRunning = false;
  return outcome;
}

// A closing that ran to its end closed the day only when the history now holds every product of
// the selection for it (an ATIVO that selects nothing, or a store without products, copies
// nothing).
void StoreProgram::CheckClosedDay(UnattendedResult& r) {
  try {
    RoutineContext context = impl_->Context();
    if (FindClosingOfDay(context, r.Day)) return;
    r.What = UnattendedResult::Kind::Failed;
    r.Error = Ansi("o fechamento terminou, mas o histórico de ") + FormatDate(r.Day) +
              Ansi(" não tem todos os produtos da seleção (ATIVO=") + context.Settings.Ativo + ")";
    r.Advice = Ansi(
        "Confira ATIVO em [LOCAL] (A: só os ativos, T: todos) e os produtos da loja; "
        "depois faça o fechamento na janela do programa.");
    impl_->Log("closing: " + IsoDateText(r.Day) + " not complete after the closing");
  } catch (const std::exception& error) {
    // The copy ran to its end; a history that cannot be read now does not undo it.
    impl_->Log(std::string("closing: completeness not checked: ") + error.what());
  }
}

AlertResult StoreProgram::SendUnattendedAlert(const UnattendedResult& result) {
  ClosingAlert alert{StoreNameForAlert(), Computername(), result.Day, result.Error, result.Advice};
  const AlertResult sent =
      SendClosingAlert(impl_->mail, zel::Settings(), alert, impl_->clock.Now());
  impl_->Log("alert: " + std::string(sent.What == AlertResult::Kind::Sent
                                         ? "sent to the contacts of [GERAL]"
                                         : "not sent: " + sent.Text()));
  return sent;
}

std::optional<DayHistory> StoreProgram::HistoryOf(TDateTime day) {
  try {
    RoutineContext context = impl_->Context();
    return DayHistoryOf(context, day);
  } catch (const std::exception& error) {
    impl_->Log(std::string("summary: history not read: ") + error.what());
    return std::nullopt;
  }
}

// The store's name from the local server when it can be read; otherwise the machine and the
// store's database say which store it is.
std::string StoreProgram::StoreNameForAlert() {
  if (!impl_->state.StoreName.empty()) return impl_->state.StoreName;
  try {
    TMyTable& configuracao = impl_->dm.tbConfiguracao;
    if (impl_->dm.MyConnection1.Connected() && !configuracao.Active()) configuracao.Open();
    if (configuracao.Active() && !configuracao.FieldByName("Nome").AsString().empty())
      return configuracao.FieldByName("Nome").AsString();
  } catch (const std::exception& error) {
    impl_->Log(std::string("alert: store name not read: ") + error.what());
  }
  const AdminSettings& s = zel::Settings();
  return Ansi("loja do banco ") + s.LocalBanco + Ansi(" em ") +
         (s.LocalServidor.empty() ? std::string("localhost") : s.LocalServidor);
}

HandlerOutcome StoreProgram::NaoTransferirClicked() {
  return impl_->Run("not-done notification", [this] {
    TMyTable& configuracao = impl_->dm.tbConfiguracao;
    impl_->state.StoreName =
        configuracao.Active() ? configuracao.FieldByName("Nome").AsString() : std::string();
    RoutineContext context = impl_->Context();
    SendClosingNotification(context, false);
  });
}

void StoreProgram::WindowClosing() {
  impl_->window.tbProduto.Close();
  impl_->window.tbEstoque.Close();
}

bool StoreProgram::ClosingRunning() const { return impl_->state.ClosingRunning; }

bool StoreProgram::ClosingRefused() const { return impl_->state.ClosingRefused; }

const AdminSettings& StoreProgram::Settings() const { return zel::Settings(); }

const std::string& StoreProgram::LastFailure() const { return impl_->last_failure; }

void StoreProgram::Log(const std::string& text) { impl_->Log(text); }

std::string StoreProgram::RunLogPath() const { return impl_->log.Path(); }

TDM& StoreProgram::DataModule() { return impl_->dm; }

}  // namespace zel
