#pragma once
// Where the running program lies: outside an installed place (a download or an unpacked archive) it cannot
// update itself or open at login, and the launch alert says so. Plain synchronous calls, safe from any
// thread, except the launch alert (main thread).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sender/texts/display_sender_language.h"

class KZAppLocation {
 public:
  KZAppLocation() = delete;

  // Where the running program lies: `notInstalled` (with the installed copy, when there is one),
  // `installed` (under /usr, /opt or ~/.local) or `development` (in a CMake build tree, /tmp or /var/tmp).
  struct Location {
    enum Kind { notInstalled, installed, development };
    Kind kind = notInstalled;
    std::optional<std::filesystem::path> installedCopy;  // only with notInstalled
    bool operator==(const Location&) const = default;
  };
  static constexpr const char* kInstalledCopies[] = {"/usr/bin/quorvastine", "/usr/local/bin/quorvastine"};
  // The folder "Quit and Show Applications" opens, below the home folder.
  static constexpr const char* kUserProgramsFolder = ".local/bin";

  static Location of(const std::filesystem::path& programPath, const std::filesystem::path& homeDirectory,
                     const std::function<bool(const std::string&)>& fileExists);

  // What the launch alert does when its first button is chosen.
  struct Actions {
    std::function<void(const std::filesystem::path& folder)> openFolder;
    // Starts the installed copy as a new instance; the copy is quit afterwards whatever the outcome.
    std::function<void(const std::filesystem::path& program)> startCopy;
    std::function<void()> quit;
  };
  // The alert's four texts for a location and a language.
  struct AlertTexts {
    std::string message, informative, firstButton, secondButton;
  };
  static AlertTexts alertTexts(bool withInstalledCopy, KXDisplaySenderLanguage language);
  // Shows the modal alert when `location` is notInstalled; nothing otherwise, nor when the test-run
  // variable is set. "Not Now" changes nothing.
  static void checkAtLaunch(const Location& location, KXDisplaySenderLanguage language, const Actions& actions);
};
