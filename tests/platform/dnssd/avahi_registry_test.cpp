// The avahi backend with what only a real daemon shows: services published by other programs.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/dnssd/dnssd.h"
#include "tests/platform/dnssd/child_process.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/platform/dnssd/unique_names.h"

namespace qv::dnssd {
namespace {

using test::Child;

TEST(AvahiRegistry, AServicePublishedByAnotherProgramIsListedResolvedAndRemoved) {
  if (!std::getenv("QV_SERVICES_RUNNING")) {
    GTEST_SKIP() << "needs the avahi-daemon that scripts/services.sh starts (QV_SERVICES_RUNNING is unset)";
  }
  test::TaskQueue queue;
  auto registry = std::move(std::get<std::unique_ptr<Registry>>(makeAvahiRegistry(queue.executor())));
  const std::string type = test::uniqueType();
  const std::string name = test::uniqueName("R");
  std::vector<std::string> added, removed;
  std::optional<std::variant<Resolved, Error>> resolved;
  auto browse = std::get<std::unique_ptr<Operation>>(registry->browse(
      type, {[&](const ServiceRef& s) { added.push_back(s.name); },
             [&](const ServiceRef& s) { removed.push_back(s.name); },
             [](const Error& e) { ADD_FAILURE() << e.message; }}));

  Child publisher({"avahi-publish", "-s", name, type, "54321", "ip=127.0.0.1", "name=R \xC3\xA9", "version=1.1.5"});
  ASSERT_TRUE(publisher.running()) << "avahi-publish did not start";
  ASSERT_TRUE(queue.runUntil([&] { return !added.empty(); }));
  EXPECT_EQ(added, std::vector<std::string>{name});

  auto resolve = std::get<std::unique_ptr<Operation>>(
      registry->resolve({name, type}, [&](const std::variant<Resolved, Error>& r) { resolved = r; }));
  ASSERT_TRUE(queue.runUntil([&] { return resolved.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<Resolved>(*resolved)) << std::get<Error>(*resolved).message;
  EXPECT_EQ(std::get<Resolved>(*resolved).addresses, std::vector<std::string>{"127.0.0.1"});
  const auto entries = decodeTxt(std::get<Resolved>(*resolved).txt);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, (std::map<std::string, std::string>{
                          {"ip", "127.0.0.1"}, {"name", "R \xC3\xA9"}, {"version", "1.1.5"}}));

  publisher.stop();
  ASSERT_TRUE(queue.runUntil([&] { return !removed.empty(); }));
  EXPECT_EQ(removed, std::vector<std::string>{name});
}

}  // namespace
}  // namespace qv::dnssd
