#pragma once
// A picture of the receiver's window saved for a person to look at.

#include <string>

#include "tests/support/receiver_window.h"

// Writes the picture as an RGB PNG; false on failure.
bool writePNG(const qv::test::WindowPicture& picture, const std::string& path);
