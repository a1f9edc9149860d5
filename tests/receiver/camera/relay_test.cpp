// The real receiver's camera relay on the synthetic camera: the sender gets parameter sets, then a key
// frame that decodes to the camera's picture; stopping closes the camera and empties the queue.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/camera/camera_synthetic.h"
#include "receiver/camera/camera.h"
#include "receiver/menu/privacy_prefs.h"
#include "receiver/session/media.h"
#include "receiver_harness.h"
#include "session_steps.h"

namespace {

using qvtest::Bytes;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void append_annex_b(Bytes& out, const std::uint8_t* nal, std::size_t len) {
  out.insert(out.end(), {0, 0, 0, 1});
  out.insert(out.end(), nal, nal + len);
}

// The luma plane of the one picture that 0x26 + 0x27 decode to; empty when it does not decode.
std::vector<std::uint8_t> decode_luma(const Bytes& sets, const Bytes& frame, int* width, int* height) {
  Bytes stream;
  const std::uint32_t sps_len = be32(sets, 2);
  append_annex_b(stream, sets.data() + 6, sps_len);
  append_annex_b(stream, sets.data() + 10 + sps_len, be32(sets, 6 + sps_len));
  for (std::size_t at = 0; at + 4 <= frame.size();) {
    const std::uint32_t len = be32(frame, at);
    append_annex_b(stream, frame.data() + at + 4, len);
    at += 4 + len;
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* pic = av_frame_alloc();
  pkt->data = stream.data();
  pkt->size = static_cast<int>(stream.size());
  std::vector<std::uint8_t> luma;
  avcodec_send_packet(ctx, pkt);
  avcodec_send_packet(ctx, nullptr);
  if (avcodec_receive_frame(ctx, pic) == 0) {
    *width = pic->width;
    *height = pic->height;
    for (int y = 0; y < pic->height; ++y)
      luma.insert(luma.end(), pic->data[0] + y * pic->linesize[0], pic->data[0] + y * pic->linesize[0] + pic->width);
  }
  av_frame_free(&pic);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return luma;
}

double psnr(const std::vector<std::uint8_t>& a, const qv::pixel::Plane& b) {
  double sum = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const double d = double(a[y * b.width + x]) - double(b.data[y * b.stride + x]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(b.width) * b.height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A session with a trusted sender, on the synthetic camera.
class CameraRelay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qvtest::trusted_handshake(r, sender)); }
  kx_camera_capture* camera() { return r.ctx().camera.capture; }
  ReceiverHarness r;
  SenderPeer sender;
};

TEST_F(CameraRelay, KeyFrameAfterParameterSetsDecodesToTheCameraPicture) {
  ASSERT_TRUE(r.next_app_frame(sender));  // the display profile

  // A width of 100 and 60 fps: the 640 x 480 preset at 30 fps.
  r.send(sender.seal(0x3B, std::string("{\"active\":true,\"width\":100,\"height\":50,\"fps\":60}")));
  auto sets = r.next_app_frame(sender);
  for (int i = 0; i < 100 && sets && sets->type != 0x26; ++i) sets = r.next_app_frame(sender);
  ASSERT_TRUE(sets && sets->type == 0x26);
  ASSERT_GE(sets->payload.size(), 12u);
  EXPECT_EQ(sets->payload[0], 1);
  EXPECT_EQ(sets->payload[1], 2);
  const auto frame = r.next_app_frame(sender);
  ASSERT_TRUE(frame && frame->type == 0x27);
  std::vector<int> nal_types;
  for (std::size_t at = 0; at + 4 < frame->payload.size(); at += 4 + be32(frame->payload, at))
    nal_types.push_back(frame->payload[at + 4] & 0x1F);
  EXPECT_NE(std::find(nal_types.begin(), nal_types.end(), 5), nal_types.end()) << "an IDR slice";
  EXPECT_EQ(std::find_if(nal_types.begin(), nal_types.end(), [](int t) { return t == 7 || t == 8; }), nal_types.end())
      << "no parameter sets in band";

  int width = 0, height = 0;
  const std::vector<std::uint8_t> luma = decode_luma(sets->payload, frame->payload, &width, &height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  qv::pixel::PixelBuffer expected(qv::pixel::PixelFormat::NV12, 640, 480);
  qv::camera::drawSyntheticCameraFrame(expected, 0);
  EXPECT_GE(psnr(luma, expected.plane(0)), 30.0);

  r.send(sender.seal(0x3B, std::string("{\"active\":false}")));
  ASSERT_TRUE(r.pump_until([this] { return !kx_camera_capture_is_active(camera()); }));
  kx_camera_capture_settle(camera());
  std::uint8_t type = 0;
  Bytes left;
  EXPECT_EQ(kx_camera_capture_pop(camera(), &type, &left), 0);
  EXPECT_FALSE(kx_camera_capture_is_running(camera()));
}

TEST_F(CameraRelay, RequestIsRefusedWhileTheUserDisallowsIt) {
  ASSERT_EQ(kx_privacy_prefs_store(KX_PREF_ALLOW_CAMERA_MIC, false), 0);
  r.send(sender.seal(0x3B, std::string("{\"active\":true}")));
  r.send(sender.seal(0x30, std::string("after")));
  for (auto f = r.next_app_frame(sender); f && f->type != 0x30;) f = r.next_app_frame(sender);
  EXPECT_FALSE(kx_camera_capture_is_active(camera()));
}

}  // namespace
