#include "routines/store_program.h"

#include <chrono>

#include <filesystem>

#include "config/admin_settings.h"
#include "config/design_credentials.h"
#include "config/settings_location.h"
#include "data/connection_credentials.h"
#include "datacore/db_error.h"
#include "platform/ansi_text.h"
#include "platform/exceptions.h"
#include "routines/closing_record.h"
#include "routines/routine_context.h"

namespace zel {

struct StoreProgram::Impl {
  Impl(UiOperations& ui_ops, StoreProgramOptions opts)
      : ui(ui_ops),
        options(std::move(opts)),
        clock(options.TimeSource ? *options.TimeSource : SystemClock()),
        window(dm) {
    const std::string ini = options.IniPath.empty() ? AdminIniPath() : options.IniPath;
    // Installed, the settings folder belongs to root: the log and the closing record go to the
    // operator's state folder. Run from a build tree, they sit beside Admin.ini when it can be
    // written there.
    const std::string log_directory =
        RunningInstalled() ? std::filesystem::path(StateRunLogPath()).parent_path().string()
                           : RunLogDirectory(ini);
    if (options.RunLogPath == "-")
      log = RunLog();
    else if (!options.RunLogPath.empty())
      log = RunLog(options.RunLogPath);
    else
      log = RunLog((std::filesystem::path(log_directory) / kRunLogFileName).string());
    if (options.SiblingDirectory.empty()) options.SiblingDirectory = SiblingProgramDirectory();
    if (options.RecordDirectory.empty()) options.RecordDirectory = log_directory;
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

HandlerOutcome StoreProgram::TransferenciaClicked() {
  if (impl_->state.ClosingRunning) {
    impl_->Log("closing: second click ignored while a closing runs");
    return HandlerOutcome::Completed;
  }
  impl_->state.ClosingRunning = true;
  const HandlerOutcome outcome = impl_->Run("closing", [this] {
    RoutineContext context = impl_->Context();
    ReopenLostConnections(context);
    StockClosing(context);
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

const AdminSettings& StoreProgram::Settings() const { return zel::Settings(); }

const std::string& StoreProgram::LastFailure() const { return impl_->last_failure; }

std::string StoreProgram::RunLogPath() const { return impl_->log.Path(); }

TDM& StoreProgram::DataModule() { return impl_->dm; }

}  // namespace zel
