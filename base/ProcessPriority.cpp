#include "base/ProcessPriority.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace kestrova {

QStringList PriorityNames()
{
    return {QStringLiteral("LOW"), QStringLiteral("NORMAL"), QStringLiteral("HIGH"),
            QStringLiteral("VERY HIGH")};
}

int NiceValue(EnginePriority priority)
{
    switch (priority) {
    case EnginePriority::Low:
        return 19;
    case EnginePriority::Normal:
        return 0;
    case EnginePriority::High:
        return -5;
    case EnginePriority::VeryHigh:
        return -10;
    }
    return 0;
}

bool ApplyPriority(pid_t processGroup, EnginePriority priority, QString* error)
{
    if (setpriority(PRIO_PGRP, id_t(processGroup), NiceValue(priority)) == 0) return true;
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace kestrova
