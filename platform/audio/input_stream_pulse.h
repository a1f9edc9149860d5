#pragma once
// InputStream over a PulseAudio server. The default source is PULSE_SOURCE when set, else the server's
// default. Echo cancellation loads module-echo-cancel on that source for the stream's lifetime and records
// its cancelled output; the module is unloaded when the stream ends.

#include <memory>
#include <string>

#include "platform/audio/input_stream.h"

namespace qv::audio {

// A started recording, or nullptr with `error` set (no server, no source, the echo canceller refused, the
// stream refused).
std::unique_ptr<InputStream> openPulseInput(const InputOptions& options, InputBlockHandler onBlock, std::string* error);

}  // namespace qv::audio
