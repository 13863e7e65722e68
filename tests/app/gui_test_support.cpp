/*
 * Test helpers that handle Qt message boxes as an operator would: a 20 ms timer polls for the
 * active modal box, records what it shows with Describe and answers it with Answer. BoxAnswerer
 * answers a sequence of boxes and keeps each one seen, while AnswerNextBox answers one box and
 * then disposes of its own timer. SaveScreenshot writes widget grabs to the artifacts directory.
 */
#include "gui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace zel {

QString SaveScreenshot(QWidget& widget, const QString& name) {
  // Under the build tree also when the program is run by hand from elsewhere.
  const QString dir =
      qEnvironmentVariable("ZEL_GUI_ARTIFACTS", QStringLiteral(ZEL_GUI_ARTIFACTS_DIR));
  // The directory is created first because the save does not create it.
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
  return widget.grab().save(path, "PNG") ? path : QString();
}

namespace {

SeenBox Describe(QMessageBox& box) {
  SeenBox seen;
  seen.Seen = true;
  seen.Text = box.text();
  seen.Caption = box.windowTitle();
  seen.Icon = box.icon();
  seen.Buttons = box.standardButtons();
  // A box without a default button is recorded as NoButton.
  seen.DefaultButton = box.defaultButton() != nullptr ? box.standardButton(box.defaultButton())
                                                      : QMessageBox::NoButton;
  return seen;
}

void Answer(QMessageBox& box, BoxAnswer answer, QMessageBox::StandardButton button) {
  switch (answer) {
    case BoxAnswer::Click: QTest::mouseClick(box.button(button), Qt::LeftButton); break;
    case BoxAnswer::Enter: QTest::keyClick(&box, Qt::Key_Return); break;
    case BoxAnswer::Escape: QTest::keyClick(&box, Qt::Key_Escape); break;
  }
}

}  // namespace

BoxAnswerer::BoxAnswerer(std::vector<Step> answers) : answers_(std::move(answers)) {
  // The timer has no parent; the destructor deletes it, which also ends the polling.
  timer_ = new QTimer;
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Poll(); });
  timer_->start(20);
}

BoxAnswerer::~BoxAnswerer() { delete timer_; }

void BoxAnswerer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // A new box may live where the last one did: mark each box answered rather than keep its address.
  if (box == nullptr || !box->isVisible() || box->property("zelAnswered").toBool()) return;
  box->setProperty("zelAnswered", true);
  const std::size_t index = seen_.size();
  seen_.push_back(Describe(*box));
  // The index is the count of boxes seen so far; boxes beyond the list are answered with Enter.
  const Step step = index < answers_.size() ? answers_[index] : Step{BoxAnswer::Enter};
  Answer(*box, step.Answer, step.Button);
}

void AnswerNextBox(SeenBox* seen, BoxAnswer answer, QMessageBox::StandardButton button) {
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      // After 20 s without a box it gives up and frees its timer and clock.
      if (clock->elapsed() > 20000) {
        timer->deleteLater();
        delete clock;
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    delete clock;
    *seen = Describe(*box);
    Answer(*box, answer, button);
  });
  timer->start(20);
}

}  // namespace zel
