#pragma once
// The receiver's folders. The application-support folder is $XDG_DATA_HOME (default ~/.local/share, with
// the home folder taken from the password database when HOME is unset); never a temporary folder.

#include <string>

inline constexpr const char* KX_PATHS_RECEIVER_FOLDER = "Quorvastine Receiver";
inline constexpr const char* KX_PATHS_OLD_RECEIVER_FOLDER = "Mirelkant Receiver";
inline constexpr const char* KX_PATHS_TRUST_STORE_FOLDER = "Quorvastine";

// The application-support folder; 0, or -1 when no home folder can be found.
[[nodiscard]] int kx_paths_data_home(std::string& out);
// "<application support>/<name>"; 0 or -1.
[[nodiscard]] int kx_paths_support_subfolder(const char* name, std::string& out);

// The folder for this user's lock files: "$XDG_RUNTIME_DIR/quorvastine-receiver" when XDG_RUNTIME_DIR is an
// absolute path, else "<temporary folder>/quorvastine-receiver-<uid>"; made private as below. 0 or -1.
[[nodiscard]] int kx_paths_runtime_folder(std::string& out);

// Creates every missing component with mode 0700. The folder itself must be a directory of this user that
// nobody else may write to, checked through an open handle (read and search bits of others are taken
// away). 0 or -1 (with a line on standard error).
[[nodiscard]] int kx_paths_make_private_folder(const std::string& path);
