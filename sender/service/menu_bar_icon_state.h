#pragma once
// What the status-bar icon shows: no session connected, one connecting, or one connected.

enum class KZMenuBarIconState { idle, connecting, connected };
