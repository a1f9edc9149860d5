#pragma once
// Where launch arguments go until the automation handles them: one console line per launch, and nothing done.

#include <QStringList>

void kxUnbuiltLaunchArguments(const QStringList& arguments);
