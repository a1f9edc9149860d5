#pragma once
// The arrangement card's model on an in-memory display server: records what the card asks and carries it
// out plainly (a live virtual display moves, a main display is set, a preview keeps its offset).

#include <vector>

#include "platform/display/display_server.h"
#include "sender/views/displays/arrangement_card_model.h"

class KZMemoryArrangementCardModel final : public KZArrangementCardModel {
 public:
  struct Applied {
    KZPoint origin;
    KZSize size;
  };

  explicit KZMemoryArrangementCardModel(qv::display::DisplayServer& server) : server_(server) {}

  KZArrangementTileSource tileSource() override {
    KZArrangementTileSource source;
    source.displays = server_.displays();
    source.mainDisplayID = server_.mainDisplayID();
    source.liveVirtualDisplayID = liveID;
    source.preset = preset;
    source.placement = placement;
    source.offset = offset;
    return source;
  }
  std::vector<qv::display::DisplayInfo> displays() override { return server_.displays(); }
  bool isConnected() const override { return connected; }
  std::uint32_t liveExtendedVirtualDisplayID() const override { return liveID; }

  void applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize size) override {
    applied.push_back({origin, size});
    if (liveID != 0) {
      auto configuration = server_.beginConfiguration();
      configuration.configureOrigin(liveID, {KZDisplayArrangementMath::roundedCoordinate(origin.x),
                                             KZDisplayArrangementMath::roundedCoordinate(origin.y)});
      configuration.commit();
      return;
    }
    const auto main = server_.display(server_.mainDisplayID());
    const double x = main ? main->bounds.origin.x : 0, y = main ? main->bounds.origin.y : 0;
    offset = KZDisplayOffset{origin.x - x, origin.y - y};
    emit placementChanged();
  }

  void setMainDisplay(std::uint32_t displayID) override {
    mainRequests.push_back(displayID);
    const auto target = server_.display(displayID);
    if (!target) return;
    auto configuration = server_.beginConfiguration();
    for (const auto& display : server_.displays()) {
      if (display.mirrorOf != 0) continue;
      configuration.configureOrigin(display.id, {display.bounds.origin.x - target->bounds.origin.x,
                                                 display.bounds.origin.y - target->bounds.origin.y});
    }
    configuration.commit();
  }

  bool connected = false;
  std::uint32_t liveID = 0;
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1080p;
  KZDisplayRelativePlacement placement = KZDisplayRelativePlacement::right;
  std::optional<KZDisplayOffset> offset;
  std::vector<Applied> applied;
  std::vector<std::uint32_t> mainRequests;

 private:
  qv::display::DisplayServer& server_;
};
