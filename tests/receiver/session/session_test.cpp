// The receiver's main loop, listener, handshake and dispatch over a real loopback connection, on a
// virtual clock.

#include <SDL.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "receiver/screen/screen_texts.h"
#include "receiver/session/connection.h"
#include "receiver/session/dispatch.h"
#include "receiver/texts/i18n.h"
#include "receiver/wire/json_read.h"
#include "receiver_harness.h"
#include "tests/support/output_control_memory.h"

namespace {

using qvtest::Bytes;
using qvtest::make_frame;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

class ReceiverSession : public ::testing::Test {
 protected:
  // A sender the receiver already trusts.
  void trust(SenderPeer& sender) { ASSERT_EQ(kx_sec_store_trust_peer(&r.ctx().sec.store, sender.public_key()), 0); }

  bool established_with_profile(SenderPeer& sender) {
    if (!r.handshake(sender, false)) return false;
    const auto profile = r.next_app_frame(sender);
    return profile && profile->type == 0x11;
  }

  ReceiverHarness r;
};

TEST_F(ReceiverSession, PlainSessionHelloBeforeAuthenticationIsRejected) {
  r.connect();
  r.send(make_frame(0x10, std::string("{\"senderName\":\"x\"}")));
  const auto reject = r.next_frame();
  ASSERT_TRUE(reject);
  EXPECT_EQ(reject->type, 0x04);
  EXPECT_EQ(text_of(reject->payload), "{\"reason\":\"encryption_required\"}");
  EXPECT_TRUE(r.closed_by_receiver());
}

TEST_F(ReceiverSession, OversizedFrameBeforeAuthenticationClosesWithoutReject) {
  r.connect();
  r.send(Bytes{0x00, 0x00, 0x10, 0x01, 0x02});  // L = 4097
  EXPECT_TRUE(r.closed_by_receiver());
  EXPECT_TRUE(r.drain_frames().empty());
}

TEST_F(ReceiverSession, ProbeFillerAndUnknownTypesBeforeAuthenticationAreSkipped) {
  SenderPeer sender;
  trust(sender);
  const Bytes hello = r.connect();
  r.send(make_frame(0x40, Bytes(262144, 0xAB)));
  r.send(make_frame(0x7F, std::string("?")));
  r.pump_for(20);
  EXPECT_GE(r.ctx().link.client_fd, 0);
  EXPECT_TRUE(r.drain_frames().empty()) << "no reject";

  r.send(make_frame(0x02, sender.reply(hello)));
  const auto challenge = r.next_frame();
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->type, 0x03);
}

TEST_F(ReceiverSession, SilentClientIsClosedTwoSecondsAfterAccept) {
  r.connect();
  r.now() += KX_PREAUTH_SILENCE_LIMIT_MS - 1;
  r.pass();
  EXPECT_GE(r.ctx().link.client_fd, 0);
  r.now() += 1;
  EXPECT_TRUE(r.closed_by_receiver());
}

TEST_F(ReceiverSession, ClientThatKeepsTalkingWithoutHandshakeIsClosedAtTheDeadline) {
  r.connect();
  for (int second = 1; second < 10; ++second) {
    r.now() += 1000;
    r.send(make_frame(0x40, std::string("fill")));
    r.pump_until([&] { return r.ctx().link.last_rx_ms == r.now(); });
    ASSERT_GE(r.ctx().link.client_fd, 0) << second;
  }
  r.now() += 1000;
  EXPECT_TRUE(r.closed_by_receiver());
}

TEST_F(ReceiverSession, PairedSenderGetsProfileAndByteExactHeartbeatEchoes) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(r.handshake(sender, false));
  const auto profile = r.next_app_frame(sender);
  ASSERT_TRUE(profile);
  ASSERT_EQ(profile->type, 0x11);
  const auto json = nlohmann::json::parse(text_of(profile->payload));
  EXPECT_EQ(json["panelWidth"], 5120);
  EXPECT_EQ(json["supportsOwnDesktop"], true);

  for (const std::string& beat : {std::string("{\"t\":1}"), std::string(), std::string("\x00\x01\xff", 3)}) {
    r.send(sender.seal(0x30, beat));
    const auto echo = r.next_app_frame(sender);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->type, 0x30);
    EXPECT_EQ(text_of(echo->payload), beat);
  }
  r.send(sender.seal(0x10, std::string("{\"senderName\":\"Studio\",\"captureWidth\":2560,\"captureHeight\":1440,"
                                        "\"capturePreset\":\"Retina 4K\"}")));
  r.pump_until([&] { return r.ctx().session.hello_received; });
  EXPECT_STREQ(r.ctx().texts.sender_name, "Studio");
  char expected[KX_TEXT_CHARS];
  const kx_i18n_pair pairs[] = {{"width", "2560"}, {"height", "1440"}, {"source", ""}, {"preset", "Retina 4K"},
                                {"codec", ""}};
  kx_i18n_format(expected, sizeof expected, "receiver.mode.requested_preset", pairs, 5);
  EXPECT_STREQ(r.ctx().texts.mode_text, expected);
}

TEST_F(ReceiverSession, OversizedJsonRecordIsDroppedWithOneLineAndTheSessionStays) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  const std::string head = "{\"senderName\":\"Big\",\"pad\":\"";
  const std::string record = head + std::string(KX_JSON_MAX_RECORD_BYTES + 1 - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(record.size(), KX_JSON_MAX_RECORD_BYTES + 1);

  ::testing::internal::CaptureStderr();
  r.send(sender.seal(0x10, record));
  r.send(sender.seal(0x30, std::string("{}")));
  const auto echo = r.next_app_frame(sender);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(echo) << "the session stays";
  EXPECT_EQ(echo->type, 0x30);
  EXPECT_FALSE(r.ctx().session.hello_received);
  EXPECT_STRNE(r.ctx().texts.sender_name, "Big");
  std::size_t lines = 0;
  for (std::size_t at = log.find("0x10"); at != std::string::npos; at = log.find("0x10", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
}

// Records what reaches the panel: the gamma ramps' gain per apply.
std::vector<double> applied_gains;

TEST_F(ReceiverSession, MalformedLevelRecordChangesNothingAndLogsOneLine) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  kx_brightness_context& panel = r.ctx().brightness;
  panel.sysfs_root = r.folder().path().string();  // no backlights: the level goes to the ramps
  panel.backlight = {};
  panel.gamma = {[](void*) { return 1; },
                 [](void*, const double* gain) {
                   applied_gains.push_back(gain[0]);
                   return 0;
                 },
                 [](void*) {}, nullptr};
  applied_gains.clear();
  const char* sink = std::getenv("PULSE_SINK");
  auto output = std::make_unique<qv::audio::MemoryOutputControl>();
  output->addOutput(sink != nullptr ? sink : "speakers", false, 0.5f);
  qv::audio::MemoryOutputControl& speakers = *output;
  r.ctx().audio.output = std::move(output);

  const std::string shapes[] = {"level=0.2", "[0.2]", "0.2", "\"0.2\"", "null", "", "{\"level\":0.2",
                                "{\"level\":0.2}}", "{\x1b[2J\n[sec] forged"};
  for (const std::uint8_t type : {std::uint8_t{0x35}, std::uint8_t{0x37}}) {
    for (const std::string& shape : shapes) {
      char type_text[8];
      std::snprintf(type_text, sizeof type_text, "0x%02x", type);
      ::testing::internal::CaptureStderr();
      r.send(sender.seal(type, shape));
      r.send(sender.seal(0x30, std::string("{}")));
      const auto echo = r.next_app_frame(sender);
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(echo && echo->type == 0x30) << type_text << " " << shape;
      EXPECT_TRUE(applied_gains.empty()) << type_text << " " << shape;
      EXPECT_FALSE(panel.gamma_changed) << type_text << " " << shape;
      EXPECT_FLOAT_EQ(speakers.volume(""), 0.5f) << type_text << " " << shape;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find(type_text), std::string::npos) << log;
      EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
      EXPECT_EQ(log.find("\n[sec] forged"), std::string::npos) << log;
    }
  }

  r.send(sender.seal(0x35, std::string("{\"level\":0.25}")));
  r.send(sender.seal(0x37, std::string("{\"level\":0.25}")));
  r.send(sender.seal(0x30, std::string("{}")));
  ASSERT_TRUE(r.next_app_frame(sender));
  EXPECT_EQ(applied_gains, std::vector<double>{0.25}) << "a well-formed record still applies";
  EXPECT_FLOAT_EQ(speakers.volume(""), 0.25f);
}

TEST_F(ReceiverSession, PeerTextReachesTheLogEscaped) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  ::testing::internal::CaptureStderr();
  r.send(sender.seal(0x12, std::string("{\"a\":\"\x1b[2J\"}\n[sec] forged ack")));
  r.send(sender.seal(0x3C, std::string("{\"kind\":\"\\u001b[2J\\n[sec] forged kind\"}")));
  r.send(sender.seal(0x31, std::string("{\"reason\":\"\\u001b[2J\\n[sec] forged reason\"}")));
  EXPECT_TRUE(r.closed_by_receiver());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_EQ(log.find("\n[sec] forged"), std::string::npos) << log;
  EXPECT_NE(log.find("forged reason"), std::string::npos) << log;
}

TEST_F(ReceiverSession, PinPairingOverTheWireTrustsTheSender) {
  SenderPeer sender;
  ASSERT_TRUE(r.handshake(sender, true));
  EXPECT_EQ(kx_sec_store_is_trusted(&r.ctx().sec.store, sender.public_key()), 1);
  EXPECT_EQ(r.ctx().texts.trust_warning[0], '\0');
  const auto profile = r.next_app_frame(sender);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->type, 0x11);
}

TEST_F(ReceiverSession, PairingThatCannotBeSavedIsShownOnTheStatusScreen) {
  std::filesystem::create_directory(r.folder().path() / "sec" / KX_SEC_TRUST_FILE);
  SenderPeer sender;
  ASSERT_TRUE(r.handshake(sender, true));
  EXPECT_STREQ(r.ctx().texts.trust_warning, kx_i18n_get("receiver.status.trust_not_saved"));
  EXPECT_STRNE(r.ctx().texts.trust_warning, "");
}

TEST(ReceiverIdentity, ReplacedIdentityKeyIsShownOnTheStatusScreenUntilASenderPairs) {
  EXPECT_STREQ(ReceiverHarness().ctx().texts.identity_notice, "") << "a usable key says nothing";

  ReceiverHarness r([](const std::filesystem::path& sec) {
    std::filesystem::create_directory(sec);
    std::filesystem::permissions(sec, std::filesystem::perms::owner_all);
    std::ofstream(sec / KX_SEC_IDENTITY_FILE) << "cut";
    std::filesystem::permissions(sec / KX_SEC_IDENTITY_FILE,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  });
  ASSERT_NE(r.ctx().sec.store.identity_replaced, nullptr);
  const std::string notice = kx_i18n_get("receiver.status.identity_replaced");
  ASSERT_NE(notice, "");
  const char* line1 = nullptr;
  const char* line2 = nullptr;
  kx_screen_texts_notice(&r.ctx(), &line1, &line2);
  EXPECT_EQ(line1, notice);
  EXPECT_STREQ(line2, "");

  // A session that ends before pairing leaves it; the next pairing clears it.
  SenderPeer stranger;
  const Bytes hello = r.connect();
  r.send(make_frame(0x02, stranger.reply(hello)));
  ASSERT_TRUE(r.closed_by_receiver()) << "pairing required";
  r.pump_for(3);
  EXPECT_EQ(r.ctx().texts.identity_notice, notice);
  SenderPeer sender;
  ASSERT_TRUE(r.handshake(sender, true));
  EXPECT_STREQ(r.ctx().texts.identity_notice, "");
}

TEST_F(ReceiverSession, PinLockoutShowsThatPairingIsPausedAndForHowLong) {
  kx_sec_session& sec = r.ctx().sec.session;
  sec.lockout_level = KX_SEC_MAX_LOCKOUT_LEVEL - 1;
  kx_sec_session_lock_out(&sec, r.now());
  r.pass();
  const std::string paused = r.ctx().texts.pairing_paused;
  EXPECT_NE(paused.find("15:00"), std::string::npos) << paused;
  EXPECT_EQ(paused.find("[["), std::string::npos) << "the key exists";

  r.now() += 15 * 60 * 1000 - 61000;
  r.pass();
  EXPECT_NE(std::string(r.ctx().texts.pairing_paused).find("1:01"), std::string::npos);
  r.now() += 61000;
  r.pass();
  EXPECT_STREQ(r.ctx().texts.pairing_paused, "");
}

TEST_F(ReceiverSession, WrongPinIsRejectedWithInvalidPin) {
  SenderPeer sender;
  const Bytes hello = r.connect();
  const std::string wrong = std::string(r.ctx().sec.session.pin) == "000000" ? "000001" : "000000";
  r.send(make_frame(0x02, sender.reply(hello, wrong)));
  const auto challenge = r.next_frame();
  ASSERT_TRUE(challenge);
  EXPECT_FALSE(sender.challenge(challenge->payload, nullptr)) << "the receiver's MAC proves a different PIN";
  r.send(make_frame(0x06, Bytes(34, 0x01)));
  const auto reject = r.next_frame();
  ASSERT_TRUE(reject);
  EXPECT_EQ(text_of(reject->payload), "{\"reason\":\"invalid_pin\"}");
  EXPECT_TRUE(r.closed_by_receiver());
}

TEST_F(ReceiverSession, UntrustedPairedReplyGetsPairingRequired) {
  SenderPeer sender;
  const Bytes hello = r.connect();
  r.send(make_frame(0x02, sender.reply(hello)));
  const auto reject = r.next_frame();
  ASSERT_TRUE(reject);
  EXPECT_EQ(reject->type, 0x04);
  EXPECT_EQ(text_of(reject->payload), "{\"reason\":\"pairing_required\"}");
  EXPECT_TRUE(r.closed_by_receiver());
}

TEST_F(ReceiverSession, ReplayedOrTamperedEnvelopeClosesWithoutReject) {
  for (const bool tamper : {false, true}) {
    ReceiverHarness fresh;
    SenderPeer sender;
    ASSERT_EQ(kx_sec_store_trust_peer(&fresh.ctx().sec.store, sender.public_key()), 0);
    ASSERT_TRUE(fresh.handshake(sender, false));
    ASSERT_TRUE(fresh.next_app_frame(sender));  // the profile
    Bytes beat = sender.seal(0x30, std::string("1"));
    if (tamper) {
      beat.back() ^= 0x01;
      fresh.send(beat);
    } else {
      fresh.send(beat);
      ASSERT_TRUE(fresh.next_app_frame(sender));
      fresh.send(beat);
    }
    EXPECT_TRUE(fresh.closed_by_receiver()) << (tamper ? "tampered" : "replayed");
    for (const auto& frame : fresh.drain_frames()) EXPECT_NE(frame.type, 0x04) << "no reject";
  }
}

struct TeardownCase {
  const char* payload;
  int notice;
  const char* first_key;
};

class TeardownNotice : public ReceiverSession, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(TeardownNotice, ReasonSelectsTheIdleNotice) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  r.send(sender.seal(0x31, std::string(GetParam().payload)));
  EXPECT_TRUE(r.closed_by_receiver());
  EXPECT_EQ(r.ctx().session.notice_code, GetParam().notice);
  if (GetParam().first_key != nullptr) {
    EXPECT_STREQ(r.ctx().texts.notice_lines[0], kx_i18n_get(GetParam().first_key));
  } else {
    EXPECT_STREQ(r.ctx().texts.notice_lines[0], "");
  }
  EXPECT_EQ(r.ctx().sec.session.state, KX_SEC_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Reasons, TeardownNotice,
                         ::testing::Values(TeardownCase{"{\"reason\":\"sender_quit\"}", 3, "receiver.notice.sender_quit_1"},
                                           TeardownCase{"{\"reason\":\"sender_no_frames\"}", 6,
                                                        "receiver.notice.no_frames_1"},
                                           TeardownCase{"{\"reason\":\"something_else\"}", 0, nullptr},
                                           TeardownCase{"not json", 0, nullptr}),
                         [](const ::testing::TestParamInfo<TeardownCase>& info) {
                           return "code" + std::to_string(info.param.notice) + "_" + std::to_string(info.index);
                         });

TEST_F(ReceiverSession, SilentSenderGetsTheSleepNoticeOnlyAfterASleepingNotice) {
  for (const bool announced_sleep : {true, false}) {
    ReceiverHarness fresh;
    SenderPeer sender;
    ASSERT_EQ(kx_sec_store_trust_peer(&fresh.ctx().sec.store, sender.public_key()), 0);
    ASSERT_TRUE(fresh.handshake(sender, false));
    fresh.send(sender.seal(0x10, std::string("{}")));
    fresh.pump_until([&] { return fresh.ctx().session.hello_received; });
    fresh.now() += 4000;
    fresh.send(sender.seal(0x3C, std::string(announced_sleep ? "{\"kind\":\"sleeping\"}" : "{\"kind\":\"other\"}")));
    fresh.pump_until([&] { return fresh.ctx().link.last_rx_ms == fresh.now(); });
    fresh.now() += 9999;
    fresh.pass();
    ASSERT_GE(fresh.ctx().link.client_fd, 0);
    fresh.now() += 1;
    EXPECT_TRUE(fresh.closed_by_receiver());
    EXPECT_EQ(fresh.ctx().session.notice_code, announced_sleep ? KX_NOTICE_SENDER_SLEEP : KX_NOTICE_SENDER_SILENT);
  }
}

TEST_F(ReceiverSession, PeerThatStopsReadingIsDroppedAfter3000Ms) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  // A local socket in place of the TCP one: it takes bytes only when its peer reads, never later on its
  // own, so the stall is decided by the virtual clock alone.
  int local[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, local), 0);
  ASSERT_GE(dup2(local[0], r.ctx().link.client_fd), 0);
  close(local[0]);
  // The peer reads nothing; fill its socket and the receiver's queue beyond what it takes.
  const Bytes chunk(1 << 20, 0x55);
  int queued = 0;
  while (r.ctx().link.tx.held == 0 && queued < 64) {
    ASSERT_EQ(kx_connection_send_sealed(&r.ctx(), 0x30, chunk.data(), chunk.size()), 0);
    ++queued;
  }
  ASSERT_GT(r.ctx().link.tx.held, 0u);
  r.pass();
  r.now() += 2999;
  r.pass();
  EXPECT_GE(r.ctx().link.client_fd, 0);
  r.now() += 1;
  r.pass();
  EXPECT_LT(r.ctx().link.client_fd, 0);
  close(local[1]);
}

TEST_F(ReceiverSession, ClipboardTravelsBothWaysCutOnACharacterBoundary) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  r.send(sender.seal(0x36, std::string("{\"text\":\"line one\\nline two\"}")));
  r.pump_until([] {
    char* t = SDL_GetClipboardText();
    const bool arrived = std::string(t) == "line one\nline two";
    SDL_free(t);
    return arrived;
  });
  char* pasted = SDL_GetClipboardText();
  EXPECT_STREQ(pasted, "line one\nline two");
  SDL_free(pasted);

  // Once the receiver drives the sender, its clipboard (the text just written) goes back to the sender.
  r.send(sender.seal(0x34, std::string("{\"mode\":\"receiverMaster\"}")));
  const auto first = r.next_app_frame(sender);
  ASSERT_TRUE(first);
  EXPECT_EQ(text_of(first->payload), "{\"text\":\"line one\\nline two\"}");

  // 4095 characters go, the rest is cut.
  const std::string long_text = std::string(4094, 'a') + "\xC3\xA9" + "\"\x01";
  ASSERT_EQ(SDL_SetClipboardText(long_text.c_str()), 0);
  r.now() += 100;
  const auto sent = r.next_app_frame(sender);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->type, 0x36);
  const auto json = nlohmann::json::parse(text_of(sent->payload));
  EXPECT_EQ(json["text"], std::string(4094, 'a') + "\xC3\xA9");

  // Unchanged text is not sent again; a changed one is.
  r.now() += 100;
  r.pass();
  ASSERT_EQ(SDL_SetClipboardText("tab\there \"quoted\""), 0);
  r.now() += 100;
  const auto changed = r.next_app_frame(sender);
  ASSERT_TRUE(changed);
  EXPECT_EQ(text_of(changed->payload), "{\"text\":\"tab\\there \\\"quoted\\\"\"}");
}

TEST_F(ReceiverSession, ClipboardFromTheSenderKeeps4095CharactersWhole) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  std::string kanji;
  for (int i = 0; i < 4096; ++i) kanji += "\xE6\xBC\xA2";
  r.send(sender.seal(0x36, "{\"text\":\"" + kanji + "\"}"));
  const std::string expected = kanji.substr(0, 4095 * 3);
  EXPECT_TRUE(r.pump_until([&] {
    char* t = SDL_GetClipboardText();
    const bool arrived = expected == t;
    SDL_free(t);
    return arrived;
  }));
}

TEST_F(ReceiverSession, NextSessionStartsClean) {
  SenderPeer sender;
  trust(sender);
  ASSERT_TRUE(established_with_profile(sender));
  r.send(sender.seal(0x34, std::string("{\"mode\":\"receiverMaster\"}")));
  r.send(Bytes{0x00, 0x00, 0x00});  // a partial frame left in the parser
  r.pump_until([&] { return r.ctx().link.parser.len == 3; });
  ASSERT_STREQ(r.ctx().session.input_mode, "receiverMaster");
  r.now() += 10000;
  EXPECT_TRUE(r.closed_by_receiver());
  EXPECT_EQ(r.ctx().link.parser.len, 0u);
  EXPECT_EQ(r.ctx().link.parser.max_pkt_len, 0u);
  EXPECT_EQ(r.ctx().link.tx.held, 0u);
  EXPECT_STREQ(r.ctx().session.input_mode, "off");
  EXPECT_EQ(r.ctx().sec.session.state, KX_SEC_IDLE);

  SenderPeer again;
  trust(again);
  EXPECT_TRUE(r.handshake(again, false));
}

}  // namespace
