#include "usable_processors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>

#include <cerrno>
#endif

namespace dappleorb {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::optional<long long> integerOf(std::string_view text) {
    text = trimmed(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned> processorsOf(long long quota, long long period) {
    if (quota <= 0 || period <= 0) {
        return std::nullopt;
    }
    const long long processors = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<long long>(processors, 1 << 20));
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
std::optional<std::string> fileText(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

unsigned affinityProcessorCount() {
    // A machine with more processors than a cpu_set_t holds needs a larger set.
    for (std::size_t processors = CPU_SETSIZE; processors <= (std::size_t{1} << 16);
         processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        const bool known = sched_getaffinity(0, size, set) == 0;
        const int count = known ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (known) {
            return static_cast<unsigned>(std::max(count, 1));
        }
        if (errno != EINVAL) {
            break;
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// The least quota of the control group at path below root and of every group above it.
template <typename QuotaAt>
std::optional<unsigned> leastQuotaUpwards(const std::string& root, std::string path,
                                          const QuotaAt& quotaAt) {
    std::optional<unsigned> least;
    for (;;) {
        if (const std::optional<unsigned> here = quotaAt(root + path)) {
            least = least ? std::min(*least, *here) : *here;
        }
        if (path.empty() || path == "/") {
            return least;
        }
        path.erase(path.find_last_of('/'));
    }
}

// The quota of the groups /proc/self/cgroup names, in either version of the hierarchy.
std::optional<unsigned> cgroupProcessorCount() {
    const std::optional<std::string> groups = fileText("/proc/self/cgroup");
    if (!groups) {
        return std::nullopt;
    }
    std::optional<unsigned> least;
    const auto keep = [&least](std::optional<unsigned> found) {
        if (found) {
            least = least ? std::min(*least, *found) : *found;
        }
    };
    std::istringstream lines(*groups);
    for (std::string line; std::getline(lines, line);) {
        // id:controllers:path
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            keep(leastQuotaUpwards("/sys/fs/cgroup", path, [](const std::string& group) {
                const auto text = fileText(group + "/cpu.max");
                return text ? processorsOfCpuMax(*text) : std::nullopt;
            }));
            continue;
        }
        if (("," + controllers + ",").find(",cpu,") == std::string::npos) {
            continue;
        }
        for (const std::string& mount :
             {"/sys/fs/cgroup/" + controllers, std::string("/sys/fs/cgroup/cpu")}) {
            keep(leastQuotaUpwards(mount, path, [](const std::string& group) {
                const auto quota = fileText(group + "/cpu.cfs_quota_us");
                const auto period = fileText(group + "/cpu.cfs_period_us");
                return quota && period ? processorsOfQuota(*quota, *period) : std::nullopt;
            }));
        }
    }
    return least;
}
#endif

} // namespace

std::optional<unsigned> processorsOfCpuMax(std::string_view cpuMax) {
    cpuMax = trimmed(cpuMax);
    const auto space = cpuMax.find(' ');
    if (space == std::string_view::npos || cpuMax.substr(0, space) == "max") {
        return std::nullopt;
    }
    const std::optional<long long> quota = integerOf(cpuMax.substr(0, space));
    const std::optional<long long> period = integerOf(cpuMax.substr(space + 1));
    return quota && period ? processorsOf(*quota, *period) : std::nullopt;
}

std::optional<unsigned> processorsOfQuota(std::string_view quota, std::string_view period) {
    const std::optional<long long> microseconds = integerOf(quota);
    const std::optional<long long> of = integerOf(period);
    return microseconds && of ? processorsOf(*microseconds, *of) : std::nullopt;
}

unsigned usableProcessorCount() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const unsigned affinity = affinityProcessorCount();
    const std::optional<unsigned> quota = cgroupProcessorCount();
    return quota ? std::max(1u, std::min(affinity, *quota)) : affinity;
#else
    return std::max(1u, std::thread::hardware_concurrency());
#endif
}

} // namespace dappleorb
