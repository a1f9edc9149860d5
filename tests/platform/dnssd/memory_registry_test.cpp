// The in-memory registry's own controls, and the rules it shares with the avahi backend where the daemon cannot be
// steered: interfaces, the bound on tracked services, unresolvable services.

#include <gtest/gtest.h>

#include "platform/dnssd/dnssd_memory.h"
#include "tests/platform/dnssd/task_queue.h"

namespace qv::dnssd {
namespace {

constexpr const char* kType = "_quorvastine._tcp";

TxtData txt(const TxtEntries& entries) { return std::get<TxtData>(encodeTxt(entries)); }

class MemoryRegistryTest : public ::testing::Test {
 protected:
  std::unique_ptr<Operation> browse() {
    return std::move(std::get<std::unique_ptr<Operation>>(registry.browse(
        kType, {[this](const ServiceRef& s) { added.push_back(s.name); },
                [this](const ServiceRef& s) { removed.push_back(s.name); }, [](const Error&) { FAIL(); }})));
  }

  MemoryRegistry::Announcement receiver(const std::string& name, std::vector<int> interfaces = {1}) {
    MemoryRegistry::Host host{"imac.local", {"192.168.1.20", "10.0.0.7", "192.168.1.20"}, std::move(interfaces)};
    return {{name, kType}, host, 54321, txt({{"name", name}})};
  }

  test::TaskQueue queue;
  MemoryRegistry registry{queue.executor()};
  std::vector<std::string> added, removed;
};

TEST_F(MemoryRegistryTest, AServiceOnSeveralInterfacesIsReportedOnceUntilItLeavesTheLast) {
  auto browsing = browse();
  ASSERT_TRUE(std::holds_alternative<std::monostate>(registry.announce(receiver("R", {1, 2}))));
  queue.drain();
  EXPECT_EQ(added, std::vector<std::string>{"R"});

  registry.withdraw({"R", kType}, 1);
  queue.drain();
  EXPECT_TRUE(removed.empty());
  registry.withdraw({"R", kType}, 2);
  queue.drain();
  EXPECT_EQ(removed, std::vector<std::string>{"R"});
  EXPECT_FALSE(registry.find({"R", kType}));
}

TEST_F(MemoryRegistryTest, ABrowseTracksAtMost256ServicesAndTakesNewOnesWhenOneLeaves) {
  auto browsing = browse();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(registry.announce(receiver("R" + std::to_string(i))).index() == 0);
  queue.drain();
  EXPECT_EQ(added.size(), kMaxTrackedServices);

  registry.withdraw({"R299", kType});  // was ignored: no news
  registry.withdraw({"R0", kType});
  registry.announce(receiver("late"));
  queue.drain();
  EXPECT_EQ(removed, std::vector<std::string>{"R0"});
  EXPECT_EQ(added.back(), "late");
}

TEST_F(MemoryRegistryTest, ResolveGivesTheHostsAddressesSortedOnceAndUnresolvableServicesTimeOut) {
  registry.announce(receiver("R"));
  auto hidden = receiver("Hidden");
  hidden.resolvable = false;
  registry.announce(hidden);

  std::vector<std::variant<Resolved, Error>> results;
  auto handler = [&](const std::variant<Resolved, Error>& r) { results.push_back(r); };
  auto one = registry.resolve({"R", kType}, handler);
  auto two = registry.resolve({"Hidden", kType}, handler);
  queue.drain();
  ASSERT_EQ(results.size(), 2u);
  const auto& resolved = std::get<Resolved>(results[0]);
  EXPECT_EQ(resolved.addresses, (std::vector<std::string>{"10.0.0.7", "192.168.1.20"}));
  EXPECT_EQ(resolved.hostName, "imac.local");
  EXPECT_EQ(std::get<Error>(results[1]).kind, Error::Kind::timeout);
}

TEST_F(MemoryRegistryTest, HandlersStopWithTheirHandleAndIdenticalRecordsAreNotNews) {
  auto browsing = browse();
  std::vector<TxtData> seen;
  auto watch = std::get<std::unique_ptr<Operation>>(
      registry.watchTxt({"Mine", kType}, {[&](const TxtData& t) { seen.push_back(t); }, [](const Error&) {}}));
  auto registration = std::move(std::get<std::unique_ptr<Registration>>(
      registry.registerService({"Mine", kType, 54322, txt({{"busy", "0"}})}, {[](const std::string&) {}, [](const Error&) { FAIL(); }})));
  browsing.reset();
  registration->updateTxt(txt({{"busy", "0"}}));
  registration->updateTxt(txt({{"busy", "1"}}));
  queue.drain();

  EXPECT_TRUE(added.empty());
  EXPECT_EQ(seen, (std::vector<TxtData>{txt({{"busy", "0"}}), txt({{"busy", "1"}})}));
  EXPECT_EQ(registry.registrationsMade(), 1);
  EXPECT_EQ(registry.txtUpdatesMade(), 2);
  EXPECT_EQ(registry.find({"Mine", kType})->txt, txt({{"busy", "1"}}));
  EXPECT_TRUE(std::holds_alternative<Error>(registry.announce({{"Mine", kType}, {}, 1, {}})));
}

}  // namespace
}  // namespace qv::dnssd
