#include "app/program.h"

#include <QApplication>
#include <QLocale>

#include "app/qt_text.h"
#include "app/single_instance_bridge.h"
#include "platform/single_instance.h"

namespace zel {

int RunProgram(int& argc, char** argv, const ProgramOptions& options) {
  // 1. Whether another copy runs is noted before anything else happens.
  SingleInstanceGuard guard(options.InstanceName.empty() ? InstanceNameOfExecutable()
                                                         : options.InstanceName);
  // 2. The application and its title; dates, times and numbers in the Brazilian way.
  QApplication application(argc, argv);
  QApplication::setApplicationName(ToQt(kApplicationTitle));
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QtUserInterface ui;
  ui.Install();

  // 3. The data module: settings, connections, the stock-history table.
  StoreProgram store(ui, options.Store);
  store.CreateDataModule();

  // 4. The main window and its handlers.
  TFrmFechamento window;
  ui.SetWindow(&window);
  window.OnTransferencia = [&store] { store.TransferenciaClicked(); };
  window.OnNaoTransferir = [&store] { store.NaoTransferirClicked(); };
  window.OnClosing = [&store, &ui] {
    store.WindowClosing();
    ui.RequestTerminate();
  };

  // 5. A later copy hands over to the first one and asks for its own end; its start-up work
  //    still runs to its end below.
  if (guard.AnotherCopyRuns()) {
    guard.AskFirstCopyToComeForward();
    ui.RequestTerminate();
  } else {
    ServeBringToFrontRequests(guard, window);
  }
  store.WindowCreated();

  // 6. The event loop, until "&Sair" closes the window.
  if (ui.TerminationRequested()) {
    QCoreApplication::processEvents();  // the one pass of a run asked to end
    return 0;
  }
  window.CentreOnScreen();
  window.show();
  if (options.OnWindowShown) options.OnWindowShown(window, ui);
  return QApplication::exec();
}

}  // namespace zel
