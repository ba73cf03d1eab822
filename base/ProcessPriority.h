#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace kestrova {

// The engine priority selector `prioritybox1`: "LOW", "NORMAL", "HIGH", "VERY HIGH".
enum class EnginePriority { Low = 0, Normal = 1, High = 2, VeryHigh = 3 };

QStringList PriorityNames();

// The nice value of a priority: LOW 19, NORMAL 0, HIGH -5, VERY HIGH -10.
int NiceValue(EnginePriority priority);

// Applies the priority to an engine's process group. Returns false with the system's
// reason when the value may not be set (the engine then keeps its priority).
bool ApplyPriority(pid_t processGroup, EnginePriority priority, QString* error);

} // namespace kestrova
