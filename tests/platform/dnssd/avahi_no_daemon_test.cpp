// The avahi backend on a system bus where no avahi-daemon runs: nothing fails, nothing is found, resolves time out.
// A test binary of its own: the system bus address is read when the process first connects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dnssd/dnssd.h"
#include "tests/platform/dnssd/child_process.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/platform/dnssd/unique_names.h"

namespace qv::dnssd {
namespace {

TEST(AvahiRegistryWithoutDaemon, NothingFailsListsStayEmptyAndResolvesTimeOut) {
  const auto folder = std::filesystem::temp_directory_path() / ("qv-dnssd-" + test::uniqueSuffix());
  std::filesystem::create_directories(folder);
  test::Child bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                   "--address=unix:path=" + (folder / "bus").string()},
                  true);
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  const std::string address = bus.readLine();  // printed once the bus listens
  ASSERT_FALSE(address.empty());
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

  test::TaskQueue queue;
  {
    auto created = makeAvahiRegistry(queue.executor());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Registry>>(created)) << std::get<Error>(created).message;
    auto& registry = *std::get<std::unique_ptr<Registry>>(created);

    int events = 0;
    const std::string type = test::uniqueType();
    auto browse = registry.browse(type, {[&](const ServiceRef&) { ++events; }, [&](const ServiceRef&) { ++events; },
                                         [&](const Error&) { ++events; }});
    auto registration = registry.registerService(
        {test::uniqueName("S"), type, 1, {}}, {[&](const std::string&) { ++events; }, [&](const Error&) { ++events; }});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Operation>>(browse));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Registration>>(registration));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(std::get<std::unique_ptr<Registration>>(registration)->updateTxt(
        std::get<TxtData>(encodeTxt({{"busy", "1"}})))));

    std::optional<std::variant<Resolved, Error>> resolved;
    const auto start = std::chrono::steady_clock::now();
    auto resolve = registry.resolve({"Nobody", type}, [&](const std::variant<Resolved, Error>& r) { resolved = r; });
    ASSERT_TRUE(queue.runUntil([&] { return resolved.has_value(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, kResolveTimeout - std::chrono::milliseconds(100));
    ASSERT_TRUE(std::holds_alternative<Error>(*resolved));
    EXPECT_EQ(std::get<Error>(*resolved).kind, Error::Kind::timeout);
    queue.drain();
    EXPECT_EQ(events, 0);
  }
  bus.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv::dnssd
