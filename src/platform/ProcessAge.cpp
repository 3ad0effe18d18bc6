#include "platform/ProcessAge.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif defined(__linux__)
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#endif

#if defined(_WIN32)
namespace {

// FILETIME counts 100-nanosecond intervals.
double fileTimeMilliseconds(const FILETIME& time)
{
    ULARGE_INTEGER value{};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1.0e4;
}

}  // namespace
#endif

double processAgeMilliseconds()
{
#if defined(_WIN32)
    // The creation time is on the system clock, so the present moment is read from it too.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1.0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return fileTimeMilliseconds(now) - fileTimeMilliseconds(created);
#elif defined(__linux__)
    std::ifstream stat("/proc/self/stat");
    const std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are space separated.
    const size_t close = content.rfind(')');
    if (close == std::string::npos || close + 2 > content.size()) return -1.0;
    const char* cursor = content.c_str() + close + 2;
    // Field 3 is the state; the start time (in clock ticks since boot) is field 22.
    for (int field = 3; field < 22 && *cursor != '\0'; ++field) {
        cursor = std::strchr(cursor, ' ');
        if (cursor == nullptr) return -1.0;
        ++cursor;
    }
    const double startTicks = std::strtod(cursor, nullptr);
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1.0;
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
#else
    return -1.0;
#endif
}
