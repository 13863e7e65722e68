#include "gui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace zel {

QString SaveScreenshot(QWidget& widget, const QString& name) {
  const QString dir = qEnvironmentVariable("ZEL_GUI_ARTIFACTS", QDir::currentPath());
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
  return widget.grab().save(path, "PNG") ? path : QString();
}

void AnswerNextBox(SeenBox* seen, BoxAnswer answer, QMessageBox::StandardButton button) {
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      if (clock->elapsed() > 20000) {
        timer->deleteLater();
        delete clock;
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    delete clock;
    seen->Seen = true;
    seen->Text = box->text();
    seen->Caption = box->windowTitle();
    seen->Icon = box->icon();
    seen->Buttons = box->standardButtons();
    seen->DefaultButton =
        box->defaultButton() != nullptr ? box->standardButton(box->defaultButton())
                                        : QMessageBox::NoButton;
    switch (answer) {
      case BoxAnswer::Click:
        QTest::mouseClick(box->button(button), Qt::LeftButton);
        break;
      case BoxAnswer::Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
      case BoxAnswer::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    }
  });
  timer->start(20);
}

}  // namespace zel
