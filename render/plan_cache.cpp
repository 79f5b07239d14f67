#include "render/plan_cache.h"

namespace dappleorb {

DrawJob jobFromSettings(const PictureSettings& settings) {
    return jobFromSeed(settings.width, settings.height, settings.step, settings.seedCount,
                       settings.channels, settings.seed, settings.tileable);
}

std::shared_ptr<const FastDrawPlan> PlanCache::planFor(const PictureSettings& settings) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (plan_ && settings_ == settings) {
            return plan_;
        }
        // Let go first, so that the cache never holds two plans: memory is tight on the page.
        plan_.reset();
    }
    auto made = std::make_shared<const FastDrawPlan>(jobFromSettings(settings), settings.width,
                                                     settings.height);
    const std::lock_guard<std::mutex> hold(lock_);
    settings_ = settings;
    plan_ = made;
    return made;
}

} // namespace dappleorb
