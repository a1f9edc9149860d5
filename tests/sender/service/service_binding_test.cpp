// Receivers bound to sessions as discovery lists them, receivers' connect requests and the presence record.
#include <gtest/gtest.h>

#include "tests/sender/link/support/loopback_receiver.h"
#include "tests/sender/service/discovery_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;
constexpr auto kNet = KXTransportKind::networkLink;
constexpr auto kBridge = KXTransportKind::thunderboltBridge;
constexpr const char* kID = "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6";

class ServiceBindingTest : public DiscoveryFixture {};

TEST_F(ServiceBindingTest, PathChoice) {
  struct Case {
    const char* what;
    std::vector<KXLocalLinkInterface> links;
    qv::dnssd::TxtEntries record;
    KXTransportKind kind;
    std::string local, remote;
  };
  const Case cases[] = {
      {"bridge pair wins over the LAN", {link("en0", "192.168.1.5"), link("bridge0", "169.254.3.4", kBridge)},
       {{"ip", "192.168.1.20"}, {"tbIP", "169.254.3.9"}, {"netIP", "192.168.1.20"}}, kBridge, "169.254.3.4",
       "169.254.3.9"},
      {"direct cable", {link("en0", "192.168.1.5"), link("en5", "169.254.10.2")},
       {{"ip", "192.168.1.20"}, {"usbIP", "169.254.20.1"}}, kNet, "169.254.10.2", "169.254.20.1"},
      {"LAN on the same /24", {link("en0", "10.0.0.5"), link("en1", "192.168.1.5")}, {{"netIP", "192.168.1.20"}},
       kNet, "192.168.1.5", "192.168.1.20"},
      {"link-local only, no cable link: the session's own kind", {link("en0", "192.168.1.5")},
       {{"ip", "169.254.20.1"}}, kNet, "192.168.1.5", "169.254.20.1"},
  };
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& session = *service.sessions()[0];
  for (const Case& c : cases) {
    links_ = c.links;
    service.refreshLocalInterfaces(false);
    session.setTransportKind(kNet);
    session.setSelectedReceiverID("");
    session.setReceiverIP("");
    announce("R", c.record);
    EXPECT_EQ(session.selectedReceiverID(), "service:R") << c.what;
    EXPECT_EQ(session.transportKind(), c.kind) << c.what;
    EXPECT_EQ(session.localInterfaceIP(), c.local) << c.what;
    EXPECT_EQ(session.receiverIP(), c.remote) << c.what;
    withdraw("R");
  }
}

TEST_F(ServiceBindingTest, BindingTakesTheReceiversHintsCodecAndPanel) {
  links_ = {link("en0", "192.168.1.5")};
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setCodecPreference(KXDisplayCodecPreference::hevc);
  announce("R", {{"ip", "192.168.1.20"}, {"receiverID", kID}, {"supportsHEVCDecode", "1"}, {"panelWidth", "5120"},
                 {"panelHeight", "2880"}});
  EXPECT_EQ(session.selectedReceiverID(), std::string("receiver:") + kID);
  EXPECT_EQ(session.receiverSupportsHEVCDecodeHint(), true);
  EXPECT_EQ(session.receiverSupportsHEVCSoftwareDecodeHint(), std::nullopt);
  EXPECT_EQ(session.codecPreference(), KXDisplayCodecPreference::automatic) << "nothing stored: automatic";
  EXPECT_EQ(adopted_, (std::vector<std::pair<int, int>>{{5120, 2880}}));

  session.setCodecPreference(KXDisplayCodecPreference::hevc);
  announce("R", {{"ip", "192.168.1.21"}, {"receiverID", kID}});
  EXPECT_EQ(session.receiverIP(), "192.168.1.21") << "an idle session follows its receiver";
  EXPECT_EQ(session.codecPreference(), KXDisplayCodecPreference::hevc) << "re-binding keeps the codec";
}

TEST_F(ServiceBindingTest, ReconciliationBindsEachReceiverOnceAndLeavesHandTypedAddresses) {
  links_ = {link("en0", "192.168.1.5")};
  KXDisplaySenderService& service = start();
  service.addSession();
  service.addSession().setReceiverIP("10.1.1.1");
  service.sessions()[0]->setSelectedReceiverID("R|10.9.9.9");  // an older reference form
  announce("R", {{"ip", "192.168.1.20"}, {"receiverID", kID}});
  EXPECT_EQ(service.sessions()[0]->selectedReceiverID(), std::string("receiver:") + kID);
  EXPECT_EQ(service.sessions()[1]->selectedReceiverID(), "") << "the one receiver is claimed";
  EXPECT_EQ(service.sessions()[2]->selectedReceiverID(), "");
  EXPECT_EQ(service.sessions()[2]->receiverIP(), "10.1.1.1");

  announce("S", {{"ip", "192.168.1.30"}});
  EXPECT_EQ(service.sessions()[1]->selectedReceiverID(), "service:S");
  EXPECT_EQ(service.sessions()[2]->selectedReceiverID(), "") << "a hand-typed address is never auto-bound";

  const auto before = service.sessions()[0]->selectedReceiverID();
  withdraw("R");
  withdraw("S");
  EXPECT_EQ(service.sessions()[0]->selectedReceiverID(), before) << "an empty list unbinds nothing";
}

TEST_F(ServiceBindingTest, AnAbsentReceiverIsReplacedOnlyAfterTheSettle) {
  links_ = {link("en0", "192.168.1.5")};
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setSelectedReceiverID("service:Gone");
  announce("Other", {{"ip", "192.168.1.40"}});
  scheduler_.advance(2400ms);
  EXPECT_EQ(session.selectedReceiverID(), "service:Gone");
  scheduler_.advance(200ms);
  EXPECT_EQ(session.selectedReceiverID(), "service:Other");
}

class ConnectRequestTest : public DiscoveryFixture {
 protected:
  std::map<std::string, std::string> presenceRecord() {
    for (const auto& name : {"Quorvastine Sender test-sender"}) {
      if (auto found = registry_.find({name, "_quorvastine-sender._tcp"})) return *qv::dnssd::decodeTxt(found->txt);
    }
    return {};
  }

  session_test::LoopbackReceiver receiver_;
};

TEST_F(ConnectRequestTest, ANamedRequestWithPairingBindsAnIdleSessionAndDialsWithTheLocalPIN) {
  port_ = receiver_.port();
  links_ = {link("lo-test", "127.0.0.1")};  // filtered out by detection on a real machine; here the injected list
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& bound = *service.sessions()[0];
  bound.setSelectedReceiverID("service:Elsewhere");
  KXDisplaySenderSession& idle = service.addSession();
  idle.setReceiverIP("10.1.1.1");  // typed by hand: the reconciliation leaves it, a named request may bind it
  EXPECT_EQ(presenceRecord()["senderID"], service.senderPresenceID());
  EXPECT_EQ(presenceRecord()["busy"], "0");

  announce("R", {{"ip", "127.0.0.1"}, {"connectReq", "t1"}, {"connectTarget", service.senderPresenceID()},
                 {"connectPair", "1"}});
  EXPECT_EQ(idle.selectedReceiverID(), "service:R");
  EXPECT_EQ(idle.pairingPIN(), pin_);
  EXPECT_EQ(idle.localInterfaceIP(), "127.0.0.1");
  EXPECT_EQ(bound.selectedReceiverID(), "service:Elsewhere");
  EXPECT_TRUE(idle.holdsConnection() || idle.isDialing());
  EXPECT_TRUE(session_test::waitUntil([&] { return receiver_.acceptedConnections() == 1; }));
}

TEST_F(ConnectRequestTest, AConnectedSessionKeepsItsReceiverAndItsAddress) {
  port_ = receiver_.port();
  store_->trust(receiver_.staticPublic());
  receiver_.trustSender(store_->staticPrivateKey().publicKey());
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = start();
  KXDisplaySenderSession& connected = *service.sessions()[0];
  connected.setSelectedReceiverID("service:R");
  connected.setReceiverIP("127.0.0.1");
  connected.setLocalInterfaceIP("127.0.0.1");
  connected.connect(false);
  ASSERT_TRUE(session_test::waitUntil([&] { return receiver_.established() && receiver_.received().size() >= 4; }));
  KXDisplaySenderSession& unbound = service.addSession();
  unbound.setReceiverIP("");

  announce("R", {{"ip", "127.0.0.2"}, {"connectReq", "t1"}});
  EXPECT_EQ(connected.receiverIP(), "127.0.0.1") << "not followed while connected";
  EXPECT_EQ(unbound.selectedReceiverID(), "") << "a receiver held by a connected session is not handed on";
  EXPECT_EQ(presenceRecord()["busy"], "1");
  EXPECT_FALSE(unbound.holdsConnection()) << "the request is spent on the busy session";
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
}

TEST_F(ConnectRequestTest, DisabledRequestsConnectNothingAndWithdrawThePresence) {
  KXDisplaySenderService& service = start();
  ASSERT_FALSE(presenceRecord().empty());
  service.setAllowReceiverConnectTrigger(false);
  network();
  EXPECT_TRUE(presenceRecord().empty());
  announce("R", {{"ip", "127.0.0.1"}, {"connectReq", "t1"}, {"connectTarget", service.senderPresenceID()}});
  EXPECT_FALSE(service.sessions()[0]->holdsConnection());
  EXPECT_FALSE(service.sessions()[0]->isDialing());
}

TEST_F(ConnectRequestTest, TheBridgeAddressIsAdvertisedBeforeOthers) {
  links_ = {link("en0", "192.168.1.5"), link("en5", "169.254.10.2"), link("bridge0", "10.20.0.1", kBridge)};
  start();
  EXPECT_EQ(presenceRecord()["ip"], "10.20.0.1");
}

}  // namespace
}  // namespace service_test
