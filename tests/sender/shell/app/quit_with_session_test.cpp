// The program quitting while it streams an extended desktop to a receiver: by SIGTERM, SIGINT and Ctrl+Q
// on its main window. The program always dials the receiver's fixed port, so each test process takes a
// network namespace of its own (root only) and runs its X server, session bus and receiver inside it.
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

#include "platform/input/input_injector.h"
#include "platform/input/key_table.h"
#include "tests/platform/display/display_backends.h"
#include "tests/sender/link/support/loopback_receiver.h"
#include "tests/sender/shell/app/program_fixture.h"

namespace {

using session_test::Frame;
using session_test::Key32;
using session_test::LoopbackReceiver;

constexpr std::uint16_t kReceiverPort = 54321;
constexpr std::uint8_t kSessionHello = 0x10;
constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kTeardown = 0x31;
const std::string kProfile =
    R"({"receiverName":"Studio","panelWidth":1280,"panelHeight":720,"modeWidth":1280,"modeHeight":720,)"
    R"("refreshRate":60,"hiDPI":false,"captureWidth":1280,"captureHeight":720})";

// Moves this process into a network namespace of its own with its loopback up; errno of the first
// failure, 0 on success. Done once: later tests of the process share the namespace.
int enterOwnNetwork() {
  static const int result = [] {
    if (::unshare(CLONE_NEWNET) != 0) return errno;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int error = 0;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) error = errno;
    request.ifr_flags |= IFF_UP;
    if (error == 0 && ::ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = errno;
    ::close(fd);
    return error;
  }();
  return result;
}

std::string hex(const std::uint8_t* bytes, std::size_t size) {
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.pop_back();
  return text;
}

bool writePrivateFile(const QString& path, const std::string& contents) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
         file.write(contents.data(), static_cast<qint64>(contents.size())) == static_cast<qint64>(contents.size());
}

bool isVideo(std::uint8_t type) { return type >= 0x20 && type <= 0x24 && type != 0x23; }

enum class Quit { controlQ, sigterm, sigint };

const char* name(Quit way) {
  switch (way) {
    case Quit::controlQ: return "ControlQ";
    case Quit::sigterm: return "SIGTERM";
    case Quit::sigint: return "SIGINT";
  }
  return "";
}
void PrintTo(Quit way, std::ostream* out) { *out << name(way); }

class QuitWithSessionTest : public ProgramFixture, public ::testing::WithParamInterface<Quit> {
 protected:
  void SetUp() override {
    if (const int error = enterOwnNetwork()) GTEST_SKIP() << "no network namespace: " << std::strerror(error);
    ProgramFixture::SetUp();
    std::string error;
    ASSERT_TRUE(screen_.start(&error)) << error;
    receiver_.emplace(kReceiverPort);
    ASSERT_GE(sodium_init(), 0);
    pairEarlier();
  }

  // A sender and receiver that paired before: each side trusts the other's key, so no PIN is asked.
  void pairEarlier() {
    Key32 secret{}, senderPublic{};
    randombytes_buf(secret.data(), secret.size());
    crypto_scalarmult_base(senderPublic.data(), secret.data());
    receiver_->trustSender(senderPublic);
    const Key32 receiverPublic = receiver_->staticPublic();
    const QString folder = root_.filePath("data/Quorvastine");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(writePrivateFile(folder + "/sender_identity.key", hex(secret.data(), secret.size()) + "\n"));
    ASSERT_TRUE(writePrivateFile(folder + "/trusted_receivers.txt",
                                 hex(receiverPublic.data(), receiverPublic.size()) + "\n"));
  }

  // Waits for `done` while the program's output is read on; false after 30 s or when the program ends.
  bool waitReading(QProcess& program, const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
      if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
      program.waitForReadyRead(20);
      log(program);
    }
    return true;
  }

  bool received(std::uint8_t type) {
    const std::vector<Frame> frames = receiver_->received();
    return std::any_of(frames.begin(), frames.end(), [type](const Frame& frame) { return frame.type == type; });
  }

  bool streams() {
    const std::vector<Frame> frames = receiver_->received();
    return std::any_of(frames.begin(), frames.end(), [](const Frame& frame) { return isVideo(frame.type); });
  }

  bool hasSenderMonitor() { return screen_.xrandr("--listmonitors | grep -q ' QV-'"); }

  // The program dials the receiver from its launch URL; the receiver's profile asks for an extended desktop.
  // Other tests advertise receivers on the machine's avahi-daemon, and one resolved on loopback matches
  // 127.0.0.1 and is then dialled at its own address; with no system bus the program finds none.
  QProcess& startStreaming() {
    QProcessEnvironment env = environment(false, screen_.display());
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root_.filePath("no-system-bus"));
    QProcess& program = launch({"quorvastine://connect?receiver=127.0.0.1&localip=127.0.0.1&mode=extended"}, env);
    EXPECT_TRUE(waitReading(program, [&] { return received(kSessionHello); })) << log(program).toStdString();
    receiver_->sendSealed(kDisplayProfile, session_test::Bytes(kProfile.begin(), kProfile.end()));
    EXPECT_TRUE(waitReading(program, [&] { return streams(); })) << log(program).toStdString();
    return program;
  }

  void pressControlQ() {
    const Window window = mappedMainWindow(screen_.display());
    ASSERT_NE(window, 0u);
    Display* x = XOpenDisplay(screen_.display().c_str());
    ASSERT_NE(x, nullptr);
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    qv::input::InputError error;
    auto keyboard = qv::input::openX11InputInjector(screen_.display(), &error);
    ASSERT_NE(keyboard, nullptr);
    const qv::input::MacKeyCode q = qv::input::macKeyCodeForKeysym(XK_q).value();
    keyboard->keyDown(qv::input::kMacControl);
    keyboard->keyDown(q);
    keyboard->keyUp(q);
    keyboard->keyUp(qv::input::kMacControl);
  }

  void quit(QProcess& program) {
    switch (GetParam()) {
      case Quit::controlQ: pressControlQ(); break;
      case Quit::sigterm: ::kill(static_cast<pid_t>(program.processId()), SIGTERM); break;
      case Quit::sigint: ::kill(static_cast<pid_t>(program.processId()), SIGINT); break;
    }
  }

  qv::display::test::X11Backend screen_;
  std::optional<LoopbackReceiver> receiver_;
};

TEST_P(QuitWithSessionTest, TearsTheSessionDownAndLeavesNoMonitor) {
  QProcess& program = startStreaming();
  ASSERT_TRUE(streams()) << log(program).toStdString();
  ASSERT_TRUE(hasSenderMonitor());

  QElapsedTimer quitting;
  quitting.start();
  quit(program);
  ASSERT_TRUE(program.waitForFinished(20000)) << log(program).toStdString();
  const qint64 took = quitting.elapsed();
  std::printf("quit took %lld ms (goal 2500 ms)\n", static_cast<long long>(took));
  EXPECT_LT(took, 10000);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);

  const std::vector<Frame> frames = receiver_->received();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().type, kTeardown) << "the teardown is the last packet";
  EXPECT_EQ(std::string(frames.back().payload.begin(), frames.back().payload.end()), R"({"reason":"sender_quit"})");
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const Frame& frame) { return frame.type == kTeardown; }),
            1);

  const QString output = log(program);
  const auto stopped = output.indexOf("stop: reason=sender_quit connected=true streaming=true");
  const auto terminated = output.indexOf("quit: virtual audio and camera devices marked disconnected");
  EXPECT_GE(stopped, 0) << output.toStdString();
  EXPECT_GT(terminated, stopped) << output.toStdString();
  EXPECT_EQ(output.count("quit: virtual audio and camera devices marked disconnected"), 1);
  EXPECT_FALSE(hasSenderMonitor()) << "the extended desktop's monitor outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWithSessionTest, ::testing::Values(Quit::controlQ, Quit::sigterm, Quit::sigint),
                         [](const auto& info) { return std::string(name(info.param)); });

}  // namespace
