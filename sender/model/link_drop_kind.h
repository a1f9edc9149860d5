#pragma once
// Why a link dropped: the local interface went away, or it stayed and the receiver did not answer.
// Raw values are the case names.

#include <string_view>

enum class KXLinkDropKind { interfaceGone, peerUnreachable };

constexpr std::string_view rawValue(KXLinkDropKind kind) {
  return kind == KXLinkDropKind::interfaceGone ? "interfaceGone" : "peerUnreachable";
}
