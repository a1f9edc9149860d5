// The receiver's registration and sender browse against the avahi-daemon that scripts/services.sh starts
// (loopback only): its TXT record as another program sees it, updated in place, and a published sender
// reaching the roster.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "receiver/discovery/bonjour.h"
#include "receiver/discovery/txt_fields.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/platform/dnssd/unique_names.h"

namespace {

using namespace qv::dnssd;

// Runs the discovery results as the receiver's loop does, until `done` holds (at most 20 s).
template <typename Done>
bool serve_until(kx_discovery_context* disc, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (kx_bonjour_drain(disc) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class AdvertisingAvahi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QV_SERVICES_RUNNING"))
      GTEST_SKIP() << "needs the avahi-daemon that scripts/services.sh starts (QV_SERVICES_RUNNING is unset)";
    ASSERT_EQ(kx_bonjour_open(&disc), 0);
    observer = std::move(std::get<std::unique_ptr<Registry>>(makeAvahiRegistry(queue.executor())));
  }
  void TearDown() override { kx_bonjour_close(&disc); }

  kx_discovery_context disc;
  test::TaskQueue queue;
  std::unique_ptr<Registry> observer;
};

TEST_F(AdvertisingAvahi, TheReceiverAppearsWithItsRecordAndUpdatesItInPlace) {
  const std::string name = test::uniqueName("Quorvastine R");
  kx_receiver_txt_input in;
  in.name = name;
  in.preferred = in.lan = "10.20.30.40";
  in.panel = "1920 x 1080 px (Test)";
  ASSERT_EQ(kx_bonjour_register(&disc, name.c_str(), kx_txt_fields_receiver_entries(in)), 0);

  std::optional<Resolved> resolved;
  auto resolve = std::get<std::unique_ptr<Operation>>(
      observer->resolve({name, KX_RECEIVER_SERVICE_TYPE, "local"}, [&](const std::variant<Resolved, Error>& r) {
        if (const auto* ok = std::get_if<Resolved>(&r)) resolved = *ok;
      }));
  ASSERT_TRUE(queue.runUntil([&] { return resolved.has_value(); }));
  EXPECT_EQ(resolved->port, KX_RECEIVER_SERVICE_PORT);
  auto txt = decodeTxt(resolved->txt);
  ASSERT_TRUE(txt);
  EXPECT_EQ((*txt)["ip"], "10.20.30.40");
  EXPECT_EQ((*txt)["netIP"], "10.20.30.40");
  EXPECT_EQ(txt->count("connectReq"), 0u);

  in.connect_token = "1700000000-1";
  ASSERT_EQ(kx_bonjour_update_txt(&disc, name.c_str(), kx_txt_fields_receiver_entries(in)), 0);
  std::optional<std::string> token;
  auto watch = std::get<std::unique_ptr<Operation>>(observer->watchTxt(
      {name, KX_RECEIVER_SERVICE_TYPE, "local"}, {[&](const TxtData& data) {
                                                    const auto t = decodeTxt(data);
                                                    if (t && t->count("connectReq") != 0) token = t->at("connectReq");
                                                  },
                                                  [](const Error& e) { ADD_FAILURE() << e.message; }}));
  ASSERT_TRUE(queue.runUntil([&] { return token.has_value(); }, std::chrono::seconds(5)));
  EXPECT_EQ(*token, "1700000000-1");
}

TEST_F(AdvertisingAvahi, APublishedSenderReachesTheRoster) {
  const std::string name = test::uniqueName("Sender");
  const std::string id = "fe" + std::to_string(::getpid());
  TxtEntries entries{{"senderID", id}, {"name", name}, {"ip", "127.0.0.1"}, {"allowTrigger", "1"}};
  bool published = false;
  auto registration = std::get<std::unique_ptr<Registration>>(observer->registerService(
      {name, KX_SENDER_SERVICE_TYPE, 1, std::get<TxtData>(encodeTxt(entries))},
      {[&](const std::string&) { published = true; }, [](const Error& e) { ADD_FAILURE() << e.message; }}));
  ASSERT_TRUE(queue.runUntil([&] { return published; }));

  ASSERT_EQ(kx_bonjour_browse(&disc, nullptr), 0);
  auto listed = [&] {
    for (int i = 0; i < disc.roster.count; ++i) {
      if (id == disc.roster.entries[i].sender_id) return true;
    }
    return false;
  };
  ASSERT_TRUE(serve_until(&disc, listed));

  registration.reset();
  ASSERT_TRUE(serve_until(&disc, [&] { return !listed(); }));
}

}  // namespace
