#pragma once
// The program's command line, read before any window, lock or socket: "--help" and "--version" are
// answered, and an option the program does not know is refused. What the rest asks for is the
// automation's (launch arguments and "quorvastine:" URLs).

#include <string>
#include <variant>
#include <vector>

struct KXCommandLineRun {};
struct KXCommandLineHelp {};
struct KXCommandLineVersion {};
struct KXCommandLineUnusable {
  std::string reason;
};
using KXCommandLineAnswer = std::variant<KXCommandLineRun, KXCommandLineHelp, KXCommandLineVersion, KXCommandLineUnusable>;

// `arguments` without the program. An option's value is the next argument unless that starts with "--".
KXCommandLineAnswer kxReadCommandLine(const std::vector<std::string>& arguments);
// What "--help" prints.
std::string kxCommandLineUsage();
// What "--version" prints.
std::string kxCommandLineVersion();
