// What every registry backend must do alike: the in-memory one always, the avahi one against the daemon the
// test services start.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/dnssd/dnssd.h"
#include "platform/dnssd/dnssd_memory.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/platform/dnssd/unique_names.h"

namespace qv::dnssd {
namespace {

using test::TaskQueue;
using test::uniqueName;
using test::uniqueType;

TxtData txt(const TxtEntries& entries) { return std::get<TxtData>(encodeTxt(entries)); }

struct Events {
  std::vector<std::string> established;
  std::vector<Error> failures;
  std::vector<ServiceRef> added;
  std::vector<ServiceRef> removed;
  std::vector<TxtData> txts;
  std::optional<std::variant<Resolved, Error>> resolved;

  RegistrationHandlers registration() {
    return {[this](const std::string& name) { established.push_back(name); },
            [this](const Error& error) { failures.push_back(error); }};
  }
  BrowseHandlers browse() {
    return {[this](const ServiceRef& service) { added.push_back(service); },
            [this](const ServiceRef& service) { removed.push_back(service); },
            [this](const Error& error) { failures.push_back(error); }};
  }
  ResolveHandler resolve() {
    return [this](const std::variant<Resolved, Error>& result) { resolved = result; };
  }
  TxtWatchHandlers watch() {
    return {[this](const TxtData& data) { txts.push_back(data); },
            [this](const Error& error) { failures.push_back(error); }};
  }
};

bool contains(const std::vector<ServiceRef>& services, const std::string& name) {
  for (const auto& service : services) {
    if (service.name == name) return true;
  }
  return false;
}

template <typename Handle>
std::unique_ptr<Handle> made(Created<Handle> created) {
  if (auto* error = std::get_if<Error>(&created)) ADD_FAILURE() << "not created: " << error->message;
  return std::holds_alternative<std::unique_ptr<Handle>>(created)
             ? std::move(std::get<std::unique_ptr<Handle>>(created))
             : nullptr;
}

class RegistryContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "memory") {
      registry = std::make_unique<MemoryRegistry>(queue.executor());
      return;
    }
    if (!std::getenv("QV_SERVICES_RUNNING")) {
      GTEST_SKIP() << "needs the avahi-daemon that scripts/services.sh starts (QV_SERVICES_RUNNING is unset)";
    }
    registry = made(makeAvahiRegistry(queue.executor()));
    ASSERT_TRUE(registry);
  }

  TaskQueue queue;
  std::unique_ptr<Registry> registry;
};

TEST_P(RegistryContract, RegisteredServiceIsBrowsedResolvedWatchedAndWithdrawn) {
  const std::string type = uniqueType();
  const std::string name = uniqueName("Receiver");
  const TxtData first = txt({{"name", "Receiver"}, {"ip", "127.0.0.1"}, {"version", "1.1.5"}, {"flag", ""}});
  Events events;

  auto registration = made(registry->registerService({name, type, 54321, first}, events.registration()));
  ASSERT_TRUE(registration);
  auto browse = made(registry->browse(type + ".", events.browse()));
  ASSERT_TRUE(queue.runUntil([&] { return !events.established.empty() && contains(events.added, name); }));
  EXPECT_EQ(events.established, std::vector<std::string>{name});
  EXPECT_EQ(events.added.front(), (ServiceRef{name, type, "local"}));

  auto resolve = made(registry->resolve({name, type, "local."}, events.resolve()));
  ASSERT_TRUE(queue.runUntil([&] { return events.resolved.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<Resolved>(*events.resolved))
      << std::get<Error>(*events.resolved).message;
  const auto& resolved = std::get<Resolved>(*events.resolved);
  EXPECT_EQ(resolved.service, (ServiceRef{name, type, "local"}));
  EXPECT_EQ(resolved.port, 54321);
  EXPECT_EQ(resolved.txt, first);  // byte for byte: entry order kept
  EXPECT_FALSE(resolved.hostName.empty());
  ASSERT_FALSE(resolved.addresses.empty());

  auto watch = made(registry->watchTxt({name, type}, events.watch()));
  ASSERT_TRUE(queue.runUntil([&] { return !events.txts.empty(); }));
  EXPECT_EQ(events.txts.back(), first);

  const TxtData second = txt({{"name", "Receiver"}, {"connectReq", "1700000000-1"}});
  ASSERT_TRUE(std::holds_alternative<std::monostate>(registration->updateTxt(second)));
  ASSERT_TRUE(queue.runUntil([&] { return events.txts.back() == second; }));
  EXPECT_EQ(registration->name(), name);

  registration.reset();
  ASSERT_TRUE(queue.runUntil([&] { return contains(events.removed, name); }));
  EXPECT_TRUE(events.failures.empty());
}

TEST_P(RegistryContract, TakenNameIsSettledByTheAlternativeName) {
  const std::string type = uniqueType();
  const std::string name = uniqueName("Sender");
  Events first, second;

  auto one = made(registry->registerService({name, type, 54322, txt({{"busy", "0"}})}, first.registration()));
  ASSERT_TRUE(queue.runUntil([&] { return !first.established.empty(); }));
  auto two = made(registry->registerService({name, type, 54322, txt({{"busy", "1"}})}, second.registration()));
  ASSERT_TRUE(queue.runUntil([&] { return !second.established.empty(); }));

  EXPECT_EQ(first.established, std::vector<std::string>{name});
  EXPECT_EQ(second.established, std::vector<std::string>{name + " #2"});
  EXPECT_EQ(two->name(), name + " #2");
  EXPECT_EQ(one->name(), name);
}

TEST_P(RegistryContract, ResolvingAMissingServiceTimesOut) {
  Events events;
  const auto start = std::chrono::steady_clock::now();
  auto resolve = made(registry->resolve({uniqueName("Nobody"), uniqueType()}, events.resolve()));
  ASSERT_TRUE(queue.runUntil([&] { return events.resolved.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<Error>(*events.resolved));
  EXPECT_EQ(std::get<Error>(*events.resolved).kind, Error::Kind::timeout);
  EXPECT_LE(std::chrono::steady_clock::now() - start, kResolveTimeout + std::chrono::seconds(10));
}

TEST_P(RegistryContract, NamesAndRecordsTheProtocolCannotCarryAreRefused) {
  Events events;
  const std::string type = uniqueType();
  const std::vector<Created<Operation>> operations = [&] {
    std::vector<Created<Operation>> list;
    list.push_back(registry->browse("quorvastine", events.browse()));
    list.push_back(registry->browse("_quorvastine._sctp", events.browse()));
    list.push_back(registry->browse("_" + std::string(64, 'n') + "._tcp", events.browse()));  // longer than a label
    list.push_back(registry->resolve({"", type}, events.resolve()));
    list.push_back(registry->resolve({std::string(64, 'n'), type}, events.resolve()));
    list.push_back(registry->watchTxt({"Name", type, "example.com"}, events.watch()));
    return list;
  }();
  for (std::size_t i = 0; i < operations.size(); ++i) {
    ASSERT_TRUE(std::holds_alternative<Error>(operations[i])) << "case " << i;
    EXPECT_EQ(std::get<Error>(operations[i]).kind, Error::Kind::invalidArgument) << "case " << i;
  }
  const TxtData cut = {5, 'a', '=', 'b'};  // a length running past the end
  auto registration = registry->registerService({uniqueName("Cut"), type, 1, cut}, events.registration());
  ASSERT_TRUE(std::holds_alternative<Error>(registration));
  EXPECT_EQ(std::get<Error>(registration).kind, Error::Kind::invalidArgument);
}

INSTANTIATE_TEST_SUITE_P(Backends, RegistryContract, ::testing::Values("memory", "avahi"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qv::dnssd
