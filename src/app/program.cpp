#include "app/program.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <cstdlib>

#include "app/qt_text.h"
#include "app/single_instance_bridge.h"
#include "platform/single_instance.h"

namespace zel {

ProgramSession::ProgramSession(const ProgramOptions& options) : options_(options) { ui_.Install(); }

ProgramSession::~ProgramSession() {
  // The window's handlers use the store; the store's datasets may hold timers of the host.
  window_.reset();
  store_.reset();
}

bool ProgramSession::Start(SingleInstanceGuard& guard) {
  // 3. The data module: settings, connections, the stock-history table.
  store_ = std::make_unique<StoreProgram>(ui_, options_.Store);
  store_->CreateDataModule();

  // 4. The main window and its handlers.
  window_ = std::make_unique<TFrmFechamento>();
  ui_.SetWindow(window_.get());
  window_->OnTransferencia = [this] { store_->TransferenciaClicked(); };
  window_->OnNaoTransferir = [this] { store_->NaoTransferirClicked(); };
  window_->OnClosing = [this] {
    store_->WindowClosing();
    ui_.RequestTerminate();
  };

  // 5. A later copy hands over to the first one and asks for its own end; its start-up work
  //    still runs to its end below.
  if (guard.AnotherCopyRuns()) {
    guard.AskFirstCopyToComeForward();
    ui_.RequestTerminate();
  } else {
    ServeBringToFrontRequests(guard, *window_);
  }
  store_->WindowCreated();
  return !ui_.TerminationRequested();
}

void ProgramSession::ShowWindow() {
  window_->CentreOnScreen();
  window_->show();
}

bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int RunProgram(int& argc, char** argv, const ProgramOptions& options) {
  // 1. Whether another copy runs is noted before anything else happens.
  SingleInstanceGuard guard(options.InstanceName.empty() ? InstanceNameOfExecutable()
                                                         : options.InstanceName);
  // 2. The application and its title; dates, times and numbers in the Brazilian way.
  QApplication application(argc, argv);
  QApplication::setApplicationName(ToQt(kApplicationTitle));
  // The installed icon theme's, else the copy built into the executable.
  QApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("zel-fechamento"), QIcon(QStringLiteral(":/icons/zel-fechamento.png"))));
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

  ProgramSession session(options);
  if (options.OnSessionCreated) options.OnSessionCreated(session);
  if (!session.Start(guard)) {
    QCoreApplication::processEvents();  // the one pass of a run asked to end
    return 0;
  }
  // 6. The event loop, until "&Sair" closes the window.
  session.ShowWindow();
  return QApplication::exec();
}

}  // namespace zel
