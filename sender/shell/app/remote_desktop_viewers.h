#pragma once
// Whether a remote-desktop viewer runs on this computer: one that shows the receiver's screen while the
// receiver shows this computer's picture repeats the picture inside itself. No Qt.

#include <array>
#include <filesystem>
#include <string_view>

inline constexpr std::array<std::string_view, 4> kRemoteDesktopViewerNames{"vncviewer", "xtigervncviewer", "remmina",
                                                                           "krdc"};

// Looks at each process's command name under `procRoot`.
bool kxRemoteDesktopViewerRunning(const std::filesystem::path& procRoot = "/proc");
