#include "usable_processors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace dappleorb {
namespace {

TEST(UsableProcessors, QuotasAreWorthTheirProcessorsRoundedUp) {
    struct CpuMaxCase {
        const char* text;
        std::optional<unsigned> processors;
    };
    for (const CpuMaxCase& c : std::vector<CpuMaxCase>{
             {"max 100000\n", std::nullopt}, // no limit
             {"100000 100000\n", 1u},
             {"150000 100000", 2u}, // one and a half processors keep two threads busy
             {"50000 100000\n", 1u},
             {"1 100000", 1u},
             {"800000 100000\n", 8u},
             {"0 100000", std::nullopt},
             {"100000 0", std::nullopt},
             {"-1 100000", std::nullopt},
             {"", std::nullopt},
             {"max", std::nullopt},
             {"lots 100000", std::nullopt},
         }) {
        EXPECT_EQ(processorsOfCpuMax(c.text), c.processors) << '"' << c.text << '"';
    }
    EXPECT_EQ(processorsOfQuota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(processorsOfQuota("250000\n", "100000\n"), 3u);
    EXPECT_EQ(processorsOfQuota("100000\n", "100000\n"), 1u);
    EXPECT_EQ(processorsOfQuota("100000", "none"), std::nullopt);
}

#ifdef __linux__
// The calling thread held to the first `count` processors it may run on, until the object goes;
// false from held() where there are fewer.
class HeldToProcessors {
  public:
    explicit HeldToProcessors(int count) {
        CPU_ZERO(&before_);
        if (sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < count) {
            return;
        }
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        held_ = sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~HeldToProcessors() {
        if (held_) {
            sched_setaffinity(0, sizeof before_, &before_);
        }
    }
    HeldToProcessors(const HeldToProcessors&) = delete;
    HeldToProcessors& operator=(const HeldToProcessors&) = delete;
    bool held() const { return held_; }

  private:
    cpu_set_t before_;
    bool held_ = false;
};

TEST(UsableProcessors, FollowTheProcessorsTheThreadMayRunOn) {
    const unsigned unrestricted = usableProcessorCount();
    ASSERT_GE(unrestricted, 1u);
    // On a thread of its own, so that the test's own thread keeps its processors whatever fails.
    std::thread([unrestricted] {
        for (const int count : {1, 2, 3}) {
            const HeldToProcessors held(count);
            if (!held.held()) {
                continue;
            }
            // A quota that allows less than the processors still has the last word.
            EXPECT_EQ(usableProcessorCount(), std::min(unrestricted, static_cast<unsigned>(count)))
                << count << " processors";
        }
    }).join();
    EXPECT_EQ(usableProcessorCount(), unrestricted);
}
#endif

} // namespace
} // namespace dappleorb
