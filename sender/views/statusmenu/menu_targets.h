#pragma once
// The small objects the status menu's items and sliders act through. Menu items do not keep them alive:
// the status-bar controller holds every target of the menu on screen until the next rebuild.

#include <QObject>
#include <functional>

class KZMenuActionTarget : public QObject {
  Q_OBJECT

 public:
  explicit KZMenuActionTarget(std::function<void()> action);

  void perform();

 private:
  std::function<void()> action_;
};

class KXMenuSliderTarget : public QObject {
  Q_OBJECT

 public:
  explicit KXMenuSliderTarget(std::function<void(double)> onChange);

  void changed(double value);

 private:
  std::function<void(double)> onChange_;
};
