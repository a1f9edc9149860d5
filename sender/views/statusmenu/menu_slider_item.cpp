#include "sender/views/statusmenu/menu_slider_item.h"

#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "sender/views/statusmenu/menu_symbols.h"
#include "sender/views/statusmenu/menu_targets.h"

namespace {

QLabel* symbolView(const std::string& symbol, QRect frame, QWidget* parent) {
  auto* view = new QLabel(parent);
  view->setGeometry(frame);
  view->setPixmap(kxMenuSymbolIcon(symbol).pixmap(frame.size()));
  view->setScaledContents(true);
  view->setProperty("symbol", QString::fromStdString(symbol));
  return view;
}

}  // namespace

KXMenuSliderItem::KXMenuSliderItem(const std::string& symbol, const std::string& trailingSymbol,
                                   const std::string& label, double value, KXMenuSliderTarget& target,
                                   QObject* parent)
    : QWidgetAction(parent) {
  auto* container = new QWidget;
  container->setFixedSize(kWidth, kHeight);
  symbolView(symbol, QRect(14, 8, 13, 13), container);
  symbolView(trailingSymbol, QRect(269, 6, 17, 17), container);
  slider_ = new QSlider(Qt::Horizontal, container);
  slider_->setGeometry(35, 5, 226, 19);
  slider_->setRange(0, kSteps);
  slider_->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * kSteps)));
  slider_->setTracking(true);
  slider_->setAccessibleName(QString::fromStdString(label));
  connect(slider_, &QSlider::valueChanged, &target,
          [target = &target](int position) { target->changed(static_cast<double>(position) / kSteps); });
  setDefaultWidget(container);
  setToolTip(QString::fromStdString(label));
}
