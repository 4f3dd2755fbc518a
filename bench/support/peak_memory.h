#pragma once

// The peak resident memory of the benchmark's process, measured from a reset.

#include <fstream>
#include <string>

namespace sklad::bench {

// Starts a new peak (Linux: /proc/self/clear_refs).
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory in MB since the last reset.
inline double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

}  // namespace sklad::bench
