// Clipboard sync on a real X clipboard: a private Xvfb, text and images copied by xclip, the text reaching
// the loopback receiver of the senderMaster session as 0x36.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "tests/sender/service/service_fixture.h"
#include "tests/support/xvfb_server.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;
using session_test::waitUntil;

// Waits until this process's clipboard holds `text`.
bool clipboardHasText(const QString& text) {
  return waitUntil([&] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasText() && data->text() == text;
  });
}

class ClipboardSync : public ServiceFixture {
 protected:
  ClipboardSync() {
    store_->trust(receiver_.staticPublic());
    receiver_.trustSender(store_->staticPrivateKey().publicKey());
    port_ = receiver_.port();
    KXDisplaySenderService& service = makeService();
    session_ = service.sessions()[0];
    session_->setReceiverIP("127.0.0.1");
    session_->setLocalInterfaceIP("127.0.0.1");
    session_->connect(false);
    EXPECT_TRUE(waitUntil([&] { return receiver_.established() && receiver_.received().size() >= 4; }));
    service.setInputControlRole(KXInputControlRole::senderMaster, *session_);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) ++changes_;
    });
  }

  // Copies `data` as `type` to the CLIPBOARD selection (xclip keeps serving it in the background) and
  // waits until this process has seen the change.
  void copy(const QByteArray& data, const QString& type = "text/plain") {
    const int before = changes_;
    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-selection", "clipboard", "-t", type, "-i"});
    ASSERT_TRUE(xclip.waitForStarted(10000));
    xclip.write(data);
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([&] { return changes_ > before; }));
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& frame : receiver_.received())
      if (frame.type == 0x36) out.push_back(nlohmann::json::parse(frame.payload)["text"]);
    return out;
  }
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const auto& frame : receiver_.received())
      if (frame.type == 0x36) out.emplace_back(frame.payload.begin(), frame.payload.end());
    return out;
  }

  // One poll in virtual time, then waits until `count` clipboard packets have arrived. Virtual time moves
  // only as far as the polls need, so that the session's heartbeat never falls behind.
  bool packetsReach(std::size_t count) {
    scheduler_.advance(250ms);
    return waitUntil([&] { return texts().size() >= count; });
  }
  // Lets a second of polls pass.
  void pollForASecond() {
    for (int i = 0; i < 4; ++i) {
      scheduler_.advance(250ms);
      session_test::settle(20ms);
    }
  }

  session_test::LoopbackReceiver receiver_;
  KXDisplaySenderSession* session_ = nullptr;
  int changes_ = 0;
};

TEST_F(ClipboardSync, CopiedTextReachesTheReceiverWithSlashesEscaped) {
  copy("a/b");
  ASSERT_TRUE(packetsReach(1));
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"text":"a\/b"})"});
}

TEST_F(ClipboardSync, EveryCopyIsSentEvenOfTheSameText) {
  copy("same");
  ASSERT_TRUE(packetsReach(1));
  copy("same");
  ASSERT_TRUE(packetsReach(2));
  EXPECT_EQ(texts(), (std::vector<std::string>{"same", "same"}));
}

TEST_F(ClipboardSync, AnImageIsConsumedWithoutAPacket) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  image.save(&buffer, "PNG");
  copy(png, "image/png");
  pollForASecond();
  copy("after the image");
  ASSERT_TRUE(packetsReach(1));
  pollForASecond();
  EXPECT_EQ(texts(), std::vector<std::string>{"after the image"});
}

TEST_F(ClipboardSync, TextCopiedWhileNobodyIsMasterIsNeverSent) {
  service_->setInputControlRole(KXInputControlRole::off, *session_);
  copy("secret");
  pollForASecond();
  service_->setInputControlRole(KXInputControlRole::senderMaster, *session_);
  pollForASecond();
  copy("later");
  ASSERT_TRUE(packetsReach(1));
  EXPECT_EQ(texts(), std::vector<std::string>{"later"});
}

TEST_F(ClipboardSync, LongTextIsCutAt4095Characters) {
  QString text;
  for (int i = 0; i < 5000; ++i) text += QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  copy(text.toUtf8());
  ASSERT_TRUE(packetsReach(1));
  EXPECT_EQ(QString::fromStdString(texts()[0]).toUcs4().size(), 4095);
}

TEST_F(ClipboardSync, TextFromTheReceiverGoesBackOnTheNextPoll) {
  receiver_.sendSealed(0x36, session_test::ascii(R"({"text":"from the receiver"})"));
  ASSERT_TRUE(clipboardHasText("from the receiver"));
  ASSERT_TRUE(packetsReach(1));
  EXPECT_EQ(texts(), std::vector<std::string>{"from the receiver"});
}

TEST_F(ClipboardSync, WithoutTheCapabilityNothingIsPolled) {
  const auto& addons = service_->addons();
  for (const KXAddonRecord& record : addons) addons_->setEnabled(false, record);
  session_->setVolume(0.3);  // a session notice updates the relay controller
  EXPECT_EQ(session_->inputControlRole(), KXInputControlRole::senderMaster);
  copy("unsent");
  pollForASecond();
  EXPECT_TRUE(texts().empty());
}

}  // namespace
}  // namespace service_test

int main(int argc, char** argv) {
  std::string error;
  auto server = qv::test::XvfbServer::start({640, 480, 24, {}}, &error);
  if (!server) {
    std::fprintf(stderr, "no Xvfb: %s\n", error.c_str());
    return 1;
  }
  qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int status = 0;
  {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
