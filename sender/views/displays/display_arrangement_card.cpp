#include "sender/views/displays/display_arrangement_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "sender/texts/kz_ui_text.h"
#include "sender/views/displays/displays_settings.h"
#include "sender/views/displays/arrangement_card_session_model.h"

namespace {

QString text(bool isChinese, const char* english, const char* chinese) {
  return QString::fromStdString(isChinese ? chinese : KZUIText::translate(english, KZUIText::current()));
}

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

}  // namespace

KZDisplayArrangementCard::KZDisplayArrangementCard(KZArrangementCardModel& model,
                                                   KZWallpaperThumbnailCache& wallpapers,
                                                   const std::string& receiverLabel, bool isChinese,
                                                   int canvasHeight, QWidget* parent)
    : QFrame(parent) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->setContentsMargins(14, 12, 14, 12);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* title = new QLabel(text(isChinese, "Arrange Displays", "排列显示器"), this);
  QFont titleFont = title->font();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  header->addWidget(title, 0, Qt::AlignBaseline);
  header->addStretch(1);
  auto* settings = new QToolButton(this);
  settings->setAutoRaise(true);
  settings->setText(text(isChinese, "System Displays", "系统显示器设置") + QStringLiteral(" ↗"));
  settings->setToolTip(text(isChinese, "Open macOS System Settings → Displays", "打开 macOS 系统设置 → 显示器"));
  QPalette buttonPalette = settings->palette();
  buttonPalette.setColor(QPalette::ButtonText, secondary(palette()));
  settings->setPalette(buttonPalette);
  connect(settings, &QToolButton::clicked, [] { KZDisplaysSettings::open(); });
  header->addWidget(settings, 0, Qt::AlignBaseline);
  column->addLayout(header);

  auto* hint = new QLabel(text(isChinese,
                               "Drag the display anywhere along the edges to rearrange. While connected, drag the "
                               "white menu bar to switch the main display.",
                               "拖动屏幕到任意贴边位置即可调整排列；连接后可拖动白色菜单栏切换主屏。"),
                          this);
  hint->setWordWrap(true);
  QFont hintFont = hint->font();
  hintFont.setPointSizeF(hintFont.pointSizeF() * 0.85);
  hint->setFont(hintFont);
  QPalette hintPalette = hint->palette();
  hintPalette.setColor(QPalette::WindowText, secondary(palette()));
  hint->setPalette(hintPalette);
  column->addWidget(hint);

  canvas_ = new KZDisplayArrangementCanvas(model, wallpapers, receiverLabel, isChinese, this);
  canvas_->setFixedHeight(canvasHeight);
  column->addWidget(canvas_);
}

void KZDisplayArrangementCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.92);
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.08);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(fill);
  painter.drawPath(shape);
}

std::unique_ptr<KZDisplayArrangementCard> kzMakeDisplayArrangementCard(KXDisplaySenderSession& session,
                                                                       const std::string& receiverLabel,
                                                                       bool isChinese, QWidget* parent) {
  auto* model = new KZSessionArrangementCardModel(session);
  auto card = std::make_unique<KZDisplayArrangementCard>(*model, KZWallpaperThumbnailCache::shared(), receiverLabel,
                                                         isChinese, KZDisplayArrangementCard::kDashboardCanvasHeight,
                                                         parent);
  // The last child of the card: deleted after the canvas that uses it.
  model->setParent(card.get());
  return card;
}
