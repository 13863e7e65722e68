// Every text of the main window fits its widget, whatever the desktop: the test runs once with the
// fonts the package depends on, once at 150 % (QT_SCALE_FACTOR) and once on a desktop whose only
// fonts are DejaVu (Arial then falls back to DejaVu Sans, the desktop font). The environment names
// the run (ZEL_FIT_RUN) and its screenshots. A label or button is checked against its size hint,
// the room its text needs in its font, in the states where the routines show it, with the longest
// texts the routines put there.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include "app/fechamento_window.h"
#include "gui_test_support.h"
#include "platform/ansi_text.h"

namespace zel {

class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  static QString Run() { return qEnvironmentVariable("ZEL_FIT_RUN", QStringLiteral("normal")); }

  // The labels and buttons that `window` shows now whose text needs more room than they have.
  static QStringList Cut(TFrmFechamento& window) {
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
      else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
      else
        continue;
      const QSize need = widget->sizeHint(), have = widget->size();
      if (need.width() > have.width() || need.height() > have.height())
        cut << QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                   .arg(widget->objectName(), text)
                   .arg(need.width())
                   .arg(need.height())
                   .arg(have.width())
                   .arg(have.height());
    }
    return cut;
  }

  static void Settle(TFrmFechamento& window) {
    QCoreApplication::processEvents();
    window.DrawPendingFrame();
    QCoreApplication::processEvents();
  }

  // Shows every widget the routines ever show, with the texts a long closing leaves there.
  static void FillWithLongestTexts(TFrmFechamento& window) {
    window.SetText(Widget::lbl1, "31/12/2026");
    window.SetText(Widget::lbl3, "23:59:59");
    window.SetText(Widget::lbl5, "23:59:59");
    window.SetText(Widget::lbl7, "23:59:59");
    window.SetText(Widget::label2, Utf8ToAnsi("Numero de Registro Filtrados : 1234567890"));
    for (Widget w :
         {Widget::Transferencia, Widget::Sair, Widget::NaoTransferir, Widget::lbl2, Widget::lbl3,
          Widget::lbl4, Widget::lbl5, Widget::lbl6, Widget::lbl7, Widget::label2})
      window.SetVisible(w, true);
  }

 private slots:
  void initTestCase() {
    qInfo("run %s: scale %s, desktop font %s, Arial drawn as %s", qPrintable(Run()),
          qPrintable(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"))),
          qPrintable(QApplication::font().family()),
          qPrintable(QFontInfo(QFont(QStringLiteral("Arial"))).family()));
    if (Run() == QStringLiteral("dejavu")) {
      // The run's font configuration must really leave nothing but DejaVu.
      QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("DejaVu Sans"));
      // A desktop font a size larger than usual: the buttons' texts grow with it.
      QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    }
  }

  void everyTextFitsItsWidget() {
    TFrmFechamento window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    QStringList cut = Cut(window);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("as designed: ") + cut.join("; ")));
    QVERIFY(!SaveScreenshot(window, QStringLiteral("fit-%1-designed").arg(Run())).isEmpty());

    FillWithLongestTexts(window);
    Settle(window);
    cut = Cut(window);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("longest texts: ") + cut.join("; ")));
    QVERIFY(!SaveScreenshot(window, QStringLiteral("fit-%1-longest").arg(Run())).isEmpty());

    // The window is as large as its contents ask, not more and not less.
    QCOMPARE(window.size(), window.sizeHint());
    QCOMPARE(window.minimumSize(), window.sizeHint());
  }

  // Hiding and showing the labels as the states change moves nothing else.
  void hidingAWidgetMovesNoOther() {
    TFrmFechamento window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Settle(window);
    const QRect sair = window.QtWidget(Widget::Sair)->geometry();
    const QRect lbl7 = window.QtWidget(Widget::lbl7)->geometry();
    const QSize size = window.size();
    for (Widget w : {Widget::lbl2, Widget::lbl3, Widget::lbl4, Widget::lbl5, Widget::lbl6,
                     Widget::Transferencia, Widget::label2})
      window.SetVisible(w, false);
    Settle(window);
    QCOMPARE(window.QtWidget(Widget::Sair)->geometry(), sair);
    QCOMPARE(window.QtWidget(Widget::lbl7)->geometry(), lbl7);
    QCOMPARE(window.size(), size);
  }
};

}  // namespace zel

QTEST_MAIN(zel::WindowFitTest)
#include "window_fit_guitest.moc"
