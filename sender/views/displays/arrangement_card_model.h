#pragma once
// What the arrangement card reads and asks: the session's arrangement state and operations, and the
// displays of this machine. The session's own model is below; tests give the card their own.

#include <QObject>
#include <cstdint>
#include <vector>

#include "platform/display/display_types.h"
#include "sender/views/displays/arrangement_tile_list.h"

class KZArrangementCardModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Syncs the session's placement from the system first, then reads everything the tile list needs
  // (all but the receiver label and the language, which are the card's).
  virtual KZArrangementTileSource tileSource() = 0;
  // The displays whose desktop pictures the tiles show.
  virtual std::vector<qv::display::DisplayInfo> displays() = 0;
  virtual bool isConnected() const = 0;
  virtual std::uint32_t liveExtendedVirtualDisplayID() const = 0;
  virtual void applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize virtualSize) = 0;
  virtual void setMainDisplay(std::uint32_t displayID) = 0;

 signals:
  void connectedChanged();
  // Streaming or the capture preset changed.
  void streamChanged();
  // The placement or the offset changed.
  void placementChanged();
  // A display was added, removed, moved or resized.
  void screensChanged();
};
