#include "sender/shell/automation/automation_request.h"

#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "sender/texts/plain_text.h"

namespace {

bool startsWithDashes(const std::string& argument) { return argument.rfind("--", 0) == 0; }

std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Read with the sign so that the most negative number fits.
  const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
  return value;
}

// The query's items in order; an item without "=" has no value.
std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(const QUrl& url) {
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  if (!url.hasQuery()) return items;
  const QString query = url.query(QUrl::FullyEncoded);
  for (const QString& item : query.split(QLatin1Char('&'))) {
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? item : item.left(equals);
    std::string decodedName = QUrl::fromPercentEncoding(name.toUtf8()).toStdString();
    if (equals < 0) {
      items.emplace_back(std::move(decodedName), std::nullopt);
    } else {
      items.emplace_back(std::move(decodedName), QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()).toStdString());
    }
  }
  return items;
}

}  // namespace

std::optional<std::string> KXAutomationInput::firstPresent(const KXAutomationParameters& parameters,
                                                           std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto found = parameters.find(key); found != parameters.end()) return found->second;
  }
  return std::nullopt;
}

std::optional<KXAutomationRequest> KXAutomationInput::fromArguments(const std::vector<std::string>& arguments) {
  std::optional<std::string> action;
  KXAutomationParameters parameters;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--connect") {
      action = "connect";
    } else if (argument == "--disconnect") {
      action = "disconnect";
    } else if (startsWithDashes(argument)) {
      std::string value;
      if (i + 1 < arguments.size() && !startsWithDashes(arguments[i + 1])) value = arguments[++i];
      parameters[kxAsciiLowercased(std::string_view(argument).substr(2))] = std::move(value);
    }
  }
  if (!action) return std::nullopt;
  return KXAutomationRequest{*action, std::move(parameters)};
}

bool KXAutomationInput::isAutomationURL(const QString& text) {
  return text.section(QLatin1Char(':'), 0, 0).compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0 &&
         text.contains(QLatin1Char(':'));
}

KXAutomationInput::URLReading KXAutomationInput::fromURL(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) {
    if (isAutomationURL(text)) return UnreadableURL{};
    return NotAutomationURL{};
  }
  if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0) return NotAutomationURL{};
  KXAutomationRequest request;
  request.action = kxAsciiLowercased(url.host(QUrl::FullyDecoded).toStdString());
  for (auto& [name, value] : queryItems(url)) {
    if (value) request.parameters[kxAsciiLowercased(name)] = std::move(*value);
  }
  return request;
}

bool KXAutomationInput::flagEnabled(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string word = kxAsciiLowercased(kxTrimmedText(*value));
  return word != "0" && word != "false" && word != "no" && word != "off";
}

KXTransportKind KXAutomationInput::parseTransport(const std::string& value) {
  const std::string word = kxAsciiLowercased(value);
  const bool network = word == "net" || word == "network" || word == "networklink" || word == "link";
  return network ? KXTransportKind::networkLink : KXTransportKind::thunderboltBridge;
}

std::optional<KXDisplayCaptureSource> KXAutomationInput::parseMode(const std::string& value) {
  static const std::map<std::string, KXDisplayCaptureSource, std::less<>> words = {
      {"extended", KXDisplayCaptureSource::extendedDesktop},  {"extend", KXDisplayCaptureSource::extendedDesktop},
      {"extendeddesktop", KXDisplayCaptureSource::extendedDesktop}, {"ext", KXDisplayCaptureSource::extendedDesktop},
      {"mirror", KXDisplayCaptureSource::desktopMirror},      {"mirrored", KXDisplayCaptureSource::desktopMirror},
      {"desktopmirror", KXDisplayCaptureSource::desktopMirror},
  };
  const auto found = words.find(kxAsciiLowercased(value));
  if (found == words.end()) return std::nullopt;
  return found->second;
}

std::optional<KXDisplayCapturePreset> KXAutomationInput::parsePreset(const std::string& value) {
  using P = KXDisplayCapturePreset;
  static const std::map<std::string, P::Value, std::less<>> aliases = {
      {"1080p", P::standard1080p},     {"1080", P::standard1080p},       {"fullhd", P::standard1080p},
      {"1920x1080", P::standard1080p}, {"1080p60", P::smooth1080p60},    {"fullhd60", P::smooth1080p60},
      {"smooth1080", P::smooth1080p60}, {"1440p", P::standard1440p},     {"1440", P::standard1440p},
      {"standard", P::standard1440p},  {"1440p60", P::smooth1440p60},    {"smooth", P::smooth1440p60},
      {"smooth1440", P::smooth1440p60}, {"1800p", P::smooth1800p60},     {"1800p60", P::smooth1800p60},
      {"smooth1800", P::smooth1800p60}, {"2160p", P::crisp2160p60},      {"2160p60", P::crisp2160p60},
      {"4k", P::crisp2160p60},         {"crisp", P::crisp2160p60},       {"retina4k", P::retina4k60},
      {"retina4k60", P::retina4k60},   {"4096x2304", P::retina4k60},     {"imac4k", P::retina4k60},
      {"4.5k", P::retina4_5k60},       {"retina4.5k", P::retina4_5k60},  {"retina4_5k", P::retina4_5k60},
      {"retina4_5k60", P::retina4_5k60}, {"4480x2520", P::retina4_5k60}, {"imac4.5k", P::retina4_5k60},
      {"imac24", P::retina4_5k60},     {"5k", P::native5k},              {"native", P::native5k},
      {"5120x2880", P::native5k},      {"5k60", P::native5k60Experimental}, {"native5k60", P::native5k60Experimental},
  };
  if (std::optional<P> exact = P::fromRawValue(value)) return exact;
  const auto found = aliases.find(kxAsciiLowercased(value));
  if (found == aliases.end()) return std::nullopt;
  return P(found->second);
}

KXAutomationInput::SessionIndex KXAutomationInput::resolveSessionIndex(const std::optional<std::string>& value,
                                                                       std::size_t sessionCount,
                                                                       bool createDefaultIfNeeded) {
  if (!value || value->empty()) {
    if (createDefaultIfNeeded) return std::size_t{0};
    return NoSession{};
  }
  const std::optional<std::int64_t> number = wholeNumber(*value);
  if (!number) return InvalidSession{};
  if (*number >= 1 && static_cast<std::uint64_t>(*number) <= sessionCount) return static_cast<std::size_t>(*number - 1);
  if (*number == 1 && sessionCount == 0 && createDefaultIfNeeded) return std::size_t{0};
  return InvalidSession{};
}
