#pragma once

#include <QString>

#include <chrono>

namespace kestrova {

// Times of program steps for the benchmarks. When the environment variable
// KESTROVA_STEP_TIMES names a file, every StepTime appends "<name> TAB <milliseconds>" to it
// when it ends; without the variable a StepTime reads no clock and writes nothing.
class StepTime {
public:
    explicit StepTime(const char* name);
    StepTime(const char* name, const QString& detail); // the name is "<name> <detail>"
    ~StepTime();
    StepTime(const StepTime&) = delete;
    StepTime& operator=(const StepTime&) = delete;

    // Whether step times are recorded in this run (read once).
    static bool recording();

private:
    QString m_name;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace kestrova
