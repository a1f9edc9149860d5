#pragma once
// A menu row of round toggle buttons, each with a title and an on/off word under it (Night Shift, True
// Tone). A tap switches the toggle and calls its callback at once; the menu stays open. Main thread.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

struct KXMenuToggleSpec {
  std::string symbol;
  std::string title;
  // The word under the title at creation.
  std::string stateText;
  bool isOn = false;
  std::function<void(bool)> onToggle;
};

class KXMenuToggleRowView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 83;

  KXMenuToggleRowView(std::vector<KXMenuToggleSpec> toggles, int width, int leadingInset, QWidget* parent = nullptr);

  // Words shown under a toggle after a tap; its KXMenuToggleSpec's stateText only until then.
  QString onWord = QStringLiteral("On");
  QString offWord = QStringLiteral("Off");

  const std::vector<QToolButton*>& buttons() const { return buttons_; }
  QLabel* stateField(int column) const;
  bool isOn(int column) const;
  // What a tap on the button of `column` does; a column outside the row is ignored.
  void tapped(int column);

 private:
  void build(int width, int leadingInset);
  static void applyStyle(QToolButton& button, bool isOn);

  std::vector<QToolButton*> buttons_;
  std::vector<QLabel*> stateFields_;
  std::vector<KXMenuToggleSpec> toggles_;
};
