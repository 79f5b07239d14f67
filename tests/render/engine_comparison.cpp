#include "tests/render/engine_comparison.h"

#include "render/fast/draw_fast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

namespace dappleorb::testing {

namespace {

// Fixed arithmetic on the raw generator output, so that a case id names the same case
// everywhere (the standard distributions differ between libraries).
class CaseRandom {
  public:
    explicit CaseRandom(std::uint64_t id) : engine_(id * 0x9E3779B97F4A7C15ULL + 12345) {}
    std::int64_t below(std::int64_t n) {
        return static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n));
    }
    std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }

  private:
    std::mt19937_64 engine_;
};

constexpr std::uint64_t kFractionBits = 39;

// A positive six-byte real from its order key (exponent byte over fraction), zero for key 0.
Real6 fromKey(std::uint64_t key) {
    Real6 r;
    if (key == 0 || (key >> kFractionBits) == 0) {
        return r;
    }
    r.bytes[0] = static_cast<std::uint8_t>(key >> kFractionBits);
    for (int i = 1; i <= 5; ++i) {
        r.bytes[i] = static_cast<std::uint8_t>(key >> (8 * (i - 1)));
    }
    r.bytes[5] &= 0x7F;
    return r;
}

// The value `steps` six-byte reals above (or below) a value that is not negative.
Real6 nudged(const Real6& value, std::int64_t steps) {
    std::int64_t key = static_cast<std::int64_t>(value.magnitudeKey());
    if (key == 0 && steps > 0) {
        key = static_cast<std::int64_t>(std::uint64_t{1} << kFractionBits) - 1; // below 2^-128
    }
    key = std::max<std::int64_t>(0, key + steps);
    return fromKey(static_cast<std::uint64_t>(key));
}

Real6 negated(Real6 value) {
    if (!value.isZero()) {
        value.bytes[5] ^= 0x80;
    }
    return value;
}

Extended ext(double value) {
    return Extended::fromDouble(value);
}

struct CaseBuilder {
    CaseRandom& random;
    EngineCase& c;

    Extended cornerX() {
        return Extended::fromInt(c.job.step *
                                 random.below((c.width + c.job.step - 1) / c.job.step));
    }
    Extended cornerY() {
        return Extended::fromInt(c.job.step *
                                 random.below((c.height + c.job.step - 1) / c.job.step));
    }
    Real6 coefficient() {
        switch (random.below(3)) {
        case 0:
            return c.job.coefficients.r;
        case 1:
            return c.job.coefficients.g;
        default:
            return c.job.coefficients.b;
        }
    }
    void add(Real6 x, Real6 y) { c.job.seeds.push_back(SeedPoint{x, y}); }
    void add(Extended x, Extended y) { c.job.seeds.push_back(seedAt(x, y)); }

    // Every kind of seed the shortcuts might mishandle.
    void addSeed(int kind) {
        const Extended w = Extended::fromInt(c.width);
        const Extended h = Extended::fromInt(c.height);
        switch (kind) {
        case 0: // as the Draw command places them
            add(ext(random.unit()) * w, ext(random.unit()) * h);
            break;
        case 1: // exactly on a block corner
            add(cornerX(), cornerY());
            break;
        case 2: { // on a corner's shade boundary: distance (k + 0.5) / coefficient, and its
                  // neighbours
            const Extended distance = (Extended::fromInt(random.below(255)) + ext(0.5)) *
                                      ext(1.0 / toDouble(coefficient()));
            const std::int64_t nudge = random.between(-2, 2);
            const Extended x = cornerX();
            const Extended y = cornerY();
            switch (random.below(3)) {
            case 0:
                add(nudged(toReal6(x + distance), nudge), toReal6(y));
                break;
            case 1:
                add(toReal6(x), nudged(toReal6(y + distance), nudge));
                break;
            default: // along a 3-4-5 direction
                add(nudged(toReal6(x + distance * ext(0.6)), nudge),
                    nudged(toReal6(y + distance * ext(0.8)), -nudge));
                break;
            }
            break;
        }
        case 3: { // several seeds at one distance from a corner
            const Extended x = cornerX();
            const Extended y = cornerY();
            const Extended a = ext(static_cast<double>(random.below(40)) / 4.0);
            const Extended b = ext(static_cast<double>(random.below(40)) / 4.0);
            add(x + a, y + b);
            add(x - a, y - b);
            add(x - b, y + a);
            if (random.chance(0.5)) {
                add(x + b, y - a);
            }
            break;
        }
        case 4: { // tiny coordinates, down to the smallest six-byte real, and zero
            const int exponent = static_cast<int>(random.between(1, 128));
            const Extended tiny = ext(std::ldexp(1.0 + random.unit(), -exponent));
            const Real6 x = toReal6(random.chance(0.2) ? Extended::fromInt(0) : tiny);
            const Real6 y = toReal6(random.chance(0.5) ? ext(std::ldexp(1.0, -128))
                                                       : tiny * ext(random.unit()));
            add(random.chance(0.3) ? negated(x) : x, y);
            break;
        }
        case 5: { // just either side of half-integers and integers, where stores round
            auto nearBoundary = [&](std::int32_t size) {
                const Extended base =
                    Extended::fromInt(random.below(size)) + ext(random.chance(0.5) ? 0.5 : 0.0);
                return nudged(toReal6(base), random.between(-3, 3));
            };
            add(nearBoundary(c.width), nearBoundary(c.height));
            break;
        }
        case 6: // a copy of an earlier seed
            if (!c.job.seeds.empty()) {
                c.job.seeds.push_back(c.job.seeds[static_cast<std::size_t>(
                    random.below(static_cast<std::int64_t>(c.job.seeds.size())))]);
            } else {
                add(cornerX(), cornerY());
            }
            break;
        case 7: { // the edges of a picture that wraps: on them, on its corners, just inside,
                  // half a picture apart, and whole periods away
            const Extended w = Extended::fromInt(c.width);
            const Extended h = Extended::fromInt(c.height);
            switch (random.below(6)) {
            case 0: // on an edge, left or right, top or bottom
                if (random.chance(0.5)) {
                    add(random.chance(0.5) ? Extended::fromInt(0) : w, cornerY());
                } else {
                    add(cornerX(), random.chance(0.5) ? Extended::fromInt(0) : h);
                }
                break;
            case 1: // on a corner of the picture
                add(random.chance(0.5) ? Extended::fromInt(0) : w,
                    random.chance(0.5) ? Extended::fromInt(0) : h);
                break;
            case 2: // just below the width or the height, or just above 0
                add(nudged(toReal6(w), -random.between(1, 3)),
                    random.chance(0.5) ? nudged(toReal6(h), -random.between(1, 3))
                                       : nudged(Real6{}, random.between(1, 3)));
                break;
            case 3: { // two seeds exactly half a picture apart, along one axis or both
                const Extended x = ext(random.unit()) * w;
                const Extended y = ext(random.unit()) * h;
                const Extended half = ext(0.5);
                add(x, y);
                add(x + (random.chance(0.7) ? w * half : Extended::fromInt(0)),
                    y + (random.chance(0.7) ? h * half : Extended::fromInt(0)));
                break;
            }
            case 4: { // whole periods away, or a hair below 0, so that bringing in shifts it
                const Extended periods = Extended::fromInt(random.between(-3, 3));
                const Real6 tiny = negated(toReal6(ext(
                    std::ldexp(1.0 + random.unit(), -static_cast<int>(random.between(1, 128))))));
                add(random.chance(0.5) ? toReal6(cornerX() + periods * w) : tiny,
                    toReal6(ext(random.unit()) * h + Extended::fromInt(random.between(-3, 3)) * h));
                break;
            }
            default: // far out, many periods away
                add(ext(std::ldexp(random.unit() - 0.5, static_cast<int>(random.between(20, 120)))),
                    ext(std::ldexp(random.unit() - 0.5,
                                   static_cast<int>(random.between(20, 120)))));
                break;
            }
            break;
        }
        case 9: // the first seed over and over, as a points file of copies gives it
            if (!c.job.seeds.empty()) {
                c.job.seeds.push_back(c.job.seeds.front());
            } else {
                add(ext(random.unit()) * w, ext(random.unit()) * h);
            }
            break;
        case 10: { // copies of a few seeds so far off that the fast engine hands over the walk
            if (c.job.seeds.size() < 3 || random.chance(0.05)) {
                const double far = std::ldexp(1.0 + random.unit(), 99);
                add(ext(random.chance(0.5) ? far : -far), ext(far * random.unit()));
            } else {
                c.job.seeds.push_back(c.job.seeds[static_cast<std::size_t>(random.below(3))]);
            }
            break;
        }
        default: { // beyond the picture, on any side
            const Extended x = ext((random.unit() * 3.0 - 1.0) * c.width);
            const Extended y = ext((random.unit() * 3.0 - 1.0) * c.height);
            add(random.chance(0.5) ? -x : x, y);
            break;
        }
        }
    }
};

std::string hexBytes(const Real6& value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", value.bytes[0], value.bytes[1],
                  value.bytes[2], value.bytes[3], value.bytes[4], value.bytes[5]);
    return text;
}

struct Recorder : DrawProgress {
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> maxima;
    std::vector<char> order; // 'P' or 'M' per call
    void setPosition(std::int64_t position) override {
        positions.push_back(position);
        order.push_back('P');
    }
    void setMaximum(std::int64_t maximum) override {
        maxima.push_back(maximum);
        order.push_back('M');
    }
};

std::string firstDifference(const std::vector<ColourValue>& reference,
                            const std::vector<ColourValue>& fast, std::int32_t width,
                            std::int32_t top) {
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (reference[i] != fast[i]) {
            std::ostringstream text;
            text << "pixel (" << i % static_cast<std::size_t>(width) << ", "
                 << top + static_cast<std::int64_t>(i / static_cast<std::size_t>(width))
                 << "): reference " << std::hex << reference[i] << ", fast " << fast[i];
            return text.str();
        }
    }
    return {};
}

} // namespace

EngineCase makeEngineCase(std::uint64_t id, std::int32_t maxSide) {
    CaseRandom random(id);
    EngineCase c;
    c.id = id;
    maxSide = std::max(maxSide, 2);
    auto side = [&] {
        if (random.chance(0.06)) {
            return std::int32_t{1};
        }
        if (random.chance(0.2)) {
            return static_cast<std::int32_t>(random.between(2, 9));
        }
        return static_cast<std::int32_t>(random.between(2, maxSide));
    };
    c.width = side();
    c.height = side();
    c.job.step = static_cast<std::int32_t>(id % 9 + 1);
    c.job.tileable = random.chance(0.33);
    if (c.job.tileable) { // whole blocks only
        const std::int32_t step = c.job.step;
        c.width = std::max(step, c.width / step * step);
        c.height = std::max(step, c.height / step * step);
    }
    c.channels = {static_cast<int>(random.between(1, 6)), static_cast<int>(random.between(1, 6)),
                  static_cast<int>(random.between(1, 6))};
    c.job.coefficients = deriveCoefficients(c.channels);
    static constexpr unsigned kThreadCounts[] = {1, 2, 3, 7, 16, 0};
    c.threads = kThreadCounts[random.below(6)];

    std::int64_t count = random.between(1, 99);
    if (random.chance(0.03)) {
        count = random.between(100, 1500);
    } else if (random.chance(0.005)) {
        count = 0;
    }
    // One kind of layout for the whole case, or a mixture of all of them.
    static const char* const kLayouts[] = {"random",      "corners",    "shade-boundaries",
                                           "equidistant", "tiny",       "rounding-boundaries",
                                           "duplicates",  "wrap-edges", "outside",
                                           "one-copied",  "far-copies"};
    constexpr int kKinds = 11;
    const bool mixed = random.chance(0.4);
    // Tileable jobs get the wrapping edges' layout more often.
    const int kind =
        c.job.tileable && random.chance(0.3) ? 7 : static_cast<int>(random.below(kKinds));
    c.layout = std::string(c.job.tileable ? "tileable " : "") + (mixed ? "mixed" : kLayouts[kind]);
    CaseBuilder builder{random, c};
    while (static_cast<std::int64_t>(c.job.seeds.size()) < count) {
        builder.addSeed(mixed ? static_cast<int>(random.below(kKinds)) : kind);
    }
    c.job.seeds.resize(static_cast<std::size_t>(count));
    // Now and then coordinates too large for the fast engine's bounds, some of them so large
    // that the reference's store overflows.
    if (count > 0 && random.chance(0.003)) {
        const double huge =
            std::ldexp(1.0 + random.unit(), static_cast<int>(random.between(62, 126)));
        c.job.seeds[0].x = toReal6(ext(huge));
        c.layout += "+huge";
    }

    c.bandTop = static_cast<std::int32_t>(random.below(c.height + 1));
    c.bandBottom = static_cast<std::int32_t>(random.between(c.bandTop, c.height));

    if (!c.job.tileable) {
        c.region.left = random.below(c.width + 1);
        c.region.top = random.below(c.height + 1);
        c.region.width = static_cast<std::int32_t>(random.below(c.width - c.region.left + 1));
        c.region.height = static_cast<std::int32_t>(random.below(c.height - c.region.top + 1));
    } else {
        switch (random.below(4)) {
        case 0: // rolled by half the picture
            c.region = {c.width / 2, c.height / 2, c.width, c.height};
            break;
        case 1: // four copies: the seam test
            c.region = {0, 0, 2 * c.width, 2 * c.height};
            break;
        default: // anywhere, up to two periods out on either side, up to two periods long
            c.region.left = random.between(-2 * c.width, 2 * c.width);
            c.region.top = random.between(-2 * c.height, 2 * c.height);
            c.region.width = static_cast<std::int32_t>(random.between(0, 2 * c.width + 3));
            c.region.height = static_cast<std::int32_t>(random.between(0, 2 * c.height + 3));
            break;
        }
    }
    return c;
}

std::string describe(const EngineCase& c) {
    std::ostringstream text;
    text << "case " << c.id << " (" << c.layout << "): " << c.width << " x " << c.height
         << ", step " << c.job.step << ", channels " << c.channels.r << "/" << c.channels.g << "/"
         << c.channels.b << ", threads " << c.threads << ", band " << c.bandTop << ".."
         << c.bandBottom << ", region " << c.region.left << "," << c.region.top << ","
         << c.region.width << "," << c.region.height << (c.job.tileable ? ", tileable" : "") << ", "
         << c.job.seeds.size() << " seeds (x, y bytes):";
    for (const SeedPoint& seed : c.job.seeds) {
        text << " " << hexBytes(seed.x) << "," << hexBytes(seed.y);
    }
    return text.str();
}

std::optional<std::string> compareEngines(const EngineCase& c,
                                          const fastkernel::NamedShadeRun* kernel) {
    auto paintWhole = [&](Picture& picture, DrawProgress* progress) {
        if (kernel) {
            FastDrawPlan(c.job, c.width, c.height, *kernel).paint(picture, progress, c.threads);
        } else {
            drawFast(c.job, picture, progress, c.threads);
        }
    };
    auto paintBand = [&](ColourValue* out) {
        if (kernel) {
            FastDrawPlan(c.job, c.width, c.height, *kernel)
                .paintBand(c.bandTop, c.bandBottom, out, c.threads);
        } else {
            drawFastBand(c.job, c.width, c.height, c.bandTop, c.bandBottom, out, c.threads);
        }
    };
    auto paintRegion = [&](ColourValue* out) {
        if (kernel) {
            FastDrawPlan(c.job, c.width, c.height, *kernel).paintRegion(c.region, out, c.threads);
        } else {
            drawFastRegion(c.job, c.width, c.height, c.region, out, c.threads);
        }
    };

    // The whole picture, with progress.
    Picture reference(c.width, c.height);
    Picture fast(c.width, c.height);
    Recorder referenceProgress;
    Recorder fastProgress;
    std::string referenceFailure;
    std::string fastFailure;
    try {
        drawReference(c.job, reference, &referenceProgress);
    } catch (const std::exception& e) {
        referenceFailure = e.what();
    }
    try {
        paintWhole(fast, &fastProgress);
    } catch (const std::exception& e) {
        fastFailure = e.what();
    }
    if (referenceFailure != fastFailure) {
        return "failures differ: reference '" + referenceFailure + "', fast '" + fastFailure + "'";
    }
    if (std::string difference = firstDifference(reference.pixels(), fast.pixels(), c.width, 0);
        !difference.empty()) {
        return "whole picture: " + difference;
    }
    if (fastProgress.maxima != referenceProgress.maxima) {
        return std::string("progress maxima differ");
    }
    // Position 0, the maximum, then positions only.
    const std::vector<char>& order = fastProgress.order;
    if (order.size() < 2 || order[0] != 'P' || order[1] != 'M' ||
        std::count(order.begin(), order.end(), 'M') != 1) {
        return std::string("progress calls out of order");
    }
    const std::vector<std::int64_t>& ours = fastProgress.positions;
    const std::vector<std::int64_t>& theirs = referenceProgress.positions;
    if (ours.empty() || ours.front() != 0 || ours.back() != theirs.back()) {
        return "progress ends at " +
               (ours.empty() ? std::string("nothing") : std::to_string(ours.back())) +
               ", the reference at " + std::to_string(theirs.back());
    }
    for (std::size_t i = 1; i < ours.size(); ++i) {
        if (ours[i] < ours[i - 1] || !std::binary_search(theirs.begin(), theirs.end(), ours[i])) {
            return "progress position " + std::to_string(ours[i]) +
                   " is not one the reference makes in that order";
        }
    }
    if (!referenceFailure.empty()) {
        return std::nullopt; // the band of a job that fails is of no further interest
    }

    // A band, as the command-line renderer paints it.
    const auto bandPixels =
        static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.bandBottom - c.bandTop);
    std::vector<ColourValue> referenceBand(bandPixels, 0xDEADBEEF);
    std::vector<ColourValue> fastBand(bandPixels, 0xDEADBEEF);
    drawReferenceBand(c.job, c.width, c.height, c.bandTop, c.bandBottom, referenceBand.data());
    paintBand(fastBand.data());
    if (std::string difference = firstDifference(referenceBand, fastBand, c.width, c.bandTop);
        !difference.empty()) {
        return "band: " + difference;
    }

    // The region: the reference's is the crop of its whole picture, repeated where it tiles,
    // and the fast engine's the same.
    const PictureRegion& r = c.region;
    const auto regionPixels =
        static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    std::vector<ColourValue> crop(regionPixels);
    for (std::int32_t y = 0; y < r.height; ++y) {
        for (std::int32_t x = 0; x < r.width; ++x) {
            const auto px = static_cast<std::int32_t>(((r.left + x) % c.width + c.width) % c.width);
            const auto py =
                static_cast<std::int32_t>(((r.top + y) % c.height + c.height) % c.height);
            crop[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) +
                 static_cast<std::size_t>(x)] = reference.pixel(px, py);
        }
    }
    std::vector<ColourValue> referenceRegion(regionPixels, 0xDEADBEEF);
    std::vector<ColourValue> fastRegion(regionPixels, 0xDEADBEEF);
    drawReferenceRegion(c.job, c.width, c.height, r, referenceRegion.data());
    paintRegion(fastRegion.data());
    if (std::string difference = firstDifference(crop, referenceRegion, r.width, 0);
        !difference.empty()) {
        return "reference region against the crop of its picture (as reference, fast): " +
               difference;
    }
    if (std::string difference = firstDifference(referenceRegion, fastRegion, r.width, 0);
        !difference.empty()) {
        return "region: " + difference;
    }
    return std::nullopt;
}

} // namespace dappleorb::testing
