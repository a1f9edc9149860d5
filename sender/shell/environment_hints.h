#pragma once
// Conditions of this machine that get in the sender's way: the program running from outside an installed
// place (a download or an unpacked archive, where it cannot update itself or open at login), and a VPN
// that may capture the traffic to the receiver. Plain synchronous calls, safe from any thread, except the
// launch alert (main thread).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sender/texts/display_sender_language.h"

class KZEnvironmentHints {
 public:
  KZEnvironmentHints() = delete;

  // Where the running program lies: `notInstalled` (with the installed copy, when there is one),
  // `installed` (under /usr, /opt or ~/.local) or `development` (in a CMake build tree, /tmp or /var/tmp).
  struct AppLocation {
    enum Kind { notInstalled, installed, development };
    Kind kind = notInstalled;
    std::optional<std::filesystem::path> installedCopy;  // only with notInstalled
    bool operator==(const AppLocation&) const = default;
  };
  static constexpr const char* kInstalledCopies[] = {"/usr/bin/quorvastine", "/usr/local/bin/quorvastine"};
  // The folder "Quit and Show Applications" opens, below the home folder.
  static constexpr const char* kUserProgramsFolder = ".local/bin";

  static AppLocation appLocation(const std::filesystem::path& programPath, const std::filesystem::path& homeDirectory,
                                 const std::function<bool(const std::string&)>& fileExists);

  // What the launch alert does when its first button is chosen.
  struct AppLocationActions {
    std::function<void(const std::filesystem::path& folder)> openFolder;
    // Starts the installed copy as a new instance; the copy is quit afterwards whatever the outcome.
    std::function<void(const std::filesystem::path& program)> startCopy;
    std::function<void()> quit;
  };
  // The alert's four texts for a location and a language.
  struct AppLocationAlertTexts {
    std::string message, informative, firstButton, secondButton;
  };
  static AppLocationAlertTexts appLocationAlertTexts(bool withInstalledCopy, KXDisplaySenderLanguage language);
  // Shows the modal alert when `location` is notInstalled; nothing otherwise, nor when the test-run
  // variable is set. "Not Now" changes nothing.
  static void checkAppLocationAtLaunch(const AppLocation& location, KXDisplaySenderLanguage language,
                                       const AppLocationActions& actions);

  // Names of the up and running IPv4 interfaces named like a VPN ("utun", "ipsec", "ppp", "tun", "tap",
  // "wg"), not counting addresses in 100.64.0.0/10 or 169.254.0.0/16; sorted, distinct; empty when the
  // interface list cannot be read.
  static std::vector<std::string> activeVPNInterfaces();

  // The local interface the system would route to the dotted-quad address through ("lo" for a loopback
  // source); none when the address does not parse or no route is found.
  static std::optional<std::string> routeInterface(const std::string& ipv4);

  // The one-paragraph advice naming the VPN interfaces: Chinese when asked, else English translated into
  // the current interface language.
  static std::string vpnHint(const std::vector<std::string>& interfaces, bool isChinese);
};
