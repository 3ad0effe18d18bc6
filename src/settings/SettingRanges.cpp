#include "settings/SettingRanges.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

bool SettingRange::contains(double value) const
{
    const bool aboveLow = lowIncluded ? value >= low : value > low;
    const bool belowHigh = highIncluded ? value <= high : value < high;
    return aboveLow && belowHigh;  // both false for NaN
}

std::string SettingRange::describe() const
{
    if (!wanted.empty()) return std::string(wanted);
    std::ostringstream words;
    words << "between " << low << " and " << high;
    if (!unit.empty()) words << ' ' << unit;
    return words.str();
}

SettingRange windowSideRange(std::string_view key, uint32_t largestImageSide)
{
    return SettingRange(key, kSmallestWindowSide, static_cast<double>(largestImageSide)).in("pixels");
}

const SettingRange& rangeOf(std::span<const SettingRange> table, std::string_view key)
{
    for (const SettingRange& row : table)
        if (row.key == key) return row;
    throw std::logic_error("No range for the setting '" + std::string(key) + "'");
}

double usableValue(const SettingRange& row, double value, double fallback)
{
    if (row.contains(value)) return value;
    if (std::isnan(value) || row.outside == OutsideRange::Default) return fallback;
    return value < row.low ? row.low : row.high;
}

namespace {

// A value as the warning shows it. A NaN is written with its sign ("-nan" for "-nan" in the file),
// as glibc's streams write it: the Windows C runtime's would drop the sign.
template <typename Number>
std::string shownValue(Number value)
{
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    }
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

template <typename Number>
Number checkedSetting(const SettingsSource& source, const SettingRange& row, Number value, Number fallback)
{
    if (row.contains(static_cast<double>(value))) return value;
    const auto used = static_cast<Number>(usableValue(row, static_cast<double>(value), static_cast<double>(fallback)));
    // "the default" only where the row asked for it: a nearest end that happens to equal the
    // default is still the end of the range.
    const bool byDefault = std::isnan(static_cast<double>(value)) || row.outside == OutsideRange::Default;
    std::cout << "WARNING: " << source.title << " setting '" << row.key << "' = " << shownValue(value) << " in '"
              << source.path << "' is not " << row.describe() << "; using " << (byDefault ? "the default " : "") << used
              << " instead." << std::endl;
    return used;
}

template int checkedSetting<int>(const SettingsSource&, const SettingRange&, int, int);
template long checkedSetting<long>(const SettingsSource&, const SettingRange&, long, long);
template float checkedSetting<float>(const SettingsSource&, const SettingRange&, float, float);
