// Helpers of the window's Qt tests: screenshots kept as test artifacts, and an operator that
// answers the next modal message box the way a person would (a click, Enter or Escape), noting
// what the box showed.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <vector>

class QTimer;

namespace zel {

// Saves a grab of `widget` as $ZEL_GUI_ARTIFACTS/<name>.png (build/artifacts/app when the
// variable is unset) and returns the file's path; empty when saving failed.
QString SaveScreenshot(QWidget& widget, const QString& name);

struct SeenBox {
  bool Seen = false;
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

enum class BoxAnswer { Click, Enter, Escape };

// Waits (up to 20 s, polling the event loop) for a modal message box to appear, records it in
// `seen` and answers it: `Click` presses `button`, `Enter` the default button, `Escape` closes
// the box. Returns at once; the answer happens while the box's own loop runs.
void AnswerNextBox(SeenBox* seen, BoxAnswer answer,
                   QMessageBox::StandardButton button = QMessageBox::NoButton);

// Answers the coming boxes one after another, in the order of `answers`, each with its step
// (`Click` uses the button); every box shown is recorded in `seen` in order. Boxes beyond the list
// are answered with Enter. Polls until `Stop()` or destruction.
class BoxAnswerer {
 public:
  struct Step {
    BoxAnswer Answer;
    QMessageBox::StandardButton Button = QMessageBox::NoButton;
  };
  explicit BoxAnswerer(std::vector<Step> answers);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  const std::vector<SeenBox>& Seen() const { return seen_; }

 private:
  void Poll();
  std::vector<Step> answers_;
  std::vector<SeenBox> seen_;
  QTimer* timer_ = nullptr;
};

}  // namespace zel
