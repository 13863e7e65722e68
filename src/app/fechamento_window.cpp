#include "app/fechamento_window.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/button_glyphs.h"
#include "app/qt_text.h"

namespace zel {
namespace {

constexpr int kWidth = 760, kHeight = 285;
constexpr int kBannerHeight = 55, kGroupHeight = 138, kGaugeHeight = 30;
constexpr int kButtonWidth = 129, kButtonHeight = 41;

QFont ArialFont(int pixel_size, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* parent, int x, int y, int width, int height, const QFont& font,
                  const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, width, height);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QPushButton* MakeButton(QWidget* parent, int x, int y, const QIcon& glyph) {
  auto* button = new QPushButton(parent);
  button->setGeometry(x, y, kButtonWidth, kButtonHeight);
  button->setIcon(glyph);
  button->setIconSize(QSize(24, 24));
  button->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  return button;
}

}  // namespace

TFrmFechamento::TFrmFechamento(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmFechamento"));
  // A caption but no system menu, minimise, maximise or close box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kWidth, kHeight);
  using W = Widget;
  auto put = [this](W w, QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widgets_[static_cast<std::size_t>(w)] = widget;
  };

  auto* banner = new QLabel(ToQt(" " + std::string(kApplicationTitle)), this);
  banner->setObjectName(QStringLiteral("Panel1"));
  banner->setGeometry(0, 0, kWidth, kBannerHeight);
  banner->setAutoFillBackground(true);
  QPalette banner_palette = banner->palette();
  banner_palette.setColor(QPalette::Window, QColor(0, 128, 192));
  banner_palette.setColor(QPalette::WindowText, Qt::white);
  banner->setPalette(banner_palette);
  banner->setFont(ArialFont(32, true));
  banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("grp1"));
  group->setGeometry(0, kBannerHeight, kWidth, kGroupHeight);

  const QColor red(255, 0, 0), black(0, 0, 0);
  const QFont date_font = ArialFont(19, true), time_font = ArialFont(24, false);
  QLabel* data_caption = MakeLabel(group, 12, 14, 200, 28, date_font, red);
  data_caption->setObjectName(QStringLiteral("lblDataCaption"));
  data_caption->setText(QStringLiteral("Data do Vuruzerari"));
  put(W::lbl1, MakeLabel(group, 212, 14, 200, 28, date_font, red), "lbl1");
  put(W::Transferencia, MakeButton(group, 466, 10, TransferGlyph()), "TSpeedButton");
  put(W::Sair, MakeButton(group, 612, 10, ExitGlyph()), "TSpeedButton11");
  put(W::NaoTransferir, MakeButton(group, 466, 56, NoTransferGlyph()), "TSpeedButton2");
  put(W::lbl2, MakeLabel(group, 12, 56, 170, 34, time_font, black), "lbl2");
  put(W::lbl3, MakeLabel(group, 182, 56, 180, 34, time_font, black), "lbl3");
  put(W::lbl4, MakeLabel(group, 12, 94, 170, 34, time_font, black), "lbl4");
  put(W::lbl5, MakeLabel(group, 182, 94, 180, 34, time_font, black), "lbl5");
  put(W::lbl6, MakeLabel(group, 380, 94, 180, 34, time_font, black), "lbl6");
  put(W::lbl7, MakeLabel(group, 560, 94, 190, 34, time_font, black), "lbl7");

  date_edit_ = new QDateEdit(group);
  date_edit_->setGeometry(612, 60, kButtonWidth, 24);
  date_edit_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  put(W::DateEdit2, date_edit_, "DateEdit2");

  const int label2_top = kBannerHeight + kGroupHeight + 4;
  put(W::label2, MakeLabel(this, 12, label2_top, kWidth - 24, 24, ArialFont(16, true), black),
      "label2");

  gauge_ = new QProgressBar(this);
  gauge_->setGeometry(0, kHeight - kGaugeHeight, kWidth, kGaugeHeight);
  gauge_->setCursor(Qt::WaitCursor);
  gauge_->setAlignment(Qt::AlignCenter);
  gauge_->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid gray; background: white; text-align: center; }"
      "QProgressBar::chunk { background-color: rgb(98, 255, 98); }"));
  put(W::PB8, gauge_, "PB8");

  frame_timer_ = new QTimer(this);
  frame_timer_->setSingleShot(true);
  frame_timer_->setInterval(kFrameMs);
  connect(frame_timer_, &QTimer::timeout, this, [this] { DrawFrame(); });

  connect(Button(W::Transferencia), &QAbstractButton::clicked, this, [this] {
    if (OnTransferencia) OnTransferencia();
  });
  connect(Button(W::NaoTransferir), &QAbstractButton::clicked, this, [this] {
    if (OnNaoTransferir) OnNaoTransferir();
  });
  connect(Button(W::Sair), &QAbstractButton::clicked, this, &TFrmFechamento::CloseBySair);

  for (std::size_t i = 0; i < kWidgetCount; ++i) Render(static_cast<W>(i));
  RenderProgress();
}

void TFrmFechamento::SetText(Widget widget, const std::string& text) {
  model_[widget].Text = text;
  Render(widget);
}

void TFrmFechamento::SetVisible(Widget widget, bool visible) {
  model_[widget].Visible = visible;
  Render(widget);
}

std::string TFrmFechamento::Text(Widget widget) const { return model_[widget].Text; }

void TFrmFechamento::SetProgressMaximum(int maximum) {
  model_.Progress.Maximum = maximum;
  progress_dirty_ = true;
  ScheduleFrame();
}

void TFrmFechamento::SetProgressPosition(int position) {
  model_.Progress.Position = position;
  progress_dirty_ = true;
  ScheduleFrame();
}

void TFrmFechamento::RepaintSoon() {
  repaint_requested_ = true;
  ScheduleFrame();
}

void TFrmFechamento::ScheduleFrame() {
  if (!frame_timer_->isActive()) frame_timer_->start();
}

void TFrmFechamento::DrawPendingFrame() {
  if (!frame_timer_->isActive()) return;
  frame_timer_->stop();
  DrawFrame(true);
}

void TFrmFechamento::DrawFrame(bool repaint_now) {
  if (progress_dirty_) {
    progress_dirty_ = false;
    RenderProgress();
  }
  if (!repaint_requested_) return;
  const auto now = std::chrono::steady_clock::now();
  if (repaint_now || now - last_repaint_ >= std::chrono::milliseconds(kRepaintMs)) {
    repaint_requested_ = false;
    last_repaint_ = now;
    update();
  } else {
    frame_timer_->start();  // looked at again next frame
  }
}

QWidget* TFrmFechamento::QtWidget(Widget widget) const {
  return widgets_[static_cast<std::size_t>(widget)];
}

QAbstractButton* TFrmFechamento::Button(Widget widget) const {
  return qobject_cast<QAbstractButton*>(QtWidget(widget));
}

void TFrmFechamento::CentreOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TFrmFechamento::BringToFront() {
  if (isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
  raise();
  activateWindow();
}

void TFrmFechamento::CloseBySair() {
  closing_allowed_ = true;
  close();
}

void TFrmFechamento::closeEvent(QCloseEvent* event) {
  if (!closing_allowed_) {
    event->ignore();
    return;
  }
  event->accept();
  if (!closed_) {
    closed_ = true;
    if (OnClosing) OnClosing();
  }
}

void TFrmFechamento::Render(Widget widget) {
  const WidgetState& state = model_[widget];
  if (widget == Widget::WindowCaption) {
    setWindowTitle(ToQt(state.Text));
    return;
  }
  QWidget* target = QtWidget(widget);
  if (auto* label = qobject_cast<QLabel*>(target)) {
    label->setText(ToQt(state.Text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    button->setText(ToQt(state.Text));
  } else if (target == date_edit_) {
    const QDate date = QDate::fromString(ToQt(state.Text), QStringLiteral("dd/MM/yyyy"));
    if (date.isValid()) date_edit_->setDate(date);
  }
  target->setVisible(state.Visible);
}

void TFrmFechamento::RenderProgress() {
  // A range of 0..0 would turn the gauge into a busy indicator; the gauge shows a full or empty
  // bar instead, and a position past the maximum fills it.
  const ProgressState& p = model_.Progress;
  const int maximum = std::max({p.Maximum, p.Position, 1});
  if (gauge_->maximum() != maximum) gauge_->setRange(0, maximum);
  gauge_->setValue(std::clamp(p.Position, 0, maximum));
}

}  // namespace zel
