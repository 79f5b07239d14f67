// The image editor's operation asks for rectangles of a picture from several threads at once.
// Every rectangle of one picture is painted from one plan, made once and then only read.
#include "bubbles_paint.h"

#include "draw.h"
#include "draw_fast.h"
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

using namespace dappleorb;

namespace {

bool sameSettings(const DappleorbBubbleSettings& a, const DappleorbBubbleSettings& b) {
    return a.width == b.width && a.height == b.height && a.step == b.step &&
           a.seed_count == b.seed_count && a.r == b.r && a.g == b.g && a.b == b.b &&
           a.seed == b.seed && (a.tileable != 0) == (b.tileable != 0);
}

// The picture that dappleorb-render paints for the same settings and seed.
std::shared_ptr<const FastDrawPlan> makePlan(const DappleorbBubbleSettings& settings) {
    const DrawJob job =
        jobFromSeed(settings.width, settings.height, settings.step, settings.seed_count,
                    ChannelPositions{settings.r, settings.g, settings.b}, settings.seed,
                    settings.tileable != 0);
    return std::make_shared<const FastDrawPlan>(job, settings.width, settings.height);
}

constexpr DappleorbSettingRule ruleOf(window::Setting setting) {
    const window::SettingRule& rule = window::settingRule(setting);
    return DappleorbSettingRule{rule.minimum, rule.maximum, rule.initial};
}

void writeMessage(const char* text, char* message, int messageSize) {
    if (message == nullptr || messageSize <= 0) {
        return;
    }
    const std::size_t length =
        std::min(std::strlen(text), static_cast<std::size_t>(messageSize - 1));
    std::memcpy(message, text, length);
    message[length] = '\0';
}

} // namespace

struct DappleorbBubbleCache {
    std::mutex lock;
    DappleorbBubbleSettings settings{};
    std::shared_ptr<const FastDrawPlan> plan;
    // The reason last told why the settings describe no picture; empty after good settings.
    std::string toldReason;

    std::shared_ptr<const FastDrawPlan> planFor(const DappleorbBubbleSettings& wanted) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (plan && sameSettings(settings, wanted)) {
                return plan;
            }
        }
        // Made outside the lock, so that other rectangles of a picture already planned go on.
        auto made = makePlan(wanted);
        const std::lock_guard<std::mutex> hold(lock);
        settings = wanted;
        plan = made;
        return made;
    }
};

extern "C" {

const DappleorbSettingRule dappleorb_step_rule = ruleOf(window::Setting::step);
const DappleorbSettingRule dappleorb_seed_count_rule = ruleOf(window::Setting::seedCount);
const DappleorbSettingRule dappleorb_r_rule = ruleOf(window::Setting::redChannel);
const DappleorbSettingRule dappleorb_g_rule = ruleOf(window::Setting::greenChannel);
const DappleorbSettingRule dappleorb_b_rule = ruleOf(window::Setting::blueChannel);
const int32_t dappleorb_default_width = window::kDefaultPictureWidth;
const int32_t dappleorb_default_height = window::kDefaultPictureHeight;

int dappleorb_parse_seed(const char* text, uint64_t* seed) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    const char* end = text + std::strlen(text);
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value, 10);
    // from_chars takes no sign for an unsigned number.
    if (error != std::errc() || stop != end) {
        return 0;
    }
    *seed = value;
    return 1;
}

int dappleorb_check_settings(const DappleorbBubbleSettings* settings, char* message,
                             int messageSize) {
    DrawJob job;
    job.step = settings->step;
    job.tileable = settings->tileable != 0;
    const std::string problem = regionProblem(job, settings->width, settings->height,
                                              wholePicture(settings->width, settings->height));
    if (problem.empty()) {
        return 0;
    }
    writeMessage(problem.c_str(), message, messageSize);
    return -1;
}

DappleorbBubbleCache* dappleorb_bubble_cache_new(void) {
    try {
        return new DappleorbBubbleCache;
    } catch (...) {
        return nullptr;
    }
}

void dappleorb_bubble_cache_free(DappleorbBubbleCache* cache) {
    delete cache;
}

int dappleorb_bubble_cache_reason_is_new(DappleorbBubbleCache* cache, const char* reason) {
    const std::string offered = reason != nullptr ? reason : "";
    const std::lock_guard<std::mutex> hold(cache->lock);
    const bool isNew = offered != cache->toldReason;
    cache->toldReason = offered;
    return isNew && !offered.empty() ? 1 : 0;
}

int dappleorb_paint_rectangle(DappleorbBubbleCache* cache, const DappleorbBubbleSettings* settings,
                              int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba,
                              size_t stride, char* message, int messageSize) {
    try {
        const std::shared_ptr<const FastDrawPlan> plan = cache->planFor(*settings);
        // A plain picture is bounded: the part of the rectangle off it stays transparent. A
        // tileable one covers the plane.
        std::int64_t left = x;
        std::int64_t top = y;
        std::int64_t right = std::int64_t{x} + width;
        std::int64_t bottom = std::int64_t{y} + height;
        if (settings->tileable == 0) {
            left = std::max<std::int64_t>(left, 0);
            top = std::max<std::int64_t>(top, 0);
            right = std::min<std::int64_t>(right, settings->width);
            bottom = std::min<std::int64_t>(bottom, settings->height);
        }
        const bool coversRectangle = left == x && top == y && right == std::int64_t{x} + width &&
                                     bottom == std::int64_t{y} + height;
        if (!coversRectangle) {
            for (int32_t row = 0; row < height; ++row) {
                std::memset(rgba + static_cast<std::size_t>(row) * stride, 0,
                            static_cast<std::size_t>(width) * 4);
            }
        }
        if (left >= right || top >= bottom) {
            return 0;
        }
        const PictureRegion region{left, top, static_cast<std::int32_t>(right - left),
                                   static_cast<std::int32_t>(bottom - top)};
        std::vector<ColourValue> colours(static_cast<std::size_t>(region.width) *
                                         static_cast<std::size_t>(region.height));
        // The caller runs several rectangles side by side already. One thread, too, keeps the
        // module free of threads of its own, which its unloading would have to end.
        plan->paintRegion(region, colours.data(), 1);
        for (int32_t row = 0; row < region.height; ++row) {
            const ColourValue* source =
                colours.data() + static_cast<std::size_t>(row) * region.width;
            std::uint8_t* target = rgba + static_cast<std::size_t>(top - y + row) * stride +
                                   static_cast<std::size_t>(left - x) * 4;
            for (int32_t column = 0; column < region.width; ++column) {
                const ColourValue colour = source[column];
                std::uint8_t* pixel = target + static_cast<std::ptrdiff_t>(column) * 4;
                pixel[0] = redOf(colour);
                pixel[1] = greenOf(colour);
                pixel[2] = blueOf(colour);
                pixel[3] = 255;
            }
        }
        return 0;
    } catch (const std::exception& error) {
        writeMessage(error.what(), message, messageSize);
    } catch (...) {
        writeMessage("unknown failure", message, messageSize);
    }
    return -1;
}

} // extern "C"
