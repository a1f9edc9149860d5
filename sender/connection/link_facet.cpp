#include "sender/connection/link_facet.h"

#include "sender/connection/link_receive_delegate.h"

KXLinkFacet::KXLinkFacet(KXLinkFacetHost& host, Environment environment, KXDisplaySenderLanguage language)
    : host_(host), environment_(std::move(environment)), language_(language) {
  receiverIP_ = environment_.defaults->string(kReceiverIPDefaultsKey).value_or("");
  secureSession_ = std::make_shared<KZSecureSession>(*environment_.identityStore);
  receiveDelegate_ = std::make_unique<ReceiveDelegate>(*this);
  receiveLoop_ = std::make_unique<KZSecureReceiveLoop>(*secureSession_, *receiveDelegate_);
  connectionQueue_ = std::make_shared<qv::dispatch::SerialQueue>(kConnectionQueueLabel);
  statusText_ = storeText("sender.status.ready");
  receiverPanelText_ = storeText("sender.waiting_receiver_profile");
  registerWakeObservers();
}

KXLinkFacet::~KXLinkFacet() {
  // Sessions are stopped before they go; this only makes sure no connection outlives its link.
  for (const QMetaObject::Connection& observer : wakeObservers_) QObject::disconnect(observer);
  heartbeatTimer_.reset();
  if (connectTimeoutWorkItem_) scheduler().cancel(*connectTimeoutWorkItem_);
  if (guiReconnectTask_) scheduler().cancel(*guiReconnectTask_);
  receiveLoop_->end();
  if (connection_) {
    connection_->setStateHandler(nullptr);
    connection_->cancel();
  }
}

double KXLinkFacet::uptime() const { return scheduler().clock().uptimeSeconds(); }

void KXLinkFacet::setLanguage(KXDisplaySenderLanguage language) {
  publish(language_, language, KXSessionProperty::language);
}

void KXLinkFacet::setTransportKind(KXTransportKind kind) {
  publish(transportKind_, kind, KXSessionProperty::transportKind);
}

void KXLinkFacet::setLocalInterfaceIP(const std::string& ip) {
  publish(localInterfaceIP_, ip, KXSessionProperty::localInterfaceIP);
}

void KXLinkFacet::setSelectedReceiverID(const std::string& id) {
  const bool differs = id != selectedReceiverID_;
  publish(selectedReceiverID_, id, KXSessionProperty::selectedReceiverID);
  if (differs) resetReceiverHints();
}

void KXLinkFacet::setReceiverIP(const std::string& ip) {
  const bool differs = ip != receiverIP_;
  publish(receiverIP_, ip, KXSessionProperty::receiverIP);
  environment_.defaults->set(kReceiverIPDefaultsKey, receiverIP_);
  if (differs) resetReceiverHints();
}

void KXLinkFacet::setPairingPIN(const std::string& pin) { publish(pairingPIN_, pin, KXSessionProperty::pairingPIN); }
