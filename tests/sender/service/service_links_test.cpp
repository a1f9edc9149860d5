// The service's local links: the list and its refresh, suggestions, repairs and texts.
#include <gtest/gtest.h>

#include "tests/sender/service/discovery_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;
constexpr auto kNet = KXTransportKind::networkLink;
constexpr auto kBridge = KXTransportKind::thunderboltBridge;

class ServiceLinksTest : public DiscoveryFixture {};

TEST_F(ServiceLinksTest, NewSessionsAreSuggestedALinkNoOtherSessionUses) {
  links_ = {link("en0", "192.168.1.5"), link("en7", "10.0.0.5")};
  KXDisplaySenderService& service = start();
  service.sessions()[0]->setTransportKind(kNet);
  service.sessions()[0]->setLocalInterfaceIP("192.168.1.5");
  EXPECT_EQ(service.addSession().localInterfaceIP(), "10.0.0.5");
  EXPECT_EQ(service.addSession().localInterfaceIP(), "192.168.1.5") << "every link taken: the first";
  EXPECT_EQ(service.defaultLocalInterfaceIP(kBridge), "");

  links_ = {link("en0", "192.168.1.5")};
  interfaceChanged_();
  for (const auto* session : service.sessions()) EXPECT_EQ(session->localInterfaceIP(), "192.168.1.5");
}

TEST_F(ServiceLinksTest, NormalisationMovesANetworkSessionToTheBridgeHoldingItsAddress) {
  links_ = {link("en0", "192.168.1.5")};
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setTransportKind(kNet);
  session.setLocalInterfaceIP("169.254.9.1");
  links_ = {link("en0", "192.168.1.5"), link("bridge0", "169.254.9.1", kBridge)};
  service.refreshLocalInterfaces(false);
  EXPECT_EQ(session.transportKind(), kBridge);
  EXPECT_EQ(session.localInterfaceIP(), "169.254.9.1");
}

TEST_F(ServiceLinksTest, WithNoLinkDetectedSessionsKeepTheirLinks) {
  KXDisplaySenderService& service = start();
  service.setLanguage(KXDisplaySenderLanguage::english);
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setLocalInterfaceIP("169.254.9.1");
  service.refreshLocalInterfaces(true);
  EXPECT_EQ(session.localInterfaceIP(), "169.254.9.1");
  EXPECT_EQ(service.localInterfaceSummaryText(), "Not detected");
}

TEST_F(ServiceLinksTest, DiscoveryRestartsOnlyWhenTheListChangedOrWhenAsked) {
  links_ = {link("en0", "192.168.1.5")};
  KXDisplaySenderService& service = start();
  announce("R", {{"ip", "192.168.1.20"}});
  ASSERT_EQ(service.discoveredReceivers().size(), 1u);
  int deliveries = 0;
  QObject::connect(&service, &KXDisplaySenderService::discoveredReceiversChanged, [&] { ++deliveries; });
  service.sessions()[0]->setReceiverIP("");
  service.sessions()[0]->setSelectedReceiverID("");

  service.refreshLocalInterfaces(false);
  network();
  EXPECT_EQ(deliveries, 0) << "same list, not asked: no restart";
  EXPECT_EQ(service.sessions()[0]->selectedReceiverID(), "service:R") << "but the reconciliation ran";

  service.refreshLocalInterfaces(true);
  EXPECT_TRUE(service.discoveredReceivers().empty()) << "a restart empties the list";
  network();
  EXPECT_EQ(service.discoveredReceivers().size(), 1u);
  EXPECT_EQ(deliveries, 2);

  const int presenceUpdates = registry_.txtUpdatesMade();
  links_.push_back(link("en5", "169.254.10.2"));
  service.refreshLocalInterfaces(false);
  network();
  EXPECT_EQ(deliveries, 4);
  EXPECT_EQ(registry_.txtUpdatesMade(), presenceUpdates + 1) << "the cable's address is advertised now";
}

TEST_F(ServiceLinksTest, TransportsOfferedFollowTheNetworkLinkCapability) {
  KXDisplaySenderService& service = start();
  const auto record = std::find_if(addons_->addons().begin(), addons_->addons().end(),
                                   [](const auto& r) { return r.manifest.id == "quorvastine.network-link"; });
  ASSERT_NE(record, addons_->addons().end());
  addons_->setEnabled(true, *record);
  EXPECT_EQ(service.availableTransportKinds(), (std::vector<KXTransportKind>{kBridge, kNet}));
  addons_->setEnabled(false, *record);
  EXPECT_EQ(service.availableTransportKinds(), std::vector<KXTransportKind>{kBridge});
}

TEST_F(ServiceLinksTest, Texts) {
  links_ = {link("en5", "169.254.10.2"), link("bridge0", "169.254.3.4", kBridge)};
  KXDisplaySenderService& service = start();
  service.setLanguage(KXDisplaySenderLanguage::english);
  EXPECT_EQ(service.localInterfaceSummaryText(),
            "en5 · 169.254.10.2 · Direct Cable (USB-C)   bridge0 · 169.254.3.4 · Thunderbolt Bridge");
  EXPECT_EQ(service.interfaceDisplayText("169.254.3.4"), "bridge0 · 169.254.3.4 · Thunderbolt Bridge");
  EXPECT_EQ(service.interfaceDisplayText("10.9.9.9"), "10.9.9.9");
  EXPECT_EQ(service.firstDirectUSBCableInterface()->name, "en5");
}

TEST_F(ServiceLinksTest, ATransportChangePointsTheSessionAtTheReceiversAddressForIt) {
  links_ = {link("en0", "192.168.1.5"), link("bridge0", "169.254.3.4", kBridge)};
  KXDisplaySenderService& service = start();
  announce("R", {{"ip", "192.168.1.20"}, {"tbIP", "169.254.3.9"}, {"netIP", "192.168.1.20"}});
  KXDisplaySenderSession& session = *service.sessions()[0];
  ASSERT_EQ(session.selectedReceiverID(), "service:R");
  session.setTransportKind(kNet);
  service.transportDidChange(session);
  EXPECT_EQ(session.localInterfaceIP(), "192.168.1.5");
  EXPECT_EQ(session.receiverIP(), "192.168.1.20");
  session.setTransportKind(kBridge);
  service.transportDidChange(session);
  EXPECT_EQ(session.localInterfaceIP(), "169.254.3.4");
  EXPECT_EQ(session.receiverIP(), "169.254.3.9");
}

}  // namespace
}  // namespace service_test
