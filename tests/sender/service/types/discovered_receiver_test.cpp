#include "sender/service/types/discovered_receiver.h"

#include <gtest/gtest.h>

namespace {

KXDiscoveredReceiver receiver() {
  KXDiscoveredReceiver r;
  r.serviceName = "Studio iMac";
  r.receiverID = "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6";
  r.hostName = "studio-imac.local.";
  r.preferredIP = "169.254.20.5";
  return r;
}

TEST(DiscoveredReceiver, StoredReferencesThatNameTheReceiver) {
  const KXDiscoveredReceiver r = receiver();
  const char* matching[] = {
      "  receiver:0f3c2a4e-1b2d-4c5e-8f90-a1b2c3d4e5f6 \n",
      "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6",
      "studio imac",
      "service:Studio iMac",
      "STUDIO IMAC|169.254.20.5",
      "Studio iMac|10.0.0.9",
      "|Studio iMac|x",
  };
  for (const char* reference : matching) EXPECT_TRUE(r.matchesPersistedIdentity(reference)) << reference;
  for (const char* reference : {"", "   ", "Other", "receiver:other", "|"}) {
    EXPECT_FALSE(r.matchesPersistedIdentity(reference)) << reference;
  }
}

TEST(DiscoveredReceiver, StableIdentityPrefersTheReceiverID) {
  KXDiscoveredReceiver r = receiver();
  EXPECT_EQ(r.stableIdentity(), "receiver:0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6");
  r.receiverID.clear();
  EXPECT_EQ(r.stableIdentity(), "service:Studio iMac");
}

TEST(DiscoveredReceiver, ShortHostNameIsTheFirstLabel) {
  KXDiscoveredReceiver r = receiver();
  EXPECT_EQ(r.shortHostName(), "studio-imac");
  r.hostName = "";
  EXPECT_EQ(r.shortHostName(), std::nullopt);
  r.hostName = ".";
  EXPECT_EQ(r.shortHostName(), std::nullopt);
  r.hostName.reset();
  EXPECT_EQ(r.shortHostName(), std::nullopt);
}

}  // namespace
