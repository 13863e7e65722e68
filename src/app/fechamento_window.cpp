#include "app/fechamento_window.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/button_glyphs.h"
#include "app/qt_text.h"

namespace zel {
namespace {

// The design's sizes, in device-independent pixels: the least each part takes, so that with the
// fonts the package depends on the window looks as designed (760 x 285). A text that needs more
// (another desktop font, a larger scale) widens or heightens its widget and the window with it.
constexpr int kBannerHeight = 55, kGaugeHeight = 30;
constexpr int kButtonWidth = 129, kButtonHeight = 41;
constexpr int kDateLabelWidth = 200, kDateLabelHeight = 28, kDateLabelDrop = 4;
constexpr int kTimeLabelHeight = 34, kCountLabelHeight = 24;
constexpr int kInset = 12;   // left edge of the texts
constexpr int kTextGap = 6;  // the least room after a label's text

// The design's Arial sizes as point sizes (its pixel sizes at 96 dpi): 32, 24, 19 and 16 px.
QFont ArialFont(qreal point_size, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(point_size);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* parent, QSize least, const QFont& font, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setMinimumSize(least);
  label->setContentsMargins(0, 0, kTextGap, 0);  // a caption never touches its value
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QIcon& glyph) {
  auto* button = new QPushButton(parent);
  button->setMinimumSize(kButtonWidth, kButtonHeight);
  button->setIcon(glyph);
  button->setIconSize(QSize(24, 24));
  button->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  return button;
}

// A widget the routines show and hide keeps its place while hidden, so that the others do not move.
void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

}  // namespace

TFrmFechamento::TFrmFechamento(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmFechamento"));
  // A caption but no system menu, minimise, maximise or close box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  using W = Widget;
  auto put = [this](W w, QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widgets_[static_cast<std::size_t>(w)] = widget;
  };

  auto* banner = new QLabel(ToQt(" " + std::string(kApplicationTitle)), this);
  banner->setObjectName(QStringLiteral("Panel1"));
  banner->setMinimumHeight(kBannerHeight);
  banner->setAutoFillBackground(true);
  QPalette banner_palette = banner->palette();
  banner_palette.setColor(QPalette::Window, QColor(0, 128, 192));
  banner_palette.setColor(QPalette::WindowText, Qt::white);
  banner->setPalette(banner_palette);
  banner->setFont(ArialFont(24, true));
  banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("grp1"));

  const QColor red(255, 0, 0), black(0, 0, 0);
  const QFont date_font = ArialFont(14.25, true), time_font = ArialFont(18, false);
  const QSize date_size(kDateLabelWidth, kDateLabelHeight);
  QLabel* data_caption = MakeLabel(group, date_size, date_font, red);
  data_caption->setObjectName(QStringLiteral("lblDataCaption"));
  data_caption->setText(QStringLiteral("Data do Vuruzerari"));
  put(W::lbl1, MakeLabel(group, date_size, date_font, red), "lbl1");
  put(W::Transferencia, MakeButton(group, TransferGlyph()), "TSpeedButton");
  put(W::Sair, MakeButton(group, ExitGlyph()), "TSpeedButton11");
  put(W::NaoTransferir, MakeButton(group, NoTransferGlyph()), "TSpeedButton2");
  put(W::lbl2, MakeLabel(group, {170, kTimeLabelHeight}, time_font, black), "lbl2");
  put(W::lbl3, MakeLabel(group, {180, kTimeLabelHeight}, time_font, black), "lbl3");
  put(W::lbl4, MakeLabel(group, {170, kTimeLabelHeight}, time_font, black), "lbl4");
  put(W::lbl5, MakeLabel(group, {180, kTimeLabelHeight}, time_font, black), "lbl5");
  put(W::lbl6, MakeLabel(group, {180, kTimeLabelHeight}, time_font, black), "lbl6");
  put(W::lbl7, MakeLabel(group, {190, kTimeLabelHeight}, time_font, black), "lbl7");

  date_edit_ = new QDateEdit(group);
  date_edit_->setMinimumWidth(kButtonWidth);
  date_edit_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  put(W::DateEdit2, date_edit_, "DateEdit2");

  put(W::label2, MakeLabel(this, {0, kCountLabelHeight}, ArialFont(12, true), black), "label2");

  gauge_ = new QProgressBar(this);
  gauge_->setMinimumHeight(kGaugeHeight);
  gauge_->setCursor(Qt::WaitCursor);
  gauge_->setAlignment(Qt::AlignCenter);
  gauge_->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid gray; background: white; text-align: center; }"
      "QProgressBar::chunk { background-color: rgb(98, 255, 98); }"));
  put(W::PB8, gauge_, "PB8");

  // The group box: the date with the buttons on the right, then the start time (and the hidden
  // "Não Transferir" and date edit), then the end and elapsed times. Only the labels and buttons
  // the routines show and hide keep their places; the two never shown take none.
  for (W w : {W::lbl1, W::Transferencia, W::Sair, W::lbl2, W::lbl3, W::lbl4, W::lbl5, W::lbl6,
              W::lbl7, W::label2, W::PB8})
    KeepPlaceWhenHidden(QtWidget(w));
  // The date's labels stand 4 px below the buttons' top edge, as designed.
  for (QLabel* label : {data_caption, qobject_cast<QLabel*>(QtWidget(W::lbl1))}) {
    label->setContentsMargins(0, kDateLabelDrop, kTextGap, 0);
    label->setMinimumHeight(kDateLabelHeight + kDateLabelDrop);
  }
  auto* date_row = new QHBoxLayout;
  date_row->setSpacing(0);
  date_row->addWidget(data_caption, 0, Qt::AlignTop);
  date_row->addWidget(QtWidget(W::lbl1), 0, Qt::AlignTop);
  date_row->addStretch(1);
  date_row->addSpacing(54);
  date_row->addWidget(QtWidget(W::Transferencia));
  date_row->addSpacing(17);
  date_row->addWidget(QtWidget(W::Sair));
  date_row->addSpacing(9);
  auto* start_row = new QHBoxLayout;
  start_row->setSpacing(0);
  start_row->addWidget(QtWidget(W::lbl2));
  start_row->addWidget(QtWidget(W::lbl3));
  start_row->addStretch(1);
  start_row->addWidget(QtWidget(W::NaoTransferir));
  start_row->addSpacing(17);
  start_row->addWidget(date_edit_);
  auto* end_row = new QHBoxLayout;
  end_row->setSpacing(0);
  end_row->addWidget(QtWidget(W::lbl4));
  end_row->addWidget(QtWidget(W::lbl5));
  end_row->addSpacing(18);
  end_row->addWidget(QtWidget(W::lbl6));
  end_row->addWidget(QtWidget(W::lbl7));
  end_row->addStretch(1);
  auto* rows = new QVBoxLayout(group);
  // The design's distances are from the box's outer edge; the box's frame takes its share.
  const QMargins frame = group->contentsMargins();
  rows->setContentsMargins(std::max(0, kInset - frame.left()), std::max(0, 10 - frame.top()),
                           std::max(0, 10 - frame.right()), std::max(0, 10 - frame.bottom()));
  rows->setSpacing(0);
  rows->addLayout(date_row);
  rows->addSpacing(5);
  rows->addLayout(start_row);
  rows->addSpacing(4);
  rows->addLayout(end_row);

  // The window: banner, group box, the record count, the gauge at the bottom. Its size is the
  // one its contents ask for, and it cannot be made smaller or larger by hand.
  auto* count_row = new QHBoxLayout;
  count_row->setContentsMargins(kInset, 0, kInset, 0);
  count_row->addWidget(QtWidget(W::label2));
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  window->setSizeConstraint(QLayout::SetFixedSize);
  window->addWidget(banner);
  window->addWidget(group);
  window->addSpacing(4);
  window->addLayout(count_row);
  window->addSpacing(34);
  window->addWidget(gauge_);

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
