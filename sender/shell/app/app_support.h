#pragma once
// Where the sender keeps its files: the user's data folder ($XDG_DATA_HOME, else ~/.local/share), under
// which the product's own folder "Quorvastine" lies. The folder is not created here.

#include <filesystem>
#include <optional>

namespace KZAppSupport {

// None when no home folder is known (the files then are not written at all, never to /tmp).
std::optional<std::filesystem::path> baseURL();

}  // namespace KZAppSupport
