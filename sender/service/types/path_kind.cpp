// Path kinds, the words that name a path preference, and the choice of the best measured path.
#include <algorithm>
#include <cmath>
#include <map>

#include "sender/service/types/connection_diagnostics.h"
#include "sender/texts/plain_text.h"

namespace {

std::string normalizedWord(std::string_view text) {
  std::string word;
  for (char c : kxTrimmedText(text)) {
    if (c != ' ' && c != '-' && c != '_') word.push_back(c);
  }
  return kxAsciiLowercased(word);
}

const std::map<std::string, KXConnectionPathPreference, std::less<>>& preferenceWords() {
  using P = KXConnectionPathPreference;
  static const std::map<std::string, P, std::less<>> words = {
      {"auto", P::automatic}, {"automatic", P::automatic}, {"automatico", P::automatic}, {"best", P::automatic},
      {"alwaysavailable", P::automatic}, {"sempredisponibile", P::automatic},
      {"wired", P::wired}, {"cable", P::wired}, {"cabled", P::wired}, {"cableonly", P::wired},
      {"solocavo", P::wired}, {"onlycable", P::wired},
      {"tb", P::thunderbolt}, {"thunderbolt", P::thunderbolt}, {"thunderboltbridge", P::thunderbolt},
      {"bridge", P::thunderbolt},
      {"usb", P::usb}, {"usb4", P::usb}, {"usbc", P::usb}, {"directusb", P::usb},
      {"ethernet", P::ethernet}, {"eth", P::ethernet}, {"lan", P::ethernet},
      {"wifi", P::wifi}, {"wireless", P::wifi}, {"wlan", P::wifi},
  };
  return words;
}

// Whether `a` goes in front of `b` in the near-best set.
bool rankedBefore(const KXConnectionMeasurement& a, const KXConnectionMeasurement& b) {
  if (std::abs(a.connectLatencyMilliseconds - b.connectLatencyMilliseconds) > 0.25)
    return a.connectLatencyMilliseconds < b.connectLatencyMilliseconds;
  if (a.candidate.kind != b.candidate.kind) return a.candidate.kind < b.candidate.kind;
  return a.throughputGbps > b.throughputGbps;
}

}  // namespace

std::string_view rawValue(KXConnectionPathKind kind) {
  switch (kind) {
    case KXConnectionPathKind::thunderbolt: return "thunderbolt";
    case KXConnectionPathKind::usb: return "usb";
    case KXConnectionPathKind::ethernet: return "ethernet";
    case KXConnectionPathKind::wifi: return "wifi";
  }
  return "";
}

std::string_view rawValue(KXConnectionPathPreference preference) {
  switch (preference) {
    case KXConnectionPathPreference::automatic: return "automatic";
    case KXConnectionPathPreference::wired: return "wired";
    case KXConnectionPathPreference::thunderbolt: return "thunderbolt";
    case KXConnectionPathPreference::usb: return "usb";
    case KXConnectionPathPreference::ethernet: return "ethernet";
    case KXConnectionPathPreference::wifi: return "wifi";
  }
  return "";
}

std::optional<KXConnectionPathPreference> parseConnectionPathPreference(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto& words = preferenceWords();
  const auto found = words.find(normalizedWord(*text));
  if (found == words.end()) return std::nullopt;
  return found->second;
}

bool allows(KXConnectionPathPreference preference, KXConnectionPathKind kind) {
  switch (preference) {
    case KXConnectionPathPreference::automatic: return true;
    case KXConnectionPathPreference::wired: return kind != KXConnectionPathKind::wifi;
    case KXConnectionPathPreference::thunderbolt: return kind == KXConnectionPathKind::thunderbolt;
    case KXConnectionPathPreference::usb: return kind == KXConnectionPathKind::usb;
    case KXConnectionPathPreference::ethernet: return kind == KXConnectionPathKind::ethernet;
    case KXConnectionPathPreference::wifi: return kind == KXConnectionPathKind::wifi;
  }
  return false;
}

std::optional<KXConnectionMeasurement> KXConnectionDiagnostics::selectBestMeasurement(
    const std::vector<KXConnectionMeasurement>& measurements, KXConnectionPathPreference preference) {
  std::vector<KXConnectionMeasurement> allowed;
  std::copy_if(measurements.begin(), measurements.end(), std::back_inserter(allowed),
               [&](const auto& m) { return allows(preference, m.candidate.kind); });
  if (allowed.empty()) return std::nullopt;
  double best = 0;
  for (const auto& m : allowed) best = std::max(best, m.throughputGbps);
  std::vector<KXConnectionMeasurement> ranked;
  for (const auto& m : allowed) {
    if (m.throughputGbps < 0.9 * best) continue;
    // Insertion as written: the rule need not be transitive, so each one moves forward step by step.
    ranked.push_back(m);
    for (std::size_t i = ranked.size() - 1; i > 0 && rankedBefore(ranked[i], ranked[i - 1]); --i)
      std::swap(ranked[i], ranked[i - 1]);
  }
  return ranked.front();
}
