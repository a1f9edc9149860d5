#pragma once
// The settings window: one per process (object name "settings"), its content from a factory, 460 wide
// and at least 520 high, opening 680 high. Shown again rather than made twice. Main thread.

#include <QPointer>
#include <QWidget>
#include <functional>

class KXDisplaySenderService;

class KXSettingsWindow {
 public:
  static constexpr int kWidth = 460;
  static constexpr int kMinimumHeight = 520;
  static constexpr int kIdealHeight = 680;

  using ContentFactory = std::function<QWidget*(KXDisplaySenderService& service, QWidget* parent)>;

  KXSettingsWindow(KXDisplaySenderService& service, ContentFactory content);
  ~KXSettingsWindow();
  KXSettingsWindow(const KXSettingsWindow&) = delete;
  KXSettingsWindow& operator=(const KXSettingsWindow&) = delete;

  // Makes the window with fresh content when there is none, then brings it forward.
  void show();
  QWidget* window() const { return window_.data(); }

 private:
  KXDisplaySenderService& service_;
  ContentFactory content_;
  QPointer<QWidget> window_;
};
