#pragma once
// The arrangement card's model on a session and the display server its display facet arranges.

#include <optional>

#include "platform/display/display_server.h"
#include "sender/session/display_sender_session.h"
#include "sender/views/displays/arrangement_card_model.h"

class KZSessionArrangementCardModel final : public KZArrangementCardModel {
  Q_OBJECT

 public:
  // The session must outlive the model.
  explicit KZSessionArrangementCardModel(KXDisplaySenderSession& session, QObject* parent = nullptr);
  ~KZSessionArrangementCardModel() override;

  KZArrangementTileSource tileSource() override;
  std::vector<qv::display::DisplayInfo> displays() override;
  bool isConnected() const override { return session_.isConnected(); }
  std::uint32_t liveExtendedVirtualDisplayID() const override { return session_.liveExtendedVirtualDisplayID(); }
  void applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize virtualSize) override {
    session_.applyExtendedDisplayWorldOrigin(origin, virtualSize);
  }
  void setMainDisplay(std::uint32_t displayID) override { session_.setMainDisplay(displayID); }

 private:
  KXDisplaySenderSession& session_;
  qv::display::DisplayServer* server_;
  std::optional<qv::display::CallbackToken> callbackToken_;
};
