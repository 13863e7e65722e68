#include "routines/store_program.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include <filesystem>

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
#include "routines/box_logging_ui.h"
#include "routines/closing_record.h"
#include "routines/completed_closing.h"
#include "routines/routine_context.h"

namespace zel {

namespace {

constexpr std::string_view kClosingLockFileName = "zel-closing.lock";

// One closing at a time on the machine, whoever runs it and with which program: the lock file in
// the state folder is held for the whole closing. Raises zel::Exception naming the holder.
void TakeClosingLock(ExclusiveFileLock& lock, const std::string& directory, TDateTime now) {
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  const std::string path = (std::filesystem::path(directory) / kClosingLockFileName).string();
  const std::string holder = Ansi("usuário ") + CurrentUser() + ", programa " +
                             ExecutableFileName() + " (processo " + std::to_string(::getpid()) +
                             "), desde " + FormatDateTime(now);
  const ExclusiveFileLock::Attempt attempt = lock.Take(path, holder);
  if (attempt.Result == ExclusiveFileLock::Outcome::Taken) return;
  if (attempt.Result == ExclusiveFileLock::Outcome::HeldByAnother)
    throw Exception(
        Ansi("Outro fechamento está em andamento nesta máquina: ") +
        (attempt.Holder.empty() ? Ansi("um processo que acabou de começar") : attempt.Holder) +
        Ansi(". Aguarde ele terminar e tente de novo; nada foi feito."));
  throw Exception(Ansi("Não foi possível usar a trava do fechamento ") + path + " (" +
                  std::strerror(attempt.Error) +
                  Ansi("). Confira se a pasta existe e se o usuário pertence ao grupo dos "
                       "operadores (zel-operadores); nada foi feito."));
}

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
    return RoutineContext{ui,  clock, zel::Settings(),          dm,         window, mail,
                          log, state, options.SiblingDirectory, record_path};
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

HandlerOutcome StoreProgram::AutomaticClosing(bool* nothing_to_do) {
  ClosingOptions options;
  options.Mode = ClosingMode::Automatic;
  bool done = false;
  const HandlerOutcome outcome = RunClosing(options, &done);
  if (nothing_to_do) *nothing_to_do = done;
  return outcome;
}

// The closing handler; with `completed_first`, a closing already complete today is said and
// nothing is written (*completed_first tells whether it was). The run log names the handler after
// the mode: "closing" (manual) or "closing (automatic)".
HandlerOutcome StoreProgram::RunClosing(const ClosingOptions& options, bool* completed_first) {
  if (impl_->state.ClosingRunning) {
    impl_->Log("closing: second click ignored while a closing runs");
    return HandlerOutcome::Completed;
  }
  impl_->state.ClosingRunning = true;
  const std::string name =
      options.Mode == ClosingMode::Automatic ? "closing (automatic)" : "closing";
  const HandlerOutcome outcome = impl_->Run(name, [this, &options, completed_first] {
    ExclusiveFileLock machine_lock;
    TakeClosingLock(machine_lock, impl_->options.RecordDirectory, impl_->clock.Now());
    RoutineContext context = impl_->Context();
    context.Closing = options;
    ReopenLostConnections(context);
    auto nothing_to_do = [&](const CompletedClosing& done) {
      context.LogLine("closing: " + std::to_string(done.Products) + " product(s) of " +
                      std::to_string(done.Selected) + " already in " + context.State.HistoryTable +
                      " for " + IsoDateText(done.Date));
      context.Ui.ShowNote(CompletedClosingText(done));
      if (completed_first) *completed_first = true;
    };
    if (completed_first) {
      if (const std::optional<CompletedClosing> done = FindCompletedClosing(context))
        return nothing_to_do(*done);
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

std::string StoreProgram::RunLogPath() const { return impl_->log.Path(); }

TDM& StoreProgram::DataModule() { return impl_->dm; }

}  // namespace zel
