#include "platform/display/reconfiguration_diff.h"

namespace qv::display {
namespace {

const DisplayInfo* findInfo(const std::vector<DisplayInfo>& infos, DisplayID id) {
  for (const auto& info : infos) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

ChangeFlags summaryFor(const DisplayInfo& before, const DisplayInfo& after) {
  ChangeFlags flags = 0;
  if (before.bounds.origin != after.bounds.origin || before.rootRect.origin != after.rootRect.origin) {
    flags |= kChangeMoved;
  }
  if (before.mode != after.mode) flags |= kChangeSetMode;
  if (before.isMain != after.isMain) flags |= kChangeSetMain;
  if (before.mirrorOf == 0 && after.mirrorOf != 0) flags |= kChangeMirror;
  if (before.mirrorOf != 0 && after.mirrorOf == 0) flags |= kChangeUnMirror;
  if (flags & (kChangeMoved | kChangeSetMode | kChangeMirror | kChangeUnMirror)) flags |= kChangeDesktopShapeChanged;
  return flags;
}

}  // namespace

std::vector<std::pair<DisplayID, ChangeFlags>> diffDesktops(const std::vector<DisplayInfo>& before,
                                                            const std::vector<DisplayInfo>& after) {
  std::vector<std::pair<DisplayID, ChangeFlags>> summaries;
  for (const auto& info : after) {
    const DisplayInfo* old = findInfo(before, info.id);
    const ChangeFlags flags = old ? summaryFor(*old, info) : kChangeAdd | kChangeEnabled | kChangeDesktopShapeChanged;
    if (flags != 0) summaries.emplace_back(info.id, flags);
  }
  for (const auto& info : before) {
    if (!findInfo(after, info.id)) summaries.emplace_back(info.id, kChangeRemove | kChangeDisabled | kChangeDesktopShapeChanged);
  }
  std::vector<std::pair<DisplayID, ChangeFlags>> reports;
  for (const auto& summary : summaries) reports.emplace_back(summary.first, kChangeBeginConfiguration);
  reports.insert(reports.end(), summaries.begin(), summaries.end());
  return reports;
}

}  // namespace qv::display
