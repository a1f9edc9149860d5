#pragma once
// A service with sessions on loopback receivers whose capture runs on an in-memory display server and a
// synthetic frame source, and the status-bar controller on it with virtual time, counted commands and a
// recorded icon. The menu is read back as a tree of lines.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QWidgetAction>

#include "platform/capture/capture_synthetic.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/display/memory_display_server.h"
#include "sender/display/server_display_services.h"
#include "sender/session/session_capture_services_live.h"
#include "sender/shell/app/main_window_presence.h"
#include "sender/views/statusmenu/menu_slider_item.h"
#include "sender/views/statusmenu/menu_toggle_row.h"
#include "sender/views/statusmenu/status_item_controller.h"
#include "tests/sender/service/service_fixture.h"

namespace status_menu_test {

using namespace std::chrono_literals;
using session_test::LoopbackReceiver;
using session_test::waitUntil;

struct ProfileOffers {
  bool nightShift = false;
  bool trueTone = false;
  bool ownDesktop = false;
};

class StatusMenuFixture : public service_test::ServiceFixture {
 protected:
  StatusMenuFixture() : displays_(qv::display::Size{4096, 4096}), probe_([](std::uint32_t codec, int, int) {
                          return codec == kKXCodecTypeH264;
                        }) {
    languages_ = {"en-US"};
    displays_.addPhysicalDisplay("main", qv::display::Rect{{0, 0}, {320, 180}}, true);
    capturePlatform_.makeFrameSource = [](const qv::capture::Rect&,
                                          const qv::capture::FrameSourceConfiguration& configuration) {
      return std::make_unique<qv::capture::SyntheticFrameSource>(configuration,
                                                                 qv::capture::SyntheticFrameSource::Pacing::manual);
    };
    capturePlatform_.encoderProbe = &probe_;
    capturePlatform_.createEncoder = &qv::codec::createVideoEncoder;
    capturePlatform_.convertToNV12 = [](const qv::pixel::PixelBuffer& bgra, qv::pixel::PixelBuffer& nv12) {
      return qv::codec::convertBGRAToNV12(bgra, nv12);
    };
    capturePlatform_.environmentVariable = [](const char*) { return std::optional<std::string>(); };
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      if (!modeMemory_) modeMemory_ = std::make_unique<KXVirtualDisplayModeMemory>(displays_, *defaults_, immediately);
      return std::make_unique<KXServerDisplayServices>(displays_, *modeMemory_, [](double) {}, immediately);
    };
    makeCapture_ = [](KXDisplaySenderSession& session) { return kxSessionCaptureServices(session); };
  }
  // The controller and the sessions go before the display server they use.
  ~StatusMenuFixture() override {
    controller_.reset();
    service_.reset();
  }
  static void immediately(std::function<void()> task) { task(); }

  // `count` sessions, each with a loopback receiver of its own.
  KXDisplaySenderService& makeSessions(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      receivers_.push_back(std::make_unique<LoopbackReceiver>());
      LoopbackReceiver& receiver = *receivers_.back();
      store_->trust(receiver.staticPublic());
      receiver.trustSender(store_->staticPrivateKey().publicKey());
      port_ = receiver.port();
      if (i == 0) {
        KXServiceEnvironment environment = serviceEnvironment();
        environment.detectLocalInterfaces = [this] { return localLinks_; };
        service_ = std::make_unique<KXDisplaySenderService>(std::move(environment));
      } else {
        service_->addSession();
      }
      session(i).setReceiverIP("127.0.0.1");
      session(i).setLocalInterfaceIP("127.0.0.1");
    }
    return *service_;
  }

  KXDisplaySenderSession& session(std::size_t i) { return *service_->sessions()[i]; }

  void connect(std::size_t i) {
    session(i).connect(false);
    LoopbackReceiver& receiver = *receivers_[i];
    ASSERT_TRUE(waitUntil([&] { return receiver.established() && session(i).isConnected(); }))
        << session(i).statusText();
  }

  // The receiver's display profile with what it offers; the session starts streaming on it.
  void stream(std::size_t i, ProfileOffers offers) {
    std::string profile =
        "{\"receiverName\":\"Studio\",\"panelWidth\":320,\"panelHeight\":180,\"modeWidth\":320,\"modeHeight\":180,"
        "\"refreshRate\":60,\"hiDPI\":false,\"captureWidth\":320,\"captureHeight\":180";
    if (offers.nightShift) profile += ",\"supportsNightShift\":true";
    if (offers.trueTone) profile += ",\"supportsTrueTone\":true";
    if (offers.ownDesktop) profile += ",\"supportsOwnDesktop\":true";
    profile += "}";
    receivers_[i]->sendSealed(0x11, session_test::ascii(profile));
    ASSERT_TRUE(waitUntil([&] { return session(i).isStreaming(); })) << session(i).statusText();
  }

  KXDisplaySenderStatusItemController& makeController() {
    KXDisplaySenderStatusItemController::Environment environment;
    environment.scheduler = &scheduler_;
    environment.commands.checkForUpdates = [this] { ++updateChecks_; };
    environment.commands.copyDiagnostics = [this] { ++diagnosticsCopies_; };
    environment.reduceMotion = [this] { return reduceMotion_; };
    environment.remoteDesktopViewerRunning = [this] { return viewerRunning_; };
    environment.openDisplaysSettings = [this] { ++displaysSettingsOpened_; };
    environment.trayAvailable = &KXMainWindowPresence::trayAvailable;
    environment.mainWindowHidden = [] {
      return KXMainWindowPresence::policy() != KXMainWindowPresence::Policy::regular;
    };
    environment.showMainWindow = &KXMainWindowPresence::show;
    environment.iconObserver = [this](const QImage& image) { icons_.push_back(image); };
    controller_ = std::make_unique<KXDisplaySenderStatusItemController>(*service_, std::move(environment));
    return *controller_;
  }

  QMenu& open() {
    controller_->menu().popup(QPoint(0, 0));
    return controller_->menu();
  }
  void close() { controller_->menu().hide(); }

  // One line per item: separators as "---", submenus as "title >" followed by their items indented,
  // "(off)" for disabled and "[x]" for checked items, custom rows as "<…>".
  static std::vector<std::string> tree(const QMenu& menu, const std::string& indent = "") {
    std::vector<std::string> lines;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) {
        lines.push_back(indent + "---");
        continue;
      }
      if (auto* slider = qobject_cast<KXMenuSliderItem*>(action)) {
        lines.push_back(indent + "<slider " + slider->slider()->accessibleName().toStdString() + ">");
        continue;
      }
      if (auto* widget = qobject_cast<QWidgetAction*>(action)) {
        if (auto* row = qobject_cast<KXMenuToggleRowView*>(widget->defaultWidget())) {
          std::string line = indent + "<toggles";
          for (std::size_t i = 0; i < row->buttons().size(); ++i)
            line += " " + row->buttons()[i]->accessibleName().toStdString() + "=" +
                    row->stateField(static_cast<int>(i))->text().toStdString();
          lines.push_back(line + ">");
          continue;
        }
      }
      std::string line = indent + action->text().toStdString();
      if (action->menu() != nullptr) line += " >";
      if (!action->isEnabled()) line += " (off)";
      if (action->isChecked()) line += " [x]";
      lines.push_back(line);
      if (action->menu() != nullptr) {
        const std::vector<std::string> sub = tree(*action->menu(), indent + "  ");
        lines.insert(lines.end(), sub.begin(), sub.end());
      }
    }
    return lines;
  }

  static QAction* item(const QMenu& menu, const std::string& text) {
    for (QAction* action : menu.actions()) {
      if (action->text().toStdString() == text) return action;
      if (action->menu() != nullptr)
        if (QAction* inner = item(*action->menu(), text)) return inner;
    }
    return nullptr;
  }

  static KXMenuToggleRowView* toggleRow(const QMenu& menu) {
    for (QAction* action : menu.actions())
      if (auto* widget = qobject_cast<QWidgetAction*>(action))
        if (auto* row = qobject_cast<KXMenuToggleRowView*>(widget->defaultWidget())) return row;
    return nullptr;
  }

  static QSlider* slider(const QMenu& menu) {
    for (QAction* action : menu.actions())
      if (auto* slider = qobject_cast<KXMenuSliderItem*>(action)) return slider->slider();
    return nullptr;
  }

  qv::display::MemoryDisplayServer displays_;
  std::unique_ptr<KXVirtualDisplayModeMemory> modeMemory_;
  KXHardwareEncoderProbe probe_;
  std::vector<std::unique_ptr<LoopbackReceiver>> receivers_;
  std::unique_ptr<KXDisplaySenderStatusItemController> controller_;
  int updateChecks_ = 0;
  int diagnosticsCopies_ = 0;
  int displaysSettingsOpened_ = 0;
  std::vector<KXLocalLinkInterface> localLinks_;
  bool reduceMotion_ = false;
  bool viewerRunning_ = false;
  std::vector<QImage> icons_;
};

}  // namespace status_menu_test
