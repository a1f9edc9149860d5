#include "sender/views/statusmenu/menu_toggle_row.h"

#include <QLabel>
#include <QToolButton>

#include "sender/views/statusmenu/menu_symbols.h"

namespace {

constexpr int kButtonSize = 38;
constexpr int kButtonTop = 6;
constexpr int kTitleTop = 48;
constexpr int kTitleHeight = 14;
constexpr int kStateTop = 62;
constexpr int kStateHeight = 13;

QLabel* makeLabel(const std::string& text, QRect frame, int pointSize, QFont::Weight weight, bool secondary,
                  QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setGeometry(frame);
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setWeight(weight);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setAccessibleName(QString());
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

KXMenuToggleRowView::KXMenuToggleRowView(std::vector<KXMenuToggleSpec> toggles, int width, int leadingInset,
                                         QWidget* parent)
    : QWidget(parent), toggles_(std::move(toggles)) {
  setFixedSize(width, kHeight);
  build(width, leadingInset);
}

void KXMenuToggleRowView::build(int width, int leadingInset) {
  if (toggles_.empty()) return;
  const double column = static_cast<double>(width - 2 * leadingInset) / static_cast<double>(toggles_.size());
  for (std::size_t i = 0; i < toggles_.size(); ++i) {
    const KXMenuToggleSpec& toggle = toggles_[i];
    const double x = leadingInset + column * static_cast<double>(i);
    auto* button = new QToolButton(this);
    button->setGeometry(static_cast<int>(x + column / 2 - kButtonSize / 2.0), kButtonTop, kButtonSize, kButtonSize);
    button->setAutoRaise(true);
    button->setIcon(kxMenuSymbolIcon(toggle.symbol));
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(QString::fromStdString(toggle.title));
    button->setCheckable(true);
    button->setChecked(toggle.isOn);
    button->setProperty("symbol", QString::fromStdString(toggle.symbol));
    const int index = static_cast<int>(i);
    connect(button, &QToolButton::clicked, this, [this, index] { tapped(index); });
    applyStyle(*button, toggle.isOn);
    buttons_.push_back(button);

    const QRect titleFrame(static_cast<int>(x), kTitleTop, static_cast<int>(column), kTitleHeight);
    makeLabel(toggle.title, titleFrame, 11, QFont::Medium, false, this);
    const QRect stateFrame(static_cast<int>(x), kStateTop, static_cast<int>(column), kStateHeight);
    stateFields_.push_back(makeLabel(toggle.stateText, stateFrame, 10, QFont::Normal, true, this));
  }
}

QLabel* KXMenuToggleRowView::stateField(int column) const {
  if (column < 0 || column >= static_cast<int>(stateFields_.size())) return nullptr;
  return stateFields_[static_cast<std::size_t>(column)];
}

bool KXMenuToggleRowView::isOn(int column) const {
  return toggles_[static_cast<std::size_t>(column)].isOn;
}

void KXMenuToggleRowView::tapped(int column) {
  if (column < 0 || column >= static_cast<int>(toggles_.size())) return;
  const bool now = !isOn(column);
  toggles_[static_cast<std::size_t>(column)].isOn = now;
  QToolButton& button = *buttons_[static_cast<std::size_t>(column)];
  button.setChecked(now);
  applyStyle(button, now);
  if (QLabel* field = stateField(column)) field->setText(now ? onWord : offWord);
  toggles_[static_cast<std::size_t>(column)].onToggle(now);
}

// A circle: the accent colour when on, a faint fill when off.
void KXMenuToggleRowView::applyStyle(QToolButton& button, bool isOn) {
  const QPalette palette = button.palette();
  QColor fill = isOn ? palette.color(QPalette::Highlight) : palette.color(QPalette::WindowText);
  if (!isOn) fill.setAlphaF(0.22f);
  const QColor tint = isOn ? QColor(Qt::white) : palette.color(QPalette::WindowText);
  button.setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; color: %3; }")
                           .arg(kButtonSize / 2)
                           .arg(fill.name(QColor::HexArgb))
                           .arg(tint.name(QColor::HexArgb)));
}
