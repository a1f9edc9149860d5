// The receiver on an in-process service-discovery network: its registration and TXT record, the sender
// roster, connect requests and pairing with the PIN typed on the receiver.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/dnssd/dnssd_memory.h"
#include "receiver/app/loop.h"
#include "receiver/discovery/bonjour.h"
#include "receiver/secure/sec_session.h"
#include "receiver/session/advertising.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/texts/i18n.h"
#include "receiver/ui/status.h"
#include "receiver_harness.h"

namespace {

using qv::dnssd::MemoryRegistry;
using qvtest::make_frame;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

const char* lookup(void*, const char* key) { return kx_i18n_get(key); }

std::string hex_prefix(const std::uint8_t* key) {
  char out[17];
  for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", key[i]);
  return out;
}

class Advertising : public ::testing::Test {
 protected:
  void SetUp() override {
    r.pass();  // the first refresh of the addresses is behind us; the virtual clock stands still
    ctx().ui.status = kx_status_create(lookup, nullptr);
    use_address("10.9.8.7");
  }

  kx_receiver_context& ctx() { return r.ctx(); }
  MemoryRegistry& net() { return *static_cast<MemoryRegistry*>(ctx().discovery.registry.get()); }

  void use_address(const char* lan) {
    kx_link_addresses a;
    std::snprintf(a.lan, sizeof a.lan, "%s", lan);
    std::snprintf(a.preferred, sizeof a.preferred, "%s", lan);
    ctx().addresses = a;
    kx_advertising_addresses_changed(&ctx());
    kx_bonjour_drain(&ctx().discovery);
  }

  std::optional<std::map<std::string, std::string>> own_txt() {
    const auto found = net().find({ctx().identity.instance_name, "_quorvastine._tcp", "local"});
    if (!found) return std::nullopt;
    return qv::dnssd::decodeTxt(found->txt);
  }

  void announce_sender(const std::string& service, const std::map<std::string, std::string>& txt) {
    qv::dnssd::TxtEntries entries(txt.begin(), txt.end());
    MemoryRegistry::Announcement a;
    a.service = {service, "_quorvastine-sender._tcp", "local"};
    a.host.hostName = service + ".local";
    a.port = 1;
    a.txt = std::get<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(entries));
    ASSERT_TRUE(std::holds_alternative<std::monostate>(net().announce(a)));
    // The browse reports it, then the resolve answers.
    kx_bonjour_drain(&ctx().discovery);
    kx_bonjour_drain(&ctx().discovery);
  }

  void type_pin(const char* pin) {
    kx_status_clear_entered_pin(ctx().ui.status);
    kx_status_append_pin_digits(ctx().ui.status, pin);
  }

  void press_connect() { kx_loop_apply_actions(&ctx(), KX_ACTION_CONNECT); }

  ReceiverHarness r;
};

TEST_F(Advertising, RegistrationFollowsTheAddress) {
  auto txt = own_txt();
  ASSERT_TRUE(txt);
  EXPECT_EQ((*txt)["ip"], "10.9.8.7");
  EXPECT_EQ((*txt)["netIP"], "10.9.8.7");
  EXPECT_EQ((*txt)["name"], ctx().identity.instance_name);
  EXPECT_EQ((*txt)["receiverID"], ctx().identity.receiver_id);
  EXPECT_EQ(txt->count("connectReq"), 0u);
  // The receiver listens on a test port; the service still names the standard one.
  EXPECT_EQ(net().find({ctx().identity.instance_name, "_quorvastine._tcp", "local"})->port, 54321);

  use_address("");
  EXPECT_FALSE(own_txt());
  use_address("169.254.10.20");
  ASSERT_TRUE(own_txt());
  EXPECT_EQ((*own_txt())["ip"], "169.254.10.20");
}

TEST_F(Advertising, RosterListsSendersThatTakeRequestsPairedFirst) {
  SenderPeer trusted;
  ASSERT_EQ(kx_sec_store_trust_peer(&ctx().sec.store, trusted.public_key()), 0);
  const std::string trusted_id = hex_prefix(trusted.public_key());
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}, {"name", "Alpha"}, {"ip", "10.0.0.2"}});
  announce_sender("Closed Mac", {{"senderID", "cc00cc00cc00cc00"}, {"allowTrigger", "0"}});
  announce_sender("Zed's Mac", {{"senderID", trusted_id}, {"name", "Zed"}, {"busy", "1"}});

  const kx_sender_roster& roster = ctx().discovery.roster;
  ASSERT_EQ(roster.count, 2);
  EXPECT_STREQ(roster.entries[0].name, "Zed");
  EXPECT_EQ(roster.entries[0].paired, 1);
  EXPECT_EQ(roster.entries[0].busy, 1);
  EXPECT_STREQ(roster.entries[1].name, "Alpha");
  EXPECT_STREQ(roster.entries[1].address, "10.0.0.2");
  // The first sender found became the target.
  EXPECT_STREQ(roster.target, "aa00aa00aa00aa00");

  net().withdraw({"Alpha's Mac", "_quorvastine-sender._tcp", "local"});
  kx_bonjour_drain(&ctx().discovery);
  ASSERT_EQ(roster.count, 1);
  EXPECT_STREQ(roster.target, trusted_id.c_str());
}

TEST_F(Advertising, ConnectRequestKeepsItsTokenForThreeSecondsAndLapsesAfterFifteen) {
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}, {"name", "Alpha"}});
  press_connect();
  auto txt = own_txt();
  ASSERT_TRUE(txt);
  const std::string token = (*txt)["connectReq"];
  EXPECT_FALSE(token.empty());
  EXPECT_EQ((*txt)["connectTarget"], "aa00aa00aa00aa00");
  EXPECT_EQ(txt->count("connectPair"), 0u);
  EXPECT_NE(std::string(ctx().texts.status_text).find("Alpha"), std::string::npos);

  r.now() += 2999;
  press_connect();
  EXPECT_EQ((*own_txt())["connectReq"], token);
  r.now() += 1;
  press_connect();
  EXPECT_NE((*own_txt())["connectReq"], token);

  r.now() += 14999;
  kx_advertising_serve(&ctx(), r.now());
  EXPECT_EQ(own_txt()->count("connectReq"), 1u);
  r.now() += 1;
  kx_advertising_serve(&ctx(), r.now());
  EXPECT_EQ(own_txt()->count("connectReq"), 0u);
  EXPECT_STREQ(ctx().texts.status_text, kx_i18n_get("receiver.status.waiting_for_sender"));
}

TEST_F(Advertising, AFiveDigitPinAsksWithoutPairing) {
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}});
  const std::string own_pin = ctx().sec.session.pin;
  type_pin("12345");
  press_connect();
  EXPECT_EQ(own_txt()->count("connectPair"), 0u);
  EXPECT_EQ(std::string(ctx().sec.session.pin), own_pin);
}

TEST_F(Advertising, TypedPinPairsAndTheOwnPinReturnsAfterAFailure) {
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}});
  const std::string own_pin = ctx().sec.session.pin;
  const char* typed = own_pin == "482913" ? "482914" : "482913";

  // A wrong confirmation: the request is dropped and the own PIN comes back.
  type_pin(typed);
  press_connect();
  EXPECT_EQ((*own_txt())["connectPair"], "1");
  EXPECT_STREQ(ctx().sec.session.pin, typed);
  SenderPeer wrong;
  const auto hello = r.connect();
  r.send(make_frame(0x02, wrong.reply(hello, "000000")));
  const auto challenge = r.next_frame();
  ASSERT_TRUE(challenge && challenge->type == 0x03);
  qvtest::Bytes confirm(34, 0);
  confirm[0] = 1;
  confirm[1] = 2;
  r.send(make_frame(0x06, confirm));
  ASSERT_TRUE(r.closed_by_receiver());
  EXPECT_EQ(std::string(ctx().sec.session.pin), own_pin);
  EXPECT_EQ(own_txt()->count("connectReq"), 0u);

  // The right one: paired with the typed PIN; a fresh PIN replaces it and the PIN pad empties.
  r.now() += 3000;
  type_pin(typed);
  press_connect();
  SenderPeer sender;
  ASSERT_TRUE(r.handshake(sender, true));  // answers with the session's PIN, now the typed one
  EXPECT_FALSE(ctx().discovery.pin_override);
  EXPECT_STRNE(ctx().sec.session.pin, typed);
  char pad[KX_PIN_DIGITS + 1];
  kx_status_get_entered_pin(ctx().ui.status, pad);
  EXPECT_STREQ(pad, "");
}

TEST_F(Advertising, ALockoutKeepsTheNewPin) {
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}});
  const std::string own_pin = ctx().sec.session.pin;
  type_pin(own_pin == "482913" ? "482914" : "482913");
  press_connect();
  kx_sec_session_lock_out(&ctx().sec.session, r.now());  // as after too many wrong answers
  const std::string drawn = ctx().sec.session.pin;
  kx_advertising_handshake_failed(&ctx(), KX_SEC_RATE_LIMITED);
  EXPECT_EQ(std::string(ctx().sec.session.pin), drawn);
  EXPECT_FALSE(ctx().discovery.pin_override);
  EXPECT_EQ(own_txt()->count("connectReq"), 0u);
}

TEST_F(Advertising, ALockoutAlreadyRunningGivesTheOwnPinBack) {
  announce_sender("Alpha's Mac", {{"senderID", "aa00aa00aa00aa00"}});
  kx_sec_session_lock_out(&ctx().sec.session, r.now());
  const std::string own_pin = ctx().sec.session.pin;
  const char* typed = own_pin == "482913" ? "482914" : "482913";
  type_pin(typed);
  press_connect();
  EXPECT_STREQ(ctx().sec.session.pin, typed);

  // Refused as rate limited by the running lockout, which draws no PIN.
  SenderPeer sender;
  const auto hello = r.connect();
  r.send(make_frame(0x02, sender.reply(hello, typed)));
  ASSERT_TRUE(r.closed_by_receiver());
  EXPECT_EQ(std::string(ctx().sec.session.pin), own_pin);
  EXPECT_FALSE(ctx().discovery.pin_override);
  EXPECT_EQ(own_txt()->count("connectReq"), 0u);
}

TEST_F(Advertising, ASessionHelloAnswersTheRequest) {
  SenderPeer sender;
  ASSERT_EQ(kx_sec_store_trust_peer(&ctx().sec.store, sender.public_key()), 0);
  press_connect();
  EXPECT_EQ(own_txt()->count("connectReq"), 1u);
  ASSERT_TRUE(r.handshake(sender, false));
  r.send(sender.seal(0x10, std::string(R"({"senderName":"Mac"})")));
  ASSERT_TRUE(r.pump_until([&] { return ctx().session.hello_received; }));
  kx_bonjour_drain(&ctx().discovery);
  EXPECT_EQ(own_txt()->count("connectReq"), 0u);
}

}  // namespace
