#include "sender/views/displays/arrangement_card_session_model.h"

KZSessionArrangementCardModel::KZSessionArrangementCardModel(KXDisplaySenderSession& session, QObject* parent)
    : KZArrangementCardModel(parent), session_(session), server_(session.displayServices().displayServer()) {
  connect(&session_, &KXDisplaySenderSession::isConnectedChanged, this, &KZArrangementCardModel::connectedChanged);
  connect(&session_, &KXDisplaySenderSession::isStreamingChanged, this, &KZArrangementCardModel::streamChanged);
  connect(&session_, &KXDisplaySenderSession::capturePresetChanged, this, &KZArrangementCardModel::streamChanged);
  connect(&session_, &KXDisplaySenderSession::extendedDisplayPlacementChanged, this,
          &KZArrangementCardModel::placementChanged);
  connect(&session_, &KXDisplaySenderSession::extendedDisplayOffsetChanged, this,
          &KZArrangementCardModel::placementChanged);
  if (!server_) return;
  // Reports come on any thread. The destructor removes the callback before anything of this object goes
  // (removal waits for a running callback), and a report still queued is dropped with the object.
  callbackToken_ = server_->addReconfigurationCallback([this](qv::display::DisplayID, qv::display::ChangeFlags flags) {
    if ((flags & qv::display::kChangeBeginConfiguration) != 0) return;
    QMetaObject::invokeMethod(this, [this] { emit screensChanged(); }, Qt::QueuedConnection);
  });
}

KZSessionArrangementCardModel::~KZSessionArrangementCardModel() {
  if (server_ && callbackToken_) server_->removeReconfigurationCallback(*callbackToken_);
}

KZArrangementTileSource KZSessionArrangementCardModel::tileSource() {
  session_.syncExtendedDisplayPlacementFromSystem();
  KZArrangementTileSource source;
  if (server_) {
    source.displays = server_->displays();
    source.mainDisplayID = server_->mainDisplayID();
  }
  source.liveVirtualDisplayID = session_.liveExtendedVirtualDisplayID();
  source.preset = session_.capturePreset();
  source.placement = session_.extendedDisplayPlacement();
  source.offset = session_.extendedDisplayOffset();
  return source;
}

std::vector<qv::display::DisplayInfo> KZSessionArrangementCardModel::displays() {
  return server_ ? server_->displays() : std::vector<qv::display::DisplayInfo>{};
}
