#pragma once
// Test doubles for the video pipeline: a queue drained by hand, a clock set by hand, a sink that records
// what it is given and an encoder whose key frames and output timing the test decides.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "platform/codec/video_encoder.h"
#include "platform/dispatch/clock.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/pipeline/video_packet_sink.h"

struct ManualQueue {
  std::deque<std::function<void()>> work;
  void post(std::function<void()> item) { work.push_back(std::move(item)); }
  void drain() {
    while (!work.empty()) {
      auto item = std::move(work.front());
      work.pop_front();
      item();
    }
  }
};

class ManualClock final : public qv::dispatch::Clock {
 public:
  qv::dispatch::TimePoint now() const override { return qv::dispatch::TimePoint(qv::dispatch::Duration(nanos)); }
  void setSeconds(double seconds) { nanos = static_cast<std::int64_t>(seconds * 1e9); }
  std::int64_t nanos = 0;
};

class RecordingSink final : public KXVideoPacketSink {
 public:
  struct Sent {
    KXMonitorPacketType type;
    KXBytes payload;
  };
  // Keeps the type and payload of each frame, checking its length field on the way.
  void send(KXBytes frame, Completion completion) override {
    EXPECT_GE(frame.size(), KXMonitorProtocol::kHeaderSize);
    EXPECT_EQ(KXMonitorProtocol::readBE32(frame, 0), frame.size() - KXMonitorProtocol::kLengthFieldSize);
    sent.push_back({static_cast<KXMonitorPacketType>(frame[KXMonitorProtocol::kLengthFieldSize]),
                    KXBytes(frame.begin() + KXMonitorProtocol::kHeaderSize, frame.end())});
    if (completeAtOnce) {
      completion(KXVideoSendResult{});
    } else {
      held.push_back(std::move(completion));
    }
  }
  void complete(KXVideoSendResult result) {
    auto completion = std::move(held.front());
    held.pop_front();
    completion(result);
  }
  std::vector<std::uint8_t> types() const {
    std::vector<std::uint8_t> out;
    for (const auto& s : sent) out.push_back(static_cast<std::uint8_t>(s.type));
    return out;
  }

  bool completeAtOnce = true;
  std::vector<Sent> sent;
  std::deque<Completion> held;
};

// Frame n (from 0) is a key frame when n % keyEvery == 0. Outputs go out at once unless held.
class FakeEncoder final : public qv::codec::VideoEncoder {
 public:
  FakeEncoder(OutputHandler handler, int keyEvery, std::vector<std::vector<std::uint8_t>> sets)
      : handler_(std::move(handler)), keyEvery_(keyEvery), sets_(std::move(sets)) {}

  bool encode(const qv::pixel::PixelBufferRef&, std::int64_t pts, bool) override {
    qv::codec::EncodedFrame frame;
    frame.keyFrame = submitted % keyEvery_ == 0;
    if (frame.keyFrame) frame.parameterSets = sets_;
    frame.accessUnit = {0, 0, 0, 1, static_cast<std::uint8_t>(submitted)};
    frame.presentationTimeNs = pts;
    submitted += 1;
    held_.push_back({true, frame});
    if (!holdOutputs) release();
    return true;
  }
  bool setAverageBitRate(std::int64_t bitsPerSecond) override {
    rates.push_back(bitsPerSecond);
    return true;
  }
  void flush() override { release(); }
  std::string implementationName() const override { return "fake"; }
  void release() {
    while (!held_.empty()) {
      auto output = std::move(held_.front());
      held_.pop_front();
      handler_(std::move(output));
    }
  }

  bool holdOutputs = false;
  int submitted = 0;
  std::vector<std::int64_t> rates;

 private:
  OutputHandler handler_;
  int keyEvery_;
  std::vector<std::vector<std::uint8_t>> sets_;
  std::deque<qv::codec::EncodeOutput> held_;
};
