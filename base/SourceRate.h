#pragma once

// The constant frame rate a conversion gives a source. Identification shows it and the encoder
// produces it, so both read it from here. Plain C++: the encoder has no Qt.

#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kestrova::rates {

struct FrameRate {
    long num = 0;
    long den = 1;

    bool valid() const { return num > 0 && den > 0; }
    double value() const { return valid() ? double(num) / double(den) : 0.0; }
};

// "30000/1001", "25/1", "25" or "23.976" as FFmpeg prints rates; "0/0" and text that is no
// rate give an invalid rate.
inline FrameRate ParseRate(std::string_view text)
{
    const std::size_t slash = text.find('/');
    char* end = nullptr;
    if (slash == std::string_view::npos) {
        const std::string whole(text);
        const double v = std::strtod(whole.c_str(), &end);
        if (end == whole.c_str() || !std::isfinite(v) || v <= 0) return {};
        return {std::lround(v * 1000.0), 1000};
    }
    const std::string num(text.substr(0, slash)), den(text.substr(slash + 1));
    const long n = std::strtol(num.c_str(), &end, 10);
    if (end == num.c_str()) return {};
    const long d = std::strtol(den.c_str(), &end, 10);
    if (end == den.c_str() || n <= 0 || d <= 0) return {};
    return {n, d};
}

struct RateDecision {
    FrameRate rate;        // the constant rate of the conversion
    bool variable = false; // the source's frames do not come at one rate
};

// A source keeps its own rate (FFmpeg's base rate `r_frame_rate`) when the average rate
// (`avg_frame_rate`) agrees with it within 2 %. Otherwise its frames come at changing
// intervals (phone and screen recordings): it gets the standard rate within 3 % of its
// average, or the average itself, so that its length and motion stay as they were.
inline RateDecision ConstantOutputRate(FrameRate base, FrameRate average)
{
    const double r = base.value(), a = average.value();
    if (base.valid() && r <= 120.0 && (!average.valid() || std::fabs(r - a) <= 0.02 * r))
        return {base, false};
    const double target = average.valid() ? a : (base.valid() ? r : 25.0);
    static constexpr std::array<FrameRate, 10> standard = {{{24000, 1001},
                                                            {24, 1},
                                                            {25, 1},
                                                            {30000, 1001},
                                                            {30, 1},
                                                            {48, 1},
                                                            {50, 1},
                                                            {60000, 1001},
                                                            {60, 1},
                                                            {120, 1}}};
    FrameRate best;
    for (const FrameRate& s : standard)
        if (std::fabs(s.value() - target) <= 0.03 * target &&
            (!best.valid() || std::fabs(s.value() - target) < std::fabs(best.value() - target)))
            best = s;
    if (!best.valid()) {
        const double clamped = std::fmin(std::fmax(target, 1.0), 120.0);
        best = {std::lround(clamped * 1000.0), 1000};
    }
    return {best, true};
}

} // namespace kestrova::rates
