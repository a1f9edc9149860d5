// The service's discovery and presence on the avahi-daemon that scripts/services.sh starts (loopback only).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/dnssd/child_process.h"
#include "tests/platform/dnssd/unique_names.h"
#include "tests/sender/service/discovery_fixture.h"

namespace service_test {
namespace {

using qv::dnssd::test::Child;

class AvahiDiscoveryTest : public DiscoveryFixture {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING")) {
      GTEST_SKIP() << "needs the avahi-daemon that scripts/services.sh starts (QV_SERVICES_RUNNING is unset)";
    }
    avahi_ = std::move(std::get<std::unique_ptr<qv::dnssd::Registry>>(qv::dnssd::makeAvahiRegistry(queue_.executor())));
    links_ = {link("lo-test", "127.0.0.1")};
  }
  ~AvahiDiscoveryTest() override { service_.reset(); }

  KXDisplaySenderService& startOnAvahi() {
    KXServiceEnvironment environment = serviceEnvironment();
    environment.detectLocalInterfaces = [this] { return links_; };
    environment.serviceDiscovery = avahi_.get();
    service_ = std::make_unique<KXDisplaySenderService>(std::move(environment));
    return *service_;
  }

  const KXDiscoveredReceiver* listed(const std::string& name) const {
    for (const auto& r : service_->discoveredReceivers())
      if (r.serviceName == name) return &r;
    return nullptr;
  }

  bool waitFor(const std::function<bool()>& done) { return queue_.runUntil(done); }

  std::unique_ptr<qv::dnssd::Registry> avahi_;
};

TEST_F(AvahiDiscoveryTest, AReceiverPublishedByAnotherProgramIsListedWithItsRecordAndLeaves) {
  startOnAvahi();
  const std::string name = qv::dnssd::test::uniqueName("R");
  Child publisher({"avahi-publish", "-s", name, "_quorvastine._tcp", "54321", "ip=127.0.0.1", "name=Studio",
                   "version=1.1.5", "panelWidth=5120", "panelHeight=2880"});
  ASSERT_TRUE(publisher.running());
  ASSERT_TRUE(waitFor([&] { return listed(name) != nullptr; }));
  EXPECT_EQ(listed(name)->receiverName, "Studio");
  EXPECT_EQ(listed(name)->preferredIP, "127.0.0.1");
  EXPECT_EQ(listed(name)->version, "1.1.5");
  EXPECT_EQ(listed(name)->panelWidth, 5120);
  publisher.stop();
  EXPECT_TRUE(waitFor([&] { return listed(name) == nullptr; }));
}

TEST_F(AvahiDiscoveryTest, ARecordUpdateIsFollowedAndANamedRequestDialsWithTheLocalPIN) {
  KXDisplaySenderService& service = startOnAvahi();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setReceiverIP("10.9.9.9");  // typed by hand: only the named request binds it
  const std::string name = qv::dnssd::test::uniqueName("R");
  const auto record = [](const qv::dnssd::TxtEntries& entries) {
    return std::get<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(entries));
  };
  auto registration = std::get<std::unique_ptr<qv::dnssd::Registration>>(avahi_->registerService(
      {name, "_quorvastine._tcp", 54321, record({{"ip", "127.0.0.1"}, {"version", "1"}})},
      {[](const std::string&) {}, [](const qv::dnssd::Error& e) { ADD_FAILURE() << e.message; }}));
  ASSERT_TRUE(waitFor([&] { return listed(name) != nullptr; }));

  ASSERT_EQ(registration->updateTxt(record({{"ip", "127.0.0.1"}, {"version", "2"}})).index(), 0u);
  ASSERT_TRUE(waitFor([&] { return listed(name) && listed(name)->version == "2"; }));

  ASSERT_EQ(registration
                ->updateTxt(record({{"ip", "127.0.0.1"}, {"connectReq", "t1"},
                                    {"connectTarget", service.senderPresenceID()}, {"connectPair", "1"}}))
                .index(),
            0u);
  ASSERT_TRUE(waitFor([&] { return session.selectedReceiverID() == "service:" + name; }));
  EXPECT_EQ(session.pairingPIN(), pin_);
  EXPECT_EQ(session.receiverIP(), "127.0.0.1");
  EXPECT_TRUE(session.holdsConnection() || session.isDialing() || session.isConnected());

  registration.reset();
  EXPECT_TRUE(waitFor([&] { return listed(name) == nullptr; }));
}

TEST_F(AvahiDiscoveryTest, ThePresenceRecordIsSeenByAvahiBrowse) {
  KXDisplaySenderService& service = startOnAvahi();
  const std::string id = service.senderPresenceID();
  ASSERT_FALSE(id.empty());
  // Wait until the daemon answers for the record, then ask the command-line browser.
  // A record of an earlier test may still be cached under the same name: watch the records, newest last.
  std::vector<std::unique_ptr<qv::dnssd::Operation>> watches;
  bool announced = false;
  auto browsing = std::get<std::unique_ptr<qv::dnssd::Operation>>(avahi_->browse(
      KXSenderPresenceAdvertiser::kServiceType,
      {[&](const qv::dnssd::ServiceRef& found) {
         watches.push_back(std::get<std::unique_ptr<qv::dnssd::Operation>>(avahi_->watchTxt(
             found, {[&](const qv::dnssd::TxtData& txt) {
                       const auto keys = qv::dnssd::decodeTxt(txt);
                       if (keys && keys->contains("senderID") && keys->at("senderID") == id) announced = true;
                     },
                     [](const qv::dnssd::Error&) {}})));
       },
       [](const qv::dnssd::ServiceRef&) {}, [](const qv::dnssd::Error& e) { ADD_FAILURE() << e.message; }}));
  ASSERT_TRUE(waitFor([&] { return announced; }));
  Child browse({"avahi-browse", "-rpt", KXSenderPresenceAdvertiser::kServiceType}, true);
  bool seen = false;
  for (std::string line = browse.readLine(); !line.empty() && !seen; line = browse.readLine())
    seen = line.starts_with("=") && line.find("\"senderID=" + id + "\"") != std::string::npos;
  browse.stop();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace service_test
