#pragma once
// The capture facet of a running program: requests from the link reach the session's own capture.

#include <memory>

#include "sender/pipeline/session_capture_services.h"

class KXDisplaySenderSession;

std::unique_ptr<KXSessionCaptureServices> kxSessionCaptureServices(KXDisplaySenderSession& session);
