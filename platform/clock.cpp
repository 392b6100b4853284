// The one clock of the program: the local wall clock and a monotonic clock, or the test
// seam that VANTOR_CLOCK sets up (a start date and time and a speed factor).
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core.h"
#include "platform/numbers.h"

namespace plat::clock {
namespace {

// While g_seam is set, wall time and monotonic time both come from one scaled count of real
// milliseconds, so they advance at the same rate; otherwise the system clocks are read directly.
// Configure turns a text into this shared state, and the other three variables matter only when it
// accepts one. Waits go the opposite way: a duration in seam time is divided by the factor before
// the process really sleeps.
bool g_seam = false;
std::int64_t g_seamStartEpoch = 0;  // local time the seam starts at, seconds since the epoch
std::uint64_t g_realStartMs = 0;    // real monotonic time at which the seam started
double g_factor = 1.0;

// Milliseconds of seam time since the seam started.
std::uint64_t SeamElapsedMs() {
    // With a factor of 60, 1500 real milliseconds count as 90000; the cast drops any fraction.
    return static_cast<std::uint64_t>(static_cast<double>(RealMonotonicMs() - g_realStartMs) *
                                      g_factor);
}

bool ParseFixed(std::string_view s, std::size_t pos, std::size_t len, int& out) {
    return pos + len <= s.size() && ReadDigits(s.substr(pos, len), out);
}

bool ParseFactor(std::string_view s, double& out) {
    if (s.empty() || s.size() > 30) return false;
    std::string text(s);
    // Letting only digits and dots through keeps out the signs, exponents, hex and "inf" that
    // strtod would take.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // The end test catches "1.2.3", where strtod stops at the second dot. Zero must fail because
    // RealMs divides by the factor.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v <= 0 || v > 1e6)
        return false;
    out = v;
    return true;
}

// "YYYY-MM-DDTHH:MM:SS" in local time, optionally "x<factor>".
bool ParseSeam(std::string_view v, std::int64_t& epoch, double& factor) {
    int y, mo, d, h, mi, s;
    // The length test comes first, as it makes the fixed indexes below it valid.
    if (v.size() < 19 || v[4] != '-' || v[7] != '-' || (v[10] != 'T' && v[10] != 't') ||
        v[13] != ':' || v[16] != ':')
        return false;
    if (!ParseFixed(v, 0, 4, y) || !ParseFixed(v, 5, 2, mo) || !ParseFixed(v, 8, 2, d) ||
        !ParseFixed(v, 11, 2, h) || !ParseFixed(v, 14, 2, mi) || !ParseFixed(v, 17, 2, s))
        return false;
    factor = 1.0;
    if (v.size() > 19) {
        if (v[19] != 'x' && v[19] != 'X') return false;
        if (!ParseFactor(v.substr(20), factor)) return false;
    }
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // -1 lets mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    time_t e = mktime(&t);
    if (e == static_cast<time_t>(-1)) return false;
    // mktime normalizes instead of failing: 31 April comes back as 1 May, so the day no longer
    // matches.
    if (t.tm_mday != d || t.tm_mon != mo - 1) return false;  // 31 April and the like
    epoch = static_cast<std::int64_t>(e);
    return true;
}

}  // namespace

std::uint64_t RealMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void Configure(std::string_view value, std::vector<std::string>& problems) {
    // Resetting first means an empty or rejected value leaves the real clock running, even after
    // an earlier seam.
    g_seam = false;
    g_factor = 1.0;
    if (value.empty()) return;
    std::int64_t epoch = 0;
    double factor = 1.0;
    if (!ParseSeam(value, epoch, factor)) {
        problems.push_back("VANTOR_CLOCK \"" + std::string(value.substr(0, 60)) +
                           "\" is not YYYY-MM-DDTHH:MM:SS with an optional xFACTOR; the real "
                           "clock is used");
        return;
    }
    g_seam = true;
    g_seamStartEpoch = epoch;
    g_factor = factor;
    // Elapsed seam time counts from here, so MonotonicMs restarts near 0 and earlier readings
    // can't be compared with later ones.
    g_realStartMs = RealMonotonicMs();
}

DateTime FromEpoch(std::int64_t seconds, int millis) {
    time_t t = static_cast<time_t>(seconds);
    tm lt{};
    localtime_r(&t, &lt);
    DateTime dt{};
    dt.year = lt.tm_year + 1900;
    dt.month = lt.tm_mon + 1;
    dt.day = lt.tm_mday;
    dt.weekday = lt.tm_wday;
    dt.hour = lt.tm_hour;
    dt.minute = lt.tm_min;
    // A leap second may be reported as 60; callers see at most 59.
    dt.second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
    dt.hundredths = millis / 10;
    return dt;
}

DateTime Now() {
    if (g_seam) {
        // One reading supplies both seconds and milliseconds, so the two can't straddle a second
        // boundary.
        std::uint64_t ms = SeamElapsedMs();
        return FromEpoch(g_seamStartEpoch + static_cast<std::int64_t>(ms / 1000),
                         static_cast<int>(ms % 1000));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromEpoch(static_cast<std::int64_t>(ts.tv_sec), static_cast<int>(ts.tv_nsec / 1000000));
}

std::uint64_t MonotonicMs() {
    return g_seam ? SeamElapsedMs() : RealMonotonicMs();
}

unsigned RealMs(unsigned seamMs) {
    if (!g_seam || g_factor == 1.0) return seamMs;
    // Rounded up so a short wait never becomes zero: 100 ms at factor 60 is 1.67, hence 2 real
    // milliseconds.
    return static_cast<unsigned>(std::ceil(static_cast<double>(seamMs) / g_factor));
}

void Sleep(unsigned ms) {
    unsigned real = RealMs(ms);
    timespec req{static_cast<time_t>(real / 1000), static_cast<long>(real % 1000) * 1000000L};
    // When a signal interrupts it, nanosleep stores the time left in req, so the next pass sleeps
    // only the remainder.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

}  // namespace plat::clock
