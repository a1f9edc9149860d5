#include "sender/service/receiver_connect_triggers.h"

#include <gtest/gtest.h>

namespace {

using Coordinator = KXReceiverConnectTriggerCoordinator;
using Candidate = Coordinator::SessionCandidate;

const QUuid kA = QUuid::createUuid();
const QUuid kB = QUuid::createUuid();
constexpr const char* kLocal = "0123456789abcdef";

KXDiscoveredReceiver receiver(const std::string& name, const std::string& token, const std::string& target = "",
                              bool pair = false) {
  KXDiscoveredReceiver r;
  r.serviceName = name;
  r.receiverName = name;
  r.preferredIP = "10.0.0." + std::to_string(name.size());
  r.connectRequestToken = token;
  r.connectTargetSenderID = target;
  r.connectUsesPairingPIN = pair;
  return r;
}

Candidate bound(QUuid id, const std::string& name, bool busy = false) { return {id, "service:" + name, "", busy}; }
Candidate idle(QUuid id, const std::string& reference = "") { return {id, reference, "", false}; }

TEST(ConnectTriggers, WhichRequestsActAndWhichAreSpent) {
  struct Case {
    const char* what;
    KXDiscoveredReceiver receiver;
    std::vector<Candidate> sessions;
    std::string local;
    std::vector<Coordinator::TriggerAction> actions;
    bool recorded;
  };
  const auto R = [](auto... args) { return receiver("R", args...); };
  const Case cases[] = {
      {"no token", R("  "), {bound(kA, "R")}, kLocal, {}, false},
      {"bound idle session", R("t"), {bound(kA, "R")}, kLocal, {Coordinator::ConnectExisting{kA, false}}, true},
      {"another sender", R("t", "fedcba9876543210"), {bound(kA, "R")}, kLocal, {}, false},
      {"target, case and blanks ignored", R("t", " 0123456789ABCDEF\n", true), {bound(kA, "R")}, kLocal,
       {Coordinator::ConnectExisting{kA, true}}, true},
      {"targeted without a presence ID", R("t", kLocal), {idle(kA)}, "", {}, false},
      {"pairing only when named", R("t", "", true), {bound(kA, "R")}, kLocal, {Coordinator::ConnectExisting{kA, false}}, true},
      {"busy bound session: spent", R("t"), {bound(kA, "R", true)}, kLocal, {}, true},
      {"unaddressed, nothing bound: kept", R("t"), {idle(kA)}, kLocal, {}, false},
      {"named binds the unbound idle session", R("t", kLocal, true), {idle(kA, "service:Other"), idle(kB)}, kLocal,
       {Coordinator::BindAndConnect{kB, R("t", kLocal, true), true}}, true},
      {"named binds a bound idle session when no other", R("t", kLocal), {idle(kA, "service:Other")}, kLocal,
       {Coordinator::BindAndConnect{kA, R("t", kLocal), false}}, true},
      {"named, no idle session: kept", R("t", kLocal), {{kA, "service:Other", "", true}}, kLocal, {}, false},
      {"matched by address", R("t"), {{kA, "", " 10.0.0.1 ", false}}, kLocal, {Coordinator::ConnectExisting{kA, false}}, true},
      {"older reference form", R("t"), {idle(kA, "r|192.168.9.9")}, kLocal, {Coordinator::ConnectExisting{kA, false}}, true},
  };
  for (const Case& c : cases) {
    Coordinator coordinator;
    EXPECT_EQ(coordinator.actionsToConnect({c.receiver}, c.sessions, c.local, true, 100), c.actions) << c.what;
    EXPECT_EQ(coordinator.lastHandledTokenByReceiver().contains("service:R"), c.recorded) << c.what;
  }
}

TEST(ConnectTriggers, DisabledChangesNothing) {
  Coordinator coordinator;
  EXPECT_TRUE(coordinator.actionsToConnect({receiver("R", "t", kLocal)}, {idle(kA)}, kLocal, false, 100).empty());
  EXPECT_TRUE(coordinator.lastHandledTokenByReceiver().empty());
  EXPECT_TRUE(coordinator.lastTriggeredAtByReceiver().empty());
}

TEST(ConnectTriggers, OneTokenOnceAndACoolDownOfThreeSeconds) {
  Coordinator coordinator;
  const std::vector<Candidate> sessions{bound(kA, "R")};
  EXPECT_EQ(coordinator.actionsToConnect({receiver("R", "t1")}, sessions, kLocal, true, 100).size(), 1u);
  EXPECT_TRUE(coordinator.actionsToConnect({receiver("R", "t1")}, sessions, kLocal, true, 101).empty());
  EXPECT_TRUE(coordinator.actionsToConnect({receiver("R", "t2")}, sessions, kLocal, true, 102.9).empty());
  EXPECT_EQ(coordinator.lastHandledTokenByReceiver().at("service:R"), "t2") << "dropped in the cool-down, but spent";
  EXPECT_TRUE(coordinator.actionsToConnect({receiver("R", "t2")}, sessions, kLocal, true, 110).empty());
  EXPECT_EQ(coordinator.actionsToConnect({receiver("R", "t3")}, sessions, kLocal, true, 103).size(), 1u)
      << "3.0 s after the last action";
}

TEST(ConnectTriggers, ASessionIsChosenOncePerCall) {
  Coordinator coordinator;
  KXDiscoveredReceiver first = receiver("R", "t");
  KXDiscoveredReceiver second = receiver("S", "u");
  second.preferredIP = first.preferredIP;
  const std::vector<Candidate> sessions{{kA, "", first.preferredIP, false}};
  EXPECT_EQ(coordinator.actionsToConnect({first, second}, sessions, kLocal, true, 100),
            (std::vector<Coordinator::TriggerAction>{Coordinator::ConnectExisting{kA, false}}));
  EXPECT_FALSE(coordinator.lastHandledTokenByReceiver().contains("service:S")) << "looked at again later";
  EXPECT_EQ(coordinator.actionsToConnect({first, second}, sessions, kLocal, true, 101),
            (std::vector<Coordinator::TriggerAction>{Coordinator::ConnectExisting{kA, false}}));

  Coordinator two;
  EXPECT_EQ(two.actionsToConnect({receiver("R", "t", kLocal), receiver("S", "u", kLocal)}, {idle(kA), idle(kB)},
                                 kLocal, true, 100)
                .size(),
            2u);
}

TEST(ConnectTriggers, TheMapsKeepAtMost256ReceiversForgettingTheOldest) {
  Coordinator coordinator;
  for (int i = 0; i < 300; ++i) {
    coordinator.actionsToConnect({receiver("R" + std::to_string(i), "t")}, {bound(kA, "R" + std::to_string(i), true)},
                                 kLocal, true, i);
  }
  EXPECT_EQ(coordinator.lastHandledTokenByReceiver().size(), Coordinator::kMaxReceivers);
  EXPECT_FALSE(coordinator.lastHandledTokenByReceiver().contains("service:R0"));
  EXPECT_TRUE(coordinator.lastHandledTokenByReceiver().contains("service:R299"));
}

}  // namespace
