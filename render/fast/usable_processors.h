// How many processors this process may keep busy: the default thread count of the renderer.
#pragma once

#include <optional>
#include <string_view>

namespace dappleorb {

// The processors the process may run on (its CPU affinity), fewer where its control group's CPU
// quota allows less time than that; at least 1. Elsewhere than on Linux, the hardware's threads.
unsigned usableProcessorCount();

// The processors a CPU quota is worth, rounded up: from a control group's cpu.max line ("max
// 100000" or "150000 100000", version 2), or from its quota and period in microseconds (version
// 1, a quota of -1 being none). Nothing for no limit or for text that is not a quota.
std::optional<unsigned> processorsOfCpuMax(std::string_view cpuMax);
std::optional<unsigned> processorsOfQuota(std::string_view quota, std::string_view period);

} // namespace dappleorb
