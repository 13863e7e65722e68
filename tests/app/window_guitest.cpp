// The main window driven through its real widgets: layout and design texts, the operations the
// routines use, message boxes, closing only through "&Sair", and the single-instance hand-over.
#include <unistd.h>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "app/fechamento_window.h"
#include "app/qt_user_interface.h"
#include "app/single_instance_bridge.h"
#include "gui_test_support.h"
#include "platform/ansi_text.h"
#include "platform/single_instance.h"

namespace zel {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // Public and reset by no one: a caller installs the filter and reads the count directly.
  int Count = 0;
  // Returns false so the counted paint still reaches the window.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return false;
  }
};

class WindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  static T* Child(TFrmFechamento& window, const char* name) {
    // qFatal ends the whole test run when a widget name is missing, instead of letting a null
    // pointer reach the checks.
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no widget %s", name);
    return child;
  }
  static QString LabelText(TFrmFechamento& window, const char* name) {
    return Child<QLabel>(window, name)->text();
  }

 private slots:
  void designedWindowLooksAsDesigned() {
    TFrmFechamento window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The fixed design size, which also bounds the gauge geometry checked below: 255 + 30 = 285
    // tall, 760 wide.
    QCOMPARE(window.size(), QSize(760, 285));
    QCOMPARE(window.State(), WindowState::Designed);
    // With no close button, minimize button or system menu, "&Sair" is the only way out offered;
    // onlySairClosesTheWindow checks that this is the only path that closes the window.
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(window.windowTitle(), ToQtForTest(DesignCaption()));

    QCOMPARE(LabelText(window, "Panel1"), QStringLiteral(" Dovazodudo ra Vazazud"));
    QCOMPARE(LabelText(window, "lblDataCaption"), QStringLiteral("Data do Vuruzerari"));
    for (const char* name : {"lbl1", "lbl3", "lbl5", "label2"})
      QCOMPARE(LabelText(window, name), QString::fromLatin1(name));
    QCOMPARE(LabelText(window, "lbl7"), QStringLiteral("Label3"));
    QCOMPARE(LabelText(window, "lbl2"), QStringLiteral("Hora Inicial : "));
    QCOMPARE(Child<QPushButton>(window, "TSpeedButton")->text(), QStringLiteral("&Transferencia"));
    QCOMPARE(Child<QPushButton>(window, "TSpeedButton11")->text(), QStringLiteral("&Sair"));
    QCOMPARE(Child<QPushButton>(window, "TSpeedButton2")->text(), QStringLiteral("Não Transferir"));
    QCOMPARE(Child<QPushButton>(window, "TSpeedButton")->size(), QSize(129, 41));
    QVERIFY(!Child<QPushButton>(window, "TSpeedButton")->icon().isNull());

    for (const char* shown : {"TSpeedButton", "TSpeedButton11", "lbl2", "lbl3", "lbl4", "lbl5",
                              "lbl6", "lbl7", "label2", "PB8"})
      QVERIFY2(Child<QWidget>(window, shown)->isVisible(), shown);
    for (const char* hidden : {"TSpeedButton2", "DateEdit2"})
      QVERIFY2(!Child<QWidget>(window, hidden)->isVisible(), hidden);

    auto* gauge = Child<QProgressBar>(window, "PB8");
    QCOMPARE(gauge->maximum(), 3000);
    QCOMPARE(gauge->value(), 0);
    QCOMPARE(gauge->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(gauge->geometry(), QRect(0, 255, 760, 30));

    // Colours as drawn: the banner's blue, red date labels, the gauge's green once it advances.
    window.SetProgressPosition(1500);
    QTRY_COMPARE(gauge->value(), 1500);  // drawn in the next frame
    const QImage image = window.grab().toImage();
    QCOMPARE(image.pixelColor(740, 4), QColor(0, 128, 192));
    QCOMPARE(image.pixelColor(100, 270), QColor(98, 255, 98));
    QCOMPARE(Child<QLabel>(window, "lbl1")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    const QFont banner_font = Child<QLabel>(window, "Panel1")->font();
    QVERIFY(banner_font.bold());
    // Point sizes, so that a larger scale or screen density enlarges them: the design's 32 and
    // 24 px at 96 dpi.
    QCOMPARE(banner_font.pointSizeF(), 24.0);
    QCOMPARE(Child<QLabel>(window, "lbl3")->font().pointSizeF(), 18.0);
    // Resets the gauge so that the screenshot shows the designed, empty bar.
    window.SetProgressPosition(0);
    QTRY_COMPARE(gauge->value(), 0);
    QVERIFY(!SaveScreenshot(window, QStringLiteral("designed")).isEmpty());
  }

  // The operations the routines use reach the widgets, with the text converted at this boundary.
  void operationsChangeTheWidgets() {
    TFrmFechamento window;
    QtUserInterface ui;
    ui.SetWindow(&window);
    // ShowMainWindow is used here, rather than show, so the interface's own path to the window is
    // exercised.
    ui.ShowMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ui.SetText(Widget::WindowCaption, Ansi("LOJA Padaria São João - ZEL SISTEMAS - LOJA VERSÃO"));
    QCOMPARE(window.windowTitle(),
             QStringLiteral("LOJA Padaria São João - ZEL SISTEMAS - LOJA VERSÃO"));
    ui.SetText(Widget::lbl1, "13/12/2026");
    ui.SetVisible(Widget::Sair, false);
    for (Widget w : {Widget::lbl2, Widget::lbl3, Widget::lbl4, Widget::lbl5, Widget::lbl6,
                     Widget::lbl7, Widget::label2})
      ui.SetVisible(w, false);
    // The state is read back from the widgets after the texts and visibility are set, not from a
    // separate call.
    QCOMPARE(window.State(), WindowState::Ready);
    QCOMPARE(LabelText(window, "lbl1"), QStringLiteral("13/12/2026"));
    QVERIFY(!Child<QWidget>(window, "TSpeedButton11")->isVisible());
    QVERIFY(!Child<QWidget>(window, "lbl4")->isVisible());
    QVERIFY(Child<QWidget>(window, "PB8")->isVisible());
    QVERIFY(!SaveScreenshot(window, QStringLiteral("ready")).isEmpty());

    ui.SetText(Widget::label2, Ansi("Numero de Registro Filtrados : 5"));
    ui.SetVisible(Widget::label2, true);
    ui.SetVisible(Widget::lbl2, true);
    ui.SetVisible(Widget::lbl3, true);
    ui.SetText(Widget::lbl3, "09:05:00");
    ui.SetProgressMaximum(5);
    ui.SetProgressPosition(2);
    QCOMPARE(window.State(), WindowState::ClosingRunning);
    // ProgressPosition returns the new value at once, while the QProgressBar only catches up on
    // the next drawn frame, hence QTRY for the gauge.
    QCOMPARE(ui.ProgressPosition(), 2);
    auto* gauge = Child<QProgressBar>(window, "PB8");
    QTRY_COMPARE(gauge->maximum(), 5);
    QTRY_COMPARE(gauge->value(), 2);
    QVERIFY(!SaveScreenshot(window, QStringLiteral("closing-running")).isEmpty());

    // An empty selection leaves a maximum of 0: the gauge stays a plain bar, not a busy indicator.
    ui.SetProgressMaximum(0);
    ui.SetProgressPosition(0);
    QTRY_COMPARE(gauge->value(), 0);
    QVERIFY(gauge->maximum() > gauge->minimum());

    // The date round-trips through a hidden QDateEdit as dd/MM/yyyy.
    ui.SetText(Widget::DateEdit2, "01/06/2024");
    QCOMPARE(ui.Text(Widget::DateEdit2), std::string("01/06/2024"));
    QCOMPARE(Child<QDateEdit>(window, "DateEdit2")->date(), QDate(2024, 6, 1));
    QVERIFY(!Child<QWidget>(window, "DateEdit2")->isVisible());
  }

  // A closing moves the gauge, asks for a repaint and pumps events after every row; the window
  // draws the latest gauge once per frame and repaints itself a few times a second, not once per
  // row, and the last repaint asked for still comes.
  void rowByRowProgressIsDrawnPerFrame() {
    TFrmFechamento window;
    QtUserInterface ui;
    ui.SetWindow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintCounter paints;
    window.installEventFilter(&paints);
    // Rows for three repaint intervals: a repaint per frame would draw about thirty times.
    constexpr int kMaximum = 1000000000;
    ui.SetProgressMaximum(kMaximum);
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    // Each pass mimics one row of a closing: advance, pump events, ask for a repaint.
    while (clock.elapsed() < 3 * TFrmFechamento::kRepaintMs && rows < kMaximum) {
      ui.SetProgressPosition(ui.ProgressPosition() + 1);
      ui.ProcessPendingEvents();
      ui.Repaint();
      ++rows;
    }
    const int during = paints.Count;
    // Three repaint intervals should give roughly three repaints; the 1 to 5 bounds allow for
    // timing.
    QVERIFY2(during >= 1 && during <= 5, qPrintable(QString("%1 repaints").arg(during)));
    // The last repaint asked for must still arrive within four intervals after the rows stop.
    QTRY_VERIFY_WITH_TIMEOUT(paints.Count > during, 4 * TFrmFechamento::kRepaintMs);
    QTRY_COMPARE(Child<QProgressBar>(window, "PB8")->value(), rows);
  }

  void messageBoxesFollowTheirFlags() {
    TFrmFechamento window;
    QtUserInterface ui;
    ui.SetWindow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::string question = Ansi(" Confirma o Dovazodudo ra Vazazud Neste Momento!!!");
    const std::string caption = Ansi("ZEL SISTEMAS, Atenção");

    SeenBox seen;
    // Each AnswerNextBox call scripts only the next box, so one is set up before every
    // ShowMessageBox.
    AnswerNextBox(&seen, BoxAnswer::Enter);  // Enter presses the default button: No
    // The same flags value is used for three answers, so only the way the box is closed changes
    // the result.
    QCOMPARE(ui.ShowMessageBox(question, caption, 8484), kIdNo);
    QVERIFY(seen.Seen);
    QCOMPARE(seen.Caption, QStringLiteral("ZEL SISTEMAS, Atenção"));
    QCOMPARE(seen.Text, QStringLiteral(" Confirma o Dovazodudo ra Vazazud Neste Momento!!!"));
    QCOMPARE(seen.Icon, QMessageBox::Question);
    QCOMPARE(seen.Buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.DefaultButton, QMessageBox::No);

    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Click, QMessageBox::Yes);
    QCOMPARE(ui.ShowMessageBox(question, caption, 8484), kIdYes);
    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Escape);  // closing the box refuses
    QCOMPARE(ui.ShowMessageBox(question, caption, 8484), kIdNo);

    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Enter);
    // The flags value 48 gives a Warning box with a single Ok, as the checks below confirm.
    QCOMPARE(ui.ShowMessageBox(Ansi("O Caixa não foi Fechado  !!!"),
                               Ansi("Zel Sistemas, Atenção !!!"), 48),
             kIdOk);
    QCOMPARE(seen.Icon, QMessageBox::Warning);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Enter);
    // ShowError adds a full stop to this text, but not to the next one, which ends in ')'.
    ui.ShowError("Lost connection to MySQL server during query");
    QCOMPARE(seen.Text, QStringLiteral("Lost connection to MySQL server during query."));
    QCOMPARE(seen.Caption, QStringLiteral("Dovazodudo ra Vazazud"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Enter);
    ui.ShowError("Can't connect to MySQL server on '127.0.0.1' (111)");  // ')' sorts before '.'
    QCOMPARE(seen.Text, QStringLiteral("Can't connect to MySQL server on '127.0.0.1' (111)"));

    seen = {};
    AnswerNextBox(&seen, BoxAnswer::Escape);
    // ShowMessageText keeps the text unchanged and shows no icon.
    ui.ShowMessageText("SMTP Error: Unable to Login.");
    QCOMPARE(seen.Text, QStringLiteral("SMTP Error: Unable to Login."));
    QCOMPARE(seen.Caption, QStringLiteral("Dovazodudo ra Vazazud"));
    QCOMPARE(seen.Icon, QMessageBox::NoIcon);
  }

  void onlySairClosesTheWindow() {
    TFrmFechamento window;
    int closings = 0;
    window.OnClosing = [&closings] { ++closings; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The close request is refused: the window stays visible and OnClosing is not called.
    window.close();  // the window manager's close request
    QVERIFY(window.isVisible());
    QCOMPARE(closings, 0);
    // "&Sair" both hides the window and calls OnClosing exactly once.
    QTest::mouseClick(window.Button(Widget::Sair), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(closings, 1);
  }

  void transferenciaRunsItsHandler() {
    TFrmFechamento window;
    int clicks = 0;
    window.OnTransferencia = [&clicks] { ++clicks; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.Button(Widget::Transferencia), Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }

  // The datasets' auto-refresh ticks on a Qt timer, only while events are handled.
  void timersTickWhileEventsAreHandled() {
    QtUserInterface ui;
    int ticks = 0;
    const int id = ui.StartTimer(10, [&ticks] { ++ticks; });
    QVERIFY(id != 0);
    // A zero interval is refused with id 0, so 0 never names a running timer.
    QCOMPARE(ui.StartTimer(0, [] {}), 0);
    // Blocking the thread handles no events, so no tick can run during the sleep.
    QThread::msleep(30);
    QCOMPARE(ticks, 0);  // nothing runs behind the code's back
    QTRY_VERIFY(ticks >= 2);
    ui.StopTimer(id);
    const int stopped_at = ticks;
    QTest::qWait(50);
    QCOMPARE(ticks, stopped_at);

    int own_ticks = 0;
    int own_id = 0;
    // own_id is captured by reference, so the tick sees the id assigned after StartTimer returns.
    // With a 5 ms period and a 60 ms wait, exactly one tick shows that the stop took effect from
    // inside the callback.
    own_id = ui.StartTimer(5, [&] {
      ++own_ticks;
      ui.StopTimer(own_id);  // a tick may stop its own timer
    });
    QTest::qWait(60);
    QCOMPARE(own_ticks, 1);
  }

  void laterCopyBringsTheWindowForward() {
    // The process id keeps the name apart from other test processes and from the real program's
    // name.
    const std::string name = "ZEL-GUITEST-" + std::to_string(getpid());
    SingleInstanceGuard first(name);
    QVERIFY(!first.AnotherCopyRuns());
    TFrmFechamento window;
    ServeBringToFrontRequests(first, window);
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());

    // A second guard under the same name in the same process stands in for a later copy: it sees
    // the first, then asks it to come forward.
    SingleInstanceGuard second(name);
    QVERIFY(second.AnotherCopyRuns());
    QVERIFY(second.AskFirstCopyToComeForward());
    // The request has to restore the minimized window, not just raise it; the check allows up to
    // 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), 10000);
    QVERIFY(window.isVisible());
  }

 private:
  static QString ToQtForTest(const std::string& ansi) {
    // Converts the window model's ANSI text to UTF-8 and then to QString, so it can be compared
    // with Qt's title.
    return QString::fromStdString(AnsiToUtf8(ansi));
  }
};

}  // namespace zel

QTEST_MAIN(zel::WindowTest)
#include "window_guitest.moc"
