#include "sender/views/statusmenu/menu_targets.h"

KZMenuActionTarget::KZMenuActionTarget(std::function<void()> action) : action_(std::move(action)) {}

void KZMenuActionTarget::perform() { action_(); }

KXMenuSliderTarget::KXMenuSliderTarget(std::function<void(double)> onChange) : onChange_(std::move(onChange)) {}

void KXMenuSliderTarget::changed(double value) { onChange_(value); }
