#pragma once
// The status menu's slider row (300 × 28): a small leading symbol, a continuous slider from 0 to 1 and a
// larger trailing symbol. Every move, during a drag too, reaches the target at once. Main thread.

#include <QWidgetAction>
#include <string>

class KXMenuSliderTarget;
class QSlider;

class KXMenuSliderItem : public QWidgetAction {
  Q_OBJECT

 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 28;
  // Slider steps per unit: fine enough for a continuous feel.
  static constexpr int kSteps = 1000;

  KXMenuSliderItem(const std::string& symbol, const std::string& trailingSymbol, const std::string& label,
                   double value, KXMenuSliderTarget& target, QObject* parent);

  QSlider* slider() const { return slider_; }

 private:
  QSlider* slider_ = nullptr;
};
