// The whole program in the test's own application: start-up against a throwaway copy of the store
// databases, then the operator's presses on the real widgets. Screenshots of each state are kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "app/program.h"
#include "app/scripted_operator.h"
#include "app/single_instance_bridge.h"
#include "app/window_model.h"
#include "gui_test_support.h"
#include "platform/ansi_text.h"
#include "platform/day_count.h"
#include "platform/single_instance.h"
#include "routines/store_databases.h"

namespace zel {

using test::StoreDatabases;
using test::StoreDb;

// A TCP listener on loopback that never accepts: the system completes each connection and the
// client then waits for a greeting that never comes.
class SilentListener {
 public:
  // Leaves sin_port at zero so bind lets the system pick a free loopback port; getsockname then
  // reads the chosen port back. If any of the four calls fails, the constructor returns early with
  // port_ still 0, which the test checks before relying on the listener.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  // Closes only a descriptor that socket actually returned; a failed socket leaves fd_ at -1.
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns the descriptor, so a copy would close the same descriptor a second time in its
  // destructor.
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port_; }
  // True once a connection waits in its queue (the client reached it).
  bool Reached() const {
    // A zero timeout makes poll return at once. On a listening socket, POLLIN means a completed
    // connection is waiting in the queue, so a positive result shows the client got as far as
    // connecting.
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int Count() const { return count_; }

 protected:
  // Returns false so the paint still reaches the widget; the filter only counts and never swallows
  // an event.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

class ProgramTest : public QObject {
  Q_OBJECT

 private:
  // The same count drives the seed rows, the expected "Filtrados" text, the gauge position and the
  // number of rows in estoque, so all of these checks move together if it changes.
  static constexpr int kProducts = 25;

  // A store with its name, branch, shifts and kProducts active products.
  static void SeedStore(StoreDatabases& db) {
    db.Exec(StoreDb::Local, Ansi("INSERT INTO configuracao (Nome) VALUES ('Padaria São João')"));
    db.Exec(StoreDb::Local, "INSERT INTO Filial VALUES (1, 'Loja Centro')");
    db.Exec(StoreDb::Local,
            "INSERT INTO Turno (descricao, horaabertura, horafechamento) VALUES "
            "('Dia', '00:00', '23:59')");
    // Builds one multi-row INSERT. The comma goes only before the second and later rows; for i = 1
    // the row is (1001, 'Pão de Queijo nº 1', 1, 9.9, 5.5, 'S', 1), so codes run from 1001 to 1025
    // and the quantity equals i.
    std::string products =
        "INSERT INTO produto (CodigoProduto, Descricao, quantidade, precovenda, precocusto, "
        "ativo, codigofilial) VALUES ";
    for (int i = 1; i <= kProducts; ++i) {
      if (i > 1) products += ",";
      products += "(" + std::to_string(1000 + i) + ", '" + Ansi("Pão de Queijo nº ") +
                  std::to_string(i) + "', " + std::to_string(i) + ", 9.9, 5.5, 'S', 1)";
    }
    db.Exec(StoreDb::Local, products);
  }

  // Members are destroyed in reverse order: the session ends first, then the guard, and the
  // temporary directory that holds the Admin.ini is removed last, after nothing uses it.
  struct Run {
    QTemporaryDir Dir;
    std::unique_ptr<SingleInstanceGuard> Guard;
    std::unique_ptr<ProgramSession> Session;
  };

  // Starts the program on the databases with these Admin.ini keys; boxes are answered by
  // `answerer` (which must exist before).
  static std::unique_ptr<Run> Start(StoreDatabases& db, const std::string& local_keys,
                                    const std::string& ini_override = {},
                                    const std::string& geral_keys = "ENVIAEMAIL=N",
                                    int mail_timeout_ms = 0) {
    auto run = std::make_unique<Run>();
    const std::string dir = run->Dir.path().toStdString();
    ProgramOptions options;
    // With no override, WriteIni writes an Admin.ini into the run's temporary directory from the
    // [LOCAL] and general keys; an override path skips writing and uses that file as it is.
    options.Store.IniPath =
        ini_override.empty() ? db.WriteIni(dir, local_keys, geral_keys) : ini_override;
    options.Store.MailTimeoutMs = mail_timeout_ms;
    options.Store.SiblingDirectory = dir + "/";
    options.Store.RunLogPath = "-";
    // The process id in the name keeps this guard apart from guards in other test processes and
    // from the "FECHAMENTO" name that secondCopyHandsOverToTheFirst claims.
    run->Guard =
        std::make_unique<SingleInstanceGuard>("ZEL-PROGRAM-GUITEST-" + std::to_string(getpid()));
    run->Session = std::make_unique<ProgramSession>(options);
    // The window is shown only when Start reports success; the session is returned either way, so
    // a test can still inspect it.
    if (run->Session->Start(*run->Guard)) run->Session->ShowWindow();
    return run;
  }

  static std::string TodayIso() {
    const CivilDate d = DecodeDate(Today());
    char text[16];
    // Zero-padded, for example 2026-12-13; ten characters plus the terminator fit in the 16-byte
    // buffer. The result matches the Data column in the estoque query.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
  }

  // The states the window passes through while `action` runs (sampled as events are handled).
  template <typename Action>
  static std::set<WindowState> StatesDuring(TFrmFechamento& window, Action action) {
    std::set<WindowState> states;
    // A 1 ms timer only fires while events are handled, that is, inside the nested loops the
    // action runs (modal boxes, pumped events). States held between those points are never
    // sampled. The set folds repeats, so a test can only ask whether a state was seen.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { states.insert(window.State()); });
    sampler.start(1);
    action();
    return states;
  }

 private slots:
  void designedWhenTransferenciaIsNotS() {
    StoreDatabases db;
    SeedStore(db);
    // An empty script: the check below expects that no box appears at all on this path.
    BoxAnswerer answerer({});
    auto run = Start(db, "TRANSFERENCIA=N");
    TFrmFechamento& window = run->Session->Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(int(answerer.Seen().size()), 0);
    QCOMPARE(window.State(), WindowState::Designed);
    QCOMPARE(window.Model()[Widget::WindowCaption].Text, DesignCaption());
    // In the designed state each label still shows its design-time text, which is mostly its own
    // name; lbl7 shows "Label3".
    for (auto [widget, text] : {std::pair{Widget::lbl1, "lbl1"},
                                {Widget::lbl3, "lbl3"},
                                {Widget::lbl5, "lbl5"},
                                {Widget::lbl7, "Label3"},
                                {Widget::label2, "label2"}})
      QCOMPARE(window.Model()[widget].Text, std::string(text));
    QVERIFY(window.Button(Widget::Transferencia)->isVisible());
    QVERIFY(window.Button(Widget::Sair)->isVisible());
    SaveScreenshot(window, QStringLiteral("program-designed"));
  }

  void yesRunsTheClosingToFinished() {
    StoreDatabases db;
    SeedStore(db);
    // The first box, the confirmation question, is clicked Yes; the second, the "can be closed"
    // notice, is dismissed with Enter.
    BoxAnswerer answerer({{BoxAnswer::Click, QMessageBox::Yes}, {BoxAnswer::Enter}});
    auto run = Start(db, "TRANSFERENCIA=S\r\nATIVO=A");
    TFrmFechamento& window = run->Session->Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.State(), WindowState::Ready);
    QCOMPARE(
        window.windowTitle(),
        QStringLiteral("LOJA Padaria São João - ZEL SISTEMAS - LOJA VERSÃO 03-06-2024 / 19:30"));
    QCOMPARE(window.Model()[Widget::lbl1].Text, FormatDate(Today()));
    SaveScreenshot(window, QStringLiteral("program-ready"));

    // The click returns only after the whole closing has run, because the boxes are modal. The
    // sampler therefore catches ClosingRunning only in between, while events are pumped.
    const auto states = StatesDuring(
        window, [&] { QTest::mouseClick(window.Button(Widget::Transferencia), Qt::LeftButton); });
    QVERIFY(states.count(WindowState::ClosingRunning) == 1);
    QCOMPARE(window.State(), WindowState::Finished);
    QCOMPARE(int(answerer.Seen().size()), 2);
    // The question defaults to No, so an Enter there would refuse the closing; that is why the
    // script clicks Yes explicitly.
    QCOMPARE(answerer.Seen()[0].DefaultButton, QMessageBox::No);
    QCOMPARE(answerer.Seen()[1].Text, QStringLiteral("O Formulario jà pode ser Fechado"));
    QCOMPARE(window.Model()[Widget::label2].Text,
             "Numero de Registro Filtrados : " + std::to_string(kProducts));
    QCOMPARE(window.Model().Progress.Position, kProducts);
    QVERIFY(window.QtWidget(Widget::lbl3)->isVisible());
    QVERIFY(window.QtWidget(Widget::lbl7)->isVisible());
    // Counts only today's rows marked Fechada = 'F': one per seeded active product.
    const auto rows = db.Rows(StoreDb::Store, "SELECT count(*) FROM estoque WHERE Data = '" +
                                                  TodayIso() + "' AND Fechada = 'F'");
    QCOMPARE(rows.at(0), std::to_string(kProducts));
    // The gauge draws at frame rate; a picture taken right away shows the last row all the same.
    window.DrawPendingFrame();
    auto* gauge = qobject_cast<QProgressBar*>(window.QtWidget(Widget::PB8));
    QVERIFY(gauge != nullptr);
    QCOMPARE(gauge->value(), kProducts);
    SaveScreenshot(window, QStringLiteral("finished"));

    // "&Sair" hides the window at once, while the session's termination is polled because it
    // arrives later through events.
    QTest::mouseClick(window.Button(Widget::Sair), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QTRY_VERIFY(run->Session->Ui().Terminated());
  }

  void noGoesStraightToFinished() {
    StoreDatabases db;
    SeedStore(db);
    // No refuses the closing; Enter then dismisses the notice that follows. The window still
    // reaches Finished, but with lbl2 and lbl3 hidden and no estoque rows written.
    BoxAnswerer answerer({{BoxAnswer::Click, QMessageBox::No}, {BoxAnswer::Enter}});
    auto run = Start(db, "TRANSFERENCIA=S\r\nATIVO=A");
    TFrmFechamento& window = run->Session->Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.Button(Widget::Transferencia), Qt::LeftButton);
    QCOMPARE(window.State(), WindowState::Finished);
    QVERIFY(!window.QtWidget(Widget::lbl2)->isVisible());
    QVERIFY(!window.QtWidget(Widget::lbl3)->isVisible());
    QVERIFY(window.QtWidget(Widget::lbl5)->isVisible());
    const auto rows = db.Rows(StoreDb::Store, "SELECT count(*) FROM estoque");
    QCOMPARE(rows.at(0), std::string("0"));
    SaveScreenshot(window, QStringLiteral("finished-refused"));
  }

  // A mail server that takes the connection and never answers: while the three attempts wait,
  // the finished window still paints and shows a busy cursor, and a click on "&Sair" or a key is
  // dropped; then the failure is shown as before and the window takes input again.
  void silentMailServerLeavesTheWindowPaintingAndDeaf() {
    StoreDatabases db;
    SeedStore(db);
    SilentListener silent;
    // A port of 0 means the listener failed to set up, and the mail steps below would then test
    // nothing.
    QVERIFY(silent.Port() != 0);
    // Three boxes: Yes to the question, Enter on the notice, and Enter on the SMTP failure that
    // follows the mail attempts.
    BoxAnswerer answerer(
        {{BoxAnswer::Click, QMessageBox::Yes}, {BoxAnswer::Enter}, {BoxAnswer::Enter}});
    // The general keys turn mail on and point plain SMTP, with no SSL or TLS, at the silent
    // loopback listener's port.
    const std::string geral =
        "ENVIAEMAIL=S\r\nEMAIL1=gerente@loja.example\r\nCONTATO1=Gerente\r\n"
        "SSL=0\r\nTLS=0\r\nSMTPSERVIDOR=127.0.0.1\r\nSMTPPORTA=" +
        std::to_string(silent.Port());
    // Each attempt gives up after 700 ms instead of the default, which keeps the test's wait
    // short.
    auto run = Start(db, "TRANSFERENCIA=S\r\nATIVO=A", {}, geral, 700);
    TFrmFechamento& window = run->Session->Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget* label = window.QtWidget(Widget::lbl7);
    PaintCounter paints(*label);
    int busy_ticks = 0, paints_asked_at = -1;
    bool painted_while_busy = false, poked = false;
    QTimer probe;
    // Runs every 50 ms, and only counts ticks while the wait cursor is set. On the first busy tick
    // it records the paint count and asks the label to repaint; a later busy tick that sees a
    // higher count proves the label painted during the wait. Also on the first busy tick it sends
    // one click and one Space to "&Sair", which must have no effect.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      if (cursor == nullptr || cursor->shape() != Qt::WaitCursor) return;
      ++busy_ticks;
      if (paints_asked_at < 0) {
        paints_asked_at = paints.Count();
        label->update();
      } else if (paints.Count() > paints_asked_at) {
        painted_while_busy = true;
      }
      if (!poked) {
        poked = true;
        QTest::mouseClick(window.Button(Widget::Sair), Qt::LeftButton);
        QTest::keyClick(window.Button(Widget::Sair), Qt::Key_Space);
      }
    });
    probe.start(50);
    QTest::mouseClick(window.Button(Widget::Transferencia), Qt::LeftButton);
    probe.stop();

    // More than two busy ticks means the wait lasted beyond 100 ms, enough time for the repaint
    // request to be answered.
    QVERIFY(busy_ticks > 2);
    QVERIFY(painted_while_busy);
    QVERIFY(poked);
    QVERIFY(window.isVisible());  // the click on "&Sair" was dropped, not kept for later
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(window.State(), WindowState::Finished);
    QCOMPARE(int(answerer.Seen().size()), 3);
    QVERIFY2(answerer.Seen()[2].Text.startsWith(QStringLiteral("SMTP Error: Unable to Login.")),
             qPrintable(answerer.Seen()[2].Text));
    // Shows that the program really connected to the listener, so the failure came from the silent
    // server and not from an unreachable port.
    QVERIFY(silent.Reached());

    QTest::mouseClick(window.Button(Widget::Sair), Qt::LeftButton);
    QVERIFY(!window.isVisible());
  }

  // The boxes speak Portuguese down to their buttons whatever the system's language (this test
  // runs under an English locale), and the scripted operator prints them as shown.
  void scriptedOperatorSeesPortugueseButtons() {
    StoreDatabases db;
    SeedStore(db);
    struct Box {
      std::string Caption, Text, Buttons, Answer;
    };
    std::vector<Box> boxes;
    bool done = false, finished = false;
    // Builds the run by hand instead of through Start, so that the scripted operator is attached
    // to the session before Start runs and is in place when the first box appears.
    auto run = std::make_unique<Run>();
    ProgramOptions options;
    options.Store.IniPath =
        db.WriteIni(run->Dir.path().toStdString(), "TRANSFERENCIA=S\r\nATIVO=A", "ENVIAEMAIL=N");
    options.Store.SiblingDirectory = run->Dir.path().toStdString() + "/";
    options.Store.RunLogPath = "-";
    run->Guard =
        std::make_unique<SingleInstanceGuard>("ZEL-PROGRAM-GUITEST-" + std::to_string(getpid()));
    run->Session = std::make_unique<ProgramSession>(options);
    ScriptedOperatorOptions script;
    // Records each box as the operator reports it: caption, text, the buttons as printed, and the
    // answer it chose.
    script.OnBox = [&boxes](const std::string& caption, const std::string& text,
                            const std::string& buttons, const std::string& answer) {
      boxes.push_back({caption, text, buttons, answer});
    };
    script.OnDone = [&](bool reached, const QString&) {
      done = true;
      finished = reached;
    };
    StartScriptedOperator(*run->Session, script);
    if (run->Session->Start(*run->Guard)) run->Session->ShowWindow();
    // done is set by OnDone, and reached tells whether the window got to its end; the wait allows
    // up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QVERIFY(finished);
    // Joins the seen boxes into one text, used only as the failure message if the count is not
    // two.
    std::string seen;
    for (const Box& box : boxes)
      seen += box.Caption + " | " + box.Text + " | " + box.Buttons + "\n";
    QVERIFY2(boxes.size() == 2, seen.c_str());
    QCOMPARE(boxes[0].Buttons, std::string("[Sim] [Não]"));
    QCOMPARE(boxes[0].Answer, std::string("Sim"));
    QCOMPARE(boxes[1].Buttons, std::string("[OK]"));
    QCOMPARE(boxes[1].Answer, std::string("OK"));
  }

  void unreachableServerIsReportedAndTheWindowStillShows() {
    StoreDatabases db;
    QTemporaryDir dir;
    // Writes its own Admin.ini so the [LOCAL] section can name port 1. Binary mode keeps the \r\n
    // line ends exactly as written.
    const std::string ini = dir.path().toStdString() + "/Admin.ini";
    {
      std::FILE* file = std::fopen(ini.c_str(), "wb");
      QVERIFY(file != nullptr);
      // Port 1 on loopback: nothing listens there.
      std::fputs("[LOCAL]\r\nPORTA=1\r\nSERVIDOR=127.0.0.1\r\nBANCO=zel\r\nTRANSFERENCIA=S\r\n",
                 file);
      std::fclose(file);
    }
    BoxAnswerer answerer({});
    // An empty key list plus an override path: Start uses this file and writes no Admin.ini of its
    // own.
    auto run = Start(db, "", ini);
    TFrmFechamento& window = run->Session->Window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!answerer.Seen().empty());
    // The first box must name the server address from the ini, and it must carry a Critical icon.
    QVERIFY2(answerer.Seen()[0].Text.contains(QStringLiteral("127.0.0.1")),
             qPrintable(answerer.Seen()[0].Text));
    QCOMPARE(answerer.Seen()[0].Icon, QMessageBox::Critical);
    QCOMPARE(answerer.Seen()[0].Caption, QStringLiteral("Dovazodudo ra Vazazud"));
    // After a failed connection the window is still shown, but it keeps its designed texts.
    QCOMPARE(window.State(), WindowState::Designed);
    SaveScreenshot(window, QStringLiteral("unreachable-server"));
  }

  // The scripted operator on a store whose closing fails (the history table refuses the rows):
  // it prints the error it saw, closes the window and exits with status 1 instead of waiting.
  void autopilotEndsWithTheErrorWhenTheClosingFails() {
    StoreDatabases db;
    SeedStore(db);
    // The check can only be met by negative quantities, so the expectations below assume it
    // rejects the rows the closing writes; the table stays empty.
    db.Exec(StoreDb::Store, "ALTER TABLE estoque ADD CONSTRAINT no_rows CHECK (Quantidade < 0)");
    QTemporaryDir dir;
    // The autopilot copy and the Admin.ini written below share this temporary directory.
    const std::string program = dir.path().toStdString() + "/fechamento_autopilot";
    std::filesystem::copy_file(ZEL_AUTOPILOT_PATH, program);
    db.WriteIni(dir.path().toStdString(), "TRANSFERENCIA=S\r\nATIVO=A", "ENVIAEMAIL=N");

    QProcess autopilot;
    autopilot.start(QString::fromStdString(program), {});
    QVERIFY(autopilot.waitForStarted());
    // Allows up to 120 s; a hang here would mean the operator waited instead of giving up.
    QVERIFY2(autopilot.waitForFinished(120000), "the scripted operator did not end");
    const QString out = QString::fromUtf8(autopilot.readAllStandardOutput());
    QCOMPARE(autopilot.exitStatus(), QProcess::NormalExit);
    QCOMPARE(autopilot.exitCode(), 1);
    QVERIFY2(out.contains(QStringLiteral("window: did not finish\nerror: tbEstoque: ")),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("no_rows")), qPrintable(out));
    QCOMPARE(db.Rows(StoreDb::Store, "SELECT COUNT(*) FROM estoque"),
             std::vector<std::string>{"0"});
  }

  // A second copy of the real program hands over to the first and ends after its start-up work.
  void secondCopyHandsOverToTheFirst() {
    StoreDatabases db;
    SeedStore(db);
    QTemporaryDir dir;
    const std::string program = dir.path().toStdString() + "/fechamento";
    std::filesystem::copy_file(ZEL_PROGRAM_PATH, program);
    db.WriteIni(dir.path().toStdString(), "TRANSFERENCIA=N", "ENVIAEMAIL=N");

    // Claims the single-instance name that the copied program looks for, so the child finds this
    // process already running.
    SingleInstanceGuard first("FECHAMENTO");
    QVERIFY(!first.AnotherCopyRuns());
    TFrmFechamento window;
    ServeBringToFrontRequests(first, window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Another window takes the focus, so the later activation of window can only come from the
    // second copy's request.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());

    QProcess second;
    second.start(QString::fromStdString(program), {});
    QVERIFY(second.waitForStarted());
    // The window is activated first, and only after that does the child end with status 0.
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Its data module ran before it handed over: the management table exists.
    QCOMPARE(db.Rows(StoreDb::Management, "SHOW TABLES LIKE 'estoque2024'").size(), 1u);
  }
};

}  // namespace zel

QTEST_MAIN(zel::ProgramTest)
#include "program_guitest.moc"
