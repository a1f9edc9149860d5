#include "sender/shell/app/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "sender/service/addon_store.h"
#include "sender/texts/plain_text.h"

namespace {

constexpr std::array<std::string_view, 2> kActions = {"connect", "disconnect"};
// The automation's parameters; each may take the next argument as its value.
constexpr std::array<std::string_view, 13> kParameters = {
    "receiver", "session", "mode", "preset", "transport", "path", "connection-path", "connection",
    "localip", "local-ip", "retry", "autoreconnect", "auto-reconnect"};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

KXCommandLineAnswer kxReadCommandLine(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") return KXCommandLineHelp{};
    if (argument == "--version") return KXCommandLineVersion{};
    if (argument == "--permission-status") continue;
    if (!startsWith(argument, "-")) {
      if (startsWith(kxAsciiLowercased(argument), "quorvastine:")) continue;
      return KXCommandLineUnusable{"unexpected argument '" + argument + "'"};
    }
    const std::string name = startsWith(argument, "--") ? kxAsciiLowercased(argument.substr(2)) : std::string();
    if (among(kActions, name)) continue;
    if (!among(kParameters, name)) return KXCommandLineUnusable{"unknown option '" + argument + "'"};
    if (i + 1 < arguments.size() && !startsWith(arguments[i + 1], "--")) ++i;
  }
  return KXCommandLineRun{};
}

std::string kxCommandLineUsage() {
  return "usage: quorvastine [--connect [OPTIONS] | --disconnect [--session N] | quorvastine:URL] [--help] [--version]\n"
         "Streams this machine's desktop to a Quorvastine receiver on the local network. Without arguments it\n"
         "starts (or shows) the sender's window; a second launch hands its arguments to the running one.\n"
         "\n"
         "  --connect                connect a session to a receiver\n"
         "    --receiver NAME|ADDRESS  the receiver: its name, identity or IP address (default: the one\n"
         "                             discovered, or the session's chosen one)\n"
         "    --session N              the session, counted from 1 (default: the first)\n"
         "    --mode mirror|extended   mirror this display or extend the desktop onto the receiver\n"
         "    --preset NAME            the capture preset, e.g. standard1080p, standard1440p, smooth1080p60\n"
         "    --path automatic|wired|thunderbolt|usb|ethernet|wifi\n"
         "                             probe the receiver's paths and take the fastest of this kind\n"
         "    --transport network|thunderbolt\n"
         "                             the link kind (default: network for an address, unless a cable link\n"
         "                             to it exists)\n"
         "    --local-ip ADDRESS       the local address to connect from\n"
         "    --retry                  keep reconnecting until a disconnect\n"
         "  --disconnect             end a session (--session N, default: the first)\n"
         "  quorvastine:URL          the same as a URL, e.g. quorvastine://connect?receiver=192.0.2.7\n"
         "  --permission-status      print the input and capture permissions and exit\n"
         "  --help                   this text\n"
         "  --version                the version\n";
}

std::string kxCommandLineVersion() { return std::string("quorvastine ") + KXAddonStore::kSenderVersion + "\n"; }
