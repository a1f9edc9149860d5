#pragma once
// The real receiver (start-up, main-loop passes, dispatch) in this process, on a virtual clock, with a
// test socket as its sender.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/context/context.h"
#include "sender_peer.h"
#include "tests/support/temp_folder.h"

namespace qvtest {

class ReceiverHarness {
 public:
  // `prepare` runs on the trust-store folder (not created yet) before the receiver starts.
  explicit ReceiverHarness(const std::function<void(const std::filesystem::path& sec_dir)>& prepare = {});
  ~ReceiverHarness();

  kx_receiver_context& ctx() { return *ctx_; }
  std::uint64_t& now() { return now_; }
  const TempFolder& folder() const { return folder_; }

  // Runs loop passes (without sleeping) until `done` holds or 2 s of real time pass.
  template <typename Done>
  bool pump_until(Done done) {
    for (int i = 0; i < 2000; ++i) {
      pass();
      if (done()) return true;
      wait_a_little();
    }
    return false;
  }
  void pass();
  // Runs `passes` passes with a short real pause between them.
  void pump_for(int passes);

  // Connects a (new) test sender and waits for the receiver's secure hello.
  Bytes connect();
  void send(const Bytes& bytes);
  // The next frame from the receiver, pumping while waiting; none when the connection ended.
  std::optional<Frame> next_frame();
  // True when the receiver closed the connection (end of stream after any frames still unread).
  bool closed_by_receiver();
  // Frames received so far that were not taken yet.
  std::vector<Frame> drain_frames();

  // Completes the handshake with `sender` (mode 1 when its key is trusted, else mode 2 with the PIN).
  bool handshake(SenderPeer& sender, bool pin_pairing);
  // The next sealed frame from the receiver, opened by `sender`. The display-tweak reports (0x38) that the
  // receiver sends on its own are passed over unless `keep_tweak_reports` is set.
  std::optional<Frame> next_app_frame(SenderPeer& sender);
  bool keep_tweak_reports = false;

 private:
  static std::uint64_t clock(void* arg);
  static void wait_a_little();
  bool read_available();
  std::optional<Frame> take_frame();

  TempFolder folder_;
  std::unique_ptr<kx_receiver_context> ctx_;
  std::uint64_t now_ = 5000000;
  int peer_ = -1;
  Bytes inbox_;
  bool peer_eof_ = false;
};

}  // namespace qvtest
