#pragma once
// The video pipeline's framed packets go out on the session's secure channel: sealed and written on its
// send queue behind everything handed over before them.

#include <functional>
#include <memory>

#include "sender/link/secure/secure_session.h"
#include "sender/link/secure/secure_transport.h"
#include "sender/pipeline/video_packet_sink.h"

// `onHandedOver` runs on the caller's thread for every packet handed to the channel.
std::shared_ptr<KXVideoPacketSink> makeSessionVideoSink(
    std::shared_ptr<KZSecureSession> secureSession, std::weak_ptr<KZSecureTransport> connection,
    std::function<void(KXMonitorPacketType, std::size_t frameBytes)> onHandedOver);
