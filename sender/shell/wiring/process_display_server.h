#pragma once
// The display server of this process: the X server named by DISPLAY, opened on first use and kept until
// exit, with the one mode memory of the process. Without an X server it is a server that is gone: it
// lists no displays and makes none.

#include <memory>

#include "sender/display/session_display_services.h"

std::unique_ptr<KXSessionDisplayServices> kxProcessDisplayServices();
