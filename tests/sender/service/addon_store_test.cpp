// Add-on manifests, versions and the store.
#include <gtest/gtest.h>

#include <fstream>

#include "sender/service/addon_store.h"

namespace {

namespace fs = std::filesystem;

std::string manifest(const std::string& id, const std::string& extra = "", const std::string& caps = R"(["audio-relay"])") {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1","summary":"s","capabilities":)" + caps +
         R"(,"experimental":false,"defaultEnabled":true)" + extra + "}";
}

class AddonStoreTest : public ::testing::Test {
 protected:
  AddonStoreTest() {
    char pattern[] = "/tmp/qv-addons-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    fs::create_directories(folder_ / "resources");
    write(folder_ / "resources" / "builtin.json", manifest("quorvastine.audio-relay"));
    defaults_ = std::make_unique<qv::defaults::Domain>("d", folder_);
  }
  ~AddonStoreTest() override { fs::remove_all(folder_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  KXAddonStore& store() {
    if (!store_) store_ = std::make_unique<KXAddonStore>(*defaults_, folder_ / "Addons", std::vector{folder_ / "resources"});
    return *store_;
  }

  fs::path folder_;
  std::unique_ptr<qv::defaults::Domain> defaults_;
  std::unique_ptr<KXAddonStore> store_;
};

TEST(AddonManifest, DecodeRefusesMissingKeysAndUnknownCapabilities) {
  EXPECT_NO_THROW(KXAddonManifest::decode(manifest("a", "", "[]")));
  EXPECT_THROW(KXAddonManifest::decode(R"({"id":"a","name":"a","version":"1","summary":"s","capabilities":[]})"),
               std::invalid_argument);
  EXPECT_THROW(KXAddonManifest::decode(manifest("a", "", R"(["network-link","teleport"])")), std::invalid_argument);
  EXPECT_THROW(KXAddonManifest::decode(manifest("a", R"(,"author":3)")), std::invalid_argument);
  EXPECT_EQ(KXAddonManifest::decode(manifest("a", R"(,"author":null)")).author, std::nullopt);
}

TEST_F(AddonStoreTest, UserMinimumVersionDecidesWhetherItCounts) {
  struct Case {
    const char* minimum;
    bool counts;
  };
  for (const Case& c : {Case{"1.1.5", true}, Case{"1.1.5.0", true}, Case{"1.1", true}, Case{"0.9", true},
                        Case{"1.1.10", false}, Case{"2", false}}) {
    fs::remove_all(folder_ / "resources");
    fs::create_directories(folder_ / "Addons" / "User");
    write(folder_ / "Addons" / "User" / "u.json",
          manifest("u", std::string(R"(,"minimumSenderVersion":")") + c.minimum + "\""));
    store().refresh();
    EXPECT_EQ(store().isCapabilityEnabled(KXAddonCapability::audioRelay), c.counts) << c.minimum;
  }
}

TEST_F(AddonStoreTest, HiddenFilesAreSkippedAndCapitalExtensionsRead) {
  fs::create_directories(folder_ / "Addons" / "User" / ".hidden");
  write(folder_ / "Addons" / "User" / "upper.JSON", manifest("upper"));
  write(folder_ / "Addons" / "User" / ".dot.json", manifest("dot"));
  write(folder_ / "Addons" / "User" / ".hidden" / "inside.json", manifest("inside"));
  write(folder_ / "Addons" / "User" / "broken.json", "{");
  std::vector<std::string> ids;
  for (const auto& record : store().addons()) ids.push_back(record.manifest.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"quorvastine.audio-relay", "upper"}));
}

TEST_F(AddonStoreTest, AUserImportReplacesTheBuiltInAndBadIdsAreRefused) {
  write(folder_ / "pick.json", manifest("quorvastine.audio-relay", "", "[]"));
  const KXAddonRecord record = store().importManifest(folder_ / "pick.json", KXDisplaySenderLanguage::english);
  EXPECT_EQ(record.origin, KXAddonOrigin::user);
  ASSERT_EQ(store().addons().size(), 1u);
  EXPECT_FALSE(store().isCapabilityEnabled(KXAddonCapability::audioRelay));
  for (const std::string& id : std::vector<std::string>{"", ".hidden", "a/b", "a\\\\b", "a\\u0001b", std::string(129, 'x')}) {
    write(folder_ / "bad.json", manifest(id));
    try {
      store().importManifest(folder_ / "bad.json", KXDisplaySenderLanguage::english);
      ADD_FAILURE() << id;
    } catch (const KXAddonError& e) {
      EXPECT_EQ(e.code(), KXAddonError::invalidIdentifier) << id;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "Addons" / "User"), fs::directory_iterator()), 1);
}

TEST_F(AddonStoreTest, ASwitchCountsAtOnceAndKeepsOtherEntries) {
  defaults_->set(KXAddonStore::kOverridesKey, qv::defaults::Dictionary{{"odd", "text"}});
  int published = 0;
  QObject::connect(&store(), &KXAddonStore::addonsChanged, [&] { ++published; });
  store().setEnabled(false, store().addons()[0]);
  EXPECT_FALSE(store().isCapabilityEnabled(KXAddonCapability::audioRelay));
  EXPECT_EQ(published, 0);
  EXPECT_EQ(defaults_->dictionary(KXAddonStore::kOverridesKey)->at("odd"), qv::defaults::Value("text"));
}

}  // namespace
