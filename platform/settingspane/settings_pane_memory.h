#pragma once
// Records the panes asked for; opens nothing.

#include <vector>

#include "platform/settingspane/settings_pane.h"

namespace qv::settingspane {

class MemorySettingsPanes final : public SettingsPanes {
 public:
  void open(Pane pane) override { opened.push_back(pane); }
  std::vector<Pane> opened;
};

}  // namespace qv::settingspane
