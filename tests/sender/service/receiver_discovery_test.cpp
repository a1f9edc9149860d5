// Receiver discovery and the presence record against the in-memory registry.
#include "sender/service/receiver_discovery.h"

#include <gtest/gtest.h>

#include "platform/dnssd/dnssd_memory.h"
#include "sender/service/sender_presence_advertiser.h"
#include "tests/platform/dnssd/task_queue.h"

namespace {

using qv::dnssd::MemoryRegistry;
constexpr const char* kCurrent = "_quorvastine._tcp";
constexpr const char* kLegacy = "_mirelkant._tcp";

qv::dnssd::TxtData txt(const qv::dnssd::TxtEntries& entries) {
  return std::get<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(entries));
}

class ReceiverDiscoveryTest : public ::testing::Test {
 protected:
  void announce(const std::string& name, const qv::dnssd::TxtEntries& entries, const char* type = kCurrent,
                std::vector<std::string> addresses = {"192.168.1.20"}) {
    MemoryRegistry::Host host{"imac.local", std::move(addresses), {1}};
    ASSERT_EQ(registry.announce({{name, type}, host, 54321, txt(entries)}).index(), 0u);
    queue.drain();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& r : discovery.receivers()) out.push_back(r.receiverName + "@" + r.preferredIP);
    return out;
  }

  qv::dnssd::test::TaskQueue queue;
  MemoryRegistry registry{queue.executor()};
  KXReceiverDiscovery discovery{&registry};
};

TEST_F(ReceiverDiscoveryTest, ListsResolvesFollowsTheRecordAndForgets) {
  int changes = 0;
  QObject::connect(&discovery, &KXReceiverDiscovery::receiversChanged, [&] { ++changes; });
  announce("R", {{"name", "Studio"}, {"ip", "10.0.0.5"}});
  ASSERT_EQ(names(), std::vector<std::string>{"Studio@10.0.0.5"});
  EXPECT_EQ(discovery.receivers().front().resolvedIPv4Addresses, std::vector<std::string>{"192.168.1.20"});
  EXPECT_EQ(discovery.receivers().front().hostName, "imac.local");
  EXPECT_EQ(changes, 1);

  announce("R", {{"name", "Studio"}, {"ip", "10.0.0.5"}, {"connectReq", "t1"}});
  EXPECT_EQ(discovery.receivers().front().connectRequestToken, "t1");
  announce("R", {{"name", "Studio"}, {"ip", "10.0.0.5"}, {"connectReq", "t1"}});
  EXPECT_EQ(changes, 2) << "an unchanged record is no news";

  announce("N", {{"name", "Nameless"}}, kCurrent, {});
  EXPECT_EQ(names().size(), 1u) << "a receiver without any address is not listed";

  registry.withdraw({"R", kCurrent});
  queue.drain();
  EXPECT_TRUE(discovery.receivers().empty());
}

TEST_F(ReceiverDiscoveryTest, OneReceiverUnderTwoTypesAndTheLegacyRemoval) {
  const std::string id = "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6";
  announce("Old", {{"name", "Studio"}, {"receiverID", id}, {"ip", "10.0.0.1"}}, kLegacy);
  announce("New", {{"name", "Studio"}, {"receiverID", id}, {"ip", "10.0.0.2"}}, kCurrent);
  ASSERT_EQ(names(), std::vector<std::string>{"Studio@10.0.0.2"}) << "one entry, the last record parsed";

  // The same name under both types: the legacy service's removal leaves the current one.
  announce("Same", {{"name", "Same"}, {"ip", "10.0.0.3"}}, kLegacy);
  announce("Same", {{"name", "Same"}, {"ip", "10.0.0.4"}}, kCurrent);
  registry.withdraw({"Same", kLegacy});
  queue.drain();
  EXPECT_EQ(names(), (std::vector<std::string>{"Same@10.0.0.4", "Studio@10.0.0.2"}));
}

TEST_F(ReceiverDiscoveryTest, SortedByNameThenAddress) {
  announce("a", {{"name", "beta"}, {"ip", "10.0.0.1"}});
  announce("b", {{"name", "Alpha"}, {"ip", "10.0.0.1"}});
  announce("c", {{"name", "alpha"}, {"ip", "10.0.0.0"}});
  announce("d", {{"name", "Gamma"}, {"ip", "192.168.0.2"}});
  announce("e", {{"name", "Gamma"}, {"ip", "10.0.0.9"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha@10.0.0.1", "alpha@10.0.0.0", "beta@10.0.0.1", "Gamma@10.0.0.9",
                                               "Gamma@192.168.0.2"}));
}

TEST_F(ReceiverDiscoveryTest, StopEmptiesAndStartRefills) {
  announce("R", {{"ip", "10.0.0.5"}});
  discovery.stop();
  EXPECT_TRUE(discovery.receivers().empty());
  discovery.start();
  queue.drain();
  EXPECT_EQ(names(), std::vector<std::string>{"R@10.0.0.5"});
}

TEST_F(ReceiverDiscoveryTest, AtMost256ServicesAreTracked) {
  for (int i = 0; i < 300; ++i) {
    MemoryRegistry::Host host{"imac.local", {"10.0.0.1"}, {1}};
    registry.announce({{"R" + std::to_string(i), i % 2 ? kCurrent : kLegacy}, host, 54321, txt({})});
  }
  queue.drain();
  EXPECT_EQ(discovery.receivers().size(), KXReceiverDiscovery::kMaxServices);
}

class PresenceTest : public ::testing::Test {
 protected:
  std::optional<MemoryRegistry::Announcement> published() {
    queue.drain();
    return registry.find({"Quorvastine Sender Mac", KXSenderPresenceAdvertiser::kServiceType});
  }
  std::map<std::string, std::string> record() { return *qv::dnssd::decodeTxt(published()->txt); }

  qv::dnssd::test::TaskQueue queue;
  MemoryRegistry registry{queue.executor()};
  KXSenderPresenceAdvertiser presence{&registry};
};

TEST_F(PresenceTest, PublishesRewritesInPlaceAndWithdraws) {
  presence.update(true, "0123456789abcdef", "  ", "", false);
  ASSERT_TRUE(published());
  EXPECT_EQ(published()->port, 54322);
  EXPECT_EQ(record(), (std::map<std::string, std::string>{
                          {"senderID", "0123456789abcdef"}, {"name", "Mac"}, {"busy", "0"}, {"allowTrigger", "1"}}))
      << "a blank name is Mac, and an empty address leaves ip out";

  presence.update(true, "0123456789abcdef", "Mac", "", false);
  EXPECT_EQ(registry.registrationsMade(), 1);
  EXPECT_EQ(registry.txtUpdatesMade(), 0);

  presence.update(true, "0123456789abcdef", "Mac", "169.254.3.4", true);
  EXPECT_EQ(registry.registrationsMade(), 1);
  EXPECT_EQ(registry.txtUpdatesMade(), 1);
  EXPECT_EQ(record()["busy"], "1");
  EXPECT_EQ(record()["ip"], "169.254.3.4");

  presence.update(true, "0123456789abcdef", "Desk", "169.254.3.4", true);
  EXPECT_FALSE(published());
  EXPECT_TRUE(registry.find({"Quorvastine Sender Desk", KXSenderPresenceAdvertiser::kServiceType}));
  EXPECT_EQ(registry.registrationsMade(), 2);

  presence.update(false, "0123456789abcdef", "Desk", "", false);
  queue.drain();
  EXPECT_FALSE(registry.find({"Quorvastine Sender Desk", KXSenderPresenceAdvertiser::kServiceType}));
  presence.update(true, "", "Desk", "", false);
  queue.drain();
  EXPECT_EQ(registry.registrationsMade(), 2) << "no sender ID, no record";
  presence.update(true, "0123456789abcdef", "Desk", "", false);
  EXPECT_EQ(registry.registrationsMade(), 3);
}

}  // namespace
