// The core as the web page's workers call it: plain C functions over the WebAssembly memory.
// Every worker holds an instance of its own and paints on its one thread; the page shares a
// picture out among them in bands of rows, and the bands join into exactly the picture that
// the renderer paints whole.
#include "bmp_writer.h"
#include "draw.h"
#include "draw_fast.h"
#include "memory_stream.h"
#include "random.h"
#include "settings.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dappleorb;

// Everything that names one picture: the renderer's options of the same names.
struct PictureKey {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;
    std::int32_t seedCount = 0;
    ChannelPositions channels;
    std::uint64_t seed = 0;
    bool tileable = false;

    bool operator==(const PictureKey& other) const {
        return width == other.width && height == other.height && step == other.step &&
               seedCount == other.seedCount && channels.r == other.channels.r &&
               channels.g == other.channels.g && channels.b == other.channels.b &&
               seed == other.seed && tileable == other.tileable;
    }
};

// The plan of the last picture asked for: the bands of one picture come one after another.
struct CachedPlan {
    PictureKey key;
    std::unique_ptr<FastDrawPlan> plan;
};

// The alpha byte of a canvas pixel, on top of the colour value.
constexpr ColourValue kOpaque = 0xFF000000u;

CachedPlan cached;
std::string lastError;
std::vector<std::uint8_t> lastFile;

const FastDrawPlan& planFor(const PictureKey& key) {
    if (!cached.plan || !(cached.key == key)) {
        cached.plan.reset();
        // The first Draw of a window whose generator was seeded with this seed, as the
        // renderer paints it.
        RandomSource random(key.seed);
        DrawJob job =
            prepareDraw(key.width, key.height, key.step, key.seedCount, key.channels, random);
        job.tileable = key.tileable;
        cached.plan = std::make_unique<FastDrawPlan>(job, key.width, key.height);
        cached.key = key;
    }
    return *cached.plan;
}

// Runs work, turning any failure into lastError; true when it succeeded.
template <typename Work> bool guarded(Work&& work) {
    lastError.clear();
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        lastError = "out of memory";
    } catch (const std::exception& error) {
        lastError = error.what();
    }
    return false;
}

} // namespace

extern "C" {

// The window's settings table and its first picture size, as JSON for the page:
// {"settings": [{"name", "caption", "minimum", "maximum", "initial", "lineStep", "pageStep"},
// ...] in the column's order, "pictureWidth", "pictureHeight"}.
EMSCRIPTEN_KEEPALIVE const char* dappleorb_settings() {
    static const std::string table = [] {
        std::string json = "{\"settings\":[";
        for (const window::SettingRule& rule : window::kSettingRules) {
            if (json.back() != '[') {
                json += ',';
            }
            // The names and captions hold no quote, backslash or control character.
            json += "{\"name\":\"" + std::string(rule.name) + "\",\"caption\":\"" +
                    std::string(rule.caption) + "\",\"minimum\":" + std::to_string(rule.minimum) +
                    ",\"maximum\":" + std::to_string(rule.maximum) +
                    ",\"initial\":" + std::to_string(rule.initial) +
                    ",\"lineStep\":" + std::to_string(rule.lineStep) +
                    ",\"pageStep\":" + std::to_string(rule.pageStep) + "}";
        }
        return json + "],\"pictureWidth\":" + std::to_string(window::kDefaultPictureWidth) +
               ",\"pictureHeight\":" + std::to_string(window::kDefaultPictureHeight) + "}";
    }();
    return table.c_str();
}

// Memory for the page to fill or read: count bytes, or null.
EMSCRIPTEN_KEEPALIVE void* dappleorb_allocate(std::size_t count) {
    return std::malloc(count);
}

EMSCRIPTEN_KEEPALIVE void dappleorb_release(void* block) {
    std::free(block);
}

// Why the last call failed (empty after a success).
EMSCRIPTEN_KEEPALIVE const char* dappleorb_error() {
    return lastError.c_str();
}

// Rows rowsTop <= y < rowsBottom of the regionWidth x regionHeight region at (regionLeft,
// regionTop) of the picture that `dappleorb-render --width width --height height --step step
// --seeds seedCount --rgb r,g,b --seed seedHigh * 2^32 + seedLow [--tileable]` paints,
// written row after row to out as a canvas holds its pixels: the bytes red, green, blue and an
// opaque alpha, which read as a little-endian word are the colour value with 0xFF on top.
// False, with dappleorb_error, when the job cannot be painted.
EMSCRIPTEN_KEEPALIVE bool dappleorb_paint_rows(
    std::int32_t width, std::int32_t height, std::int32_t step, std::int32_t seedCount,
    std::int32_t r, std::int32_t g, std::int32_t b, std::uint32_t seedLow, std::uint32_t seedHigh,
    bool tileable, double regionLeft, double regionTop, std::int32_t regionWidth,
    std::int32_t regionHeight, std::int32_t rowsTop, std::int32_t rowsBottom, ColourValue* out) {
    return guarded([&] {
        if (rowsTop < 0 || rowsBottom < rowsTop || rowsBottom > regionHeight) {
            throw std::invalid_argument("the rows lie outside the region");
        }
        const PictureKey key{width,
                             height,
                             step,
                             seedCount,
                             ChannelPositions{r, g, b},
                             (std::uint64_t{seedHigh} << 32) | seedLow,
                             tileable};
        const PictureRegion rows{static_cast<std::int64_t>(regionLeft),
                                 static_cast<std::int64_t>(regionTop) + rowsTop, regionWidth,
                                 rowsBottom - rowsTop};
        planFor(key).paintRegion(rows, out, 1);
        const std::size_t count =
            static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.height);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] |= kOpaque;
        }
    });
}

// The width x height picture, held as dappleorb_paint_rows writes it (the alpha byte is
// dropped), as the bitmap file that Save writes, at depth 32. Returns the file's bytes
// (dappleorb_file_size of them, valid until the next call), or null with dappleorb_error.
EMSCRIPTEN_KEEPALIVE const std::uint8_t*
dappleorb_bitmap_file(const ColourValue* pixels, std::int32_t width, std::int32_t height) {
    lastFile.clear();
    lastFile.shrink_to_fit();
    const bool done = guarded([&] {
        const BmpLayout layout = bmpLayout(width, height, 32);
        lastFile.reserve(layout.fileSize);
        MemoryStream stream(lastFile);
        BmpRowWriter writer(stream, width, height, 32);
        std::vector<ColourValue> row(static_cast<std::size_t>(width));
        for (std::int32_t y = height - 1; y >= 0; --y) {
            const ColourValue* from = pixels + static_cast<std::size_t>(y) * row.size();
            for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = from[x] & ~kOpaque;
            }
            writer.writeRow(row.data());
        }
        writer.finish();
    });
    return done ? lastFile.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t dappleorb_file_size() {
    return lastFile.size();
}

} // extern "C"
