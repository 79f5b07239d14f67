// Fuzz target for the bitmap writer, at every depth. The file is read back by a decoder written
// here from the file format alone, sharing nothing with the writer.
//
// Input:
//   byte 0  width - 1 (mod 64), byte 1  height - 1 (mod 64)
//   byte 2  the depth, one of 32, 24, 16, 8, 4, 1 (low 7 bits mod 6); with its top bit set at 8
//   bits or
//           fewer, the pixels are entries of the colour table rather than free colours
//   byte 3  the height of the bands given to BmpRowWriter (low 7 bits mod height, plus 1); its top
//   bit
//           puts an empty band before each
//   bytes 4-5  where a failing stream stops taking bytes (little-endian, mod file size + 1)
//   the rest  the pixels, row by row from the top: red, green, blue for free colours, one
//           table index for table entries; the bytes repeat when they run out, and a picture
//           without them is black
//
// - writeBmp and BmpRowWriter in bands write the same bytes;
// - every header field is what the format asks for; row padding and the unused byte of a
//   32-bit pixel are 0;
// - the pixels read back exactly at 32 and 24 bits, as their top 5 bits per channel at 16, and
//   at 8 bits or fewer as the table entry nearest to them (least sum of squared channel
//   differences, the lowest index on a tie), which for a table entry is the entry itself;
// - a stream that fails after N bytes makes both ways of writing throw StreamWriteError, after
//   passing on the first N bytes of the file.
#include "export/bmp_writer.h"
#include "export/output_stream.h"
#include "render/picture.h"
#include "tests/support/test_streams.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace {

using dappleorb::ColourValue;
using dappleorb::Picture;
using dappleorb::testing::FailingStream;
using dappleorb::testing::MemoryStream;

constexpr std::array<int, 6> kDepths = {32, 24, 16, 8, 4, 1};
constexpr std::size_t kHeaderBytes = 6;

struct Case {
    const std::uint8_t* data;
    std::size_t size;
};

[[noreturn]] void fail(const Case& input, const char* what, long detail = -1) {
    std::fprintf(stderr, "fuzz_bmp_writer: %s", what);
    if (detail >= 0) {
        std::fprintf(stderr, " (%ld)", detail);
    }
    std::fprintf(stderr, "\n  input:");
    for (std::size_t i = 0; i < input.size && i < 16; ++i) {
        std::fprintf(stderr, " %02X", input.data[i]);
    }
    std::fprintf(stderr, "%s\n", input.size > 16 ? " ..." : "");
    std::abort();
}

std::uint32_t readLittleEndian(const std::vector<std::uint8_t>& file, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | file[at + static_cast<std::size_t>(i)];
    }
    return value;
}

ColourValue colour(unsigned red, unsigned green, unsigned blue) {
    return static_cast<ColourValue>(red | green << 8 | blue << 16);
}
unsigned red(ColourValue c) {
    return c & 0xFF;
}
unsigned green(ColourValue c) {
    return c >> 8 & 0xFF;
}
unsigned blue(ColourValue c) {
    return c >> 16 & 0xFF;
}

std::uint32_t squaredDistance(ColourValue a, ColourValue b) {
    const auto d = [](unsigned x, unsigned y) {
        const int difference = static_cast<int>(x) - static_cast<int>(y);
        return static_cast<std::uint32_t>(difference * difference);
    };
    return d(red(a), red(b)) + d(green(a), green(b)) + d(blue(a), blue(b));
}

// What the file says, once its headers have been checked against the format.
struct Decoded {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int depth = 0;
    std::vector<ColourValue> table;
    std::uint32_t pixelOffset = 0;
    std::uint32_t rowSize = 0;
};

Decoded decodeHeaders(const Case& input, const std::vector<std::uint8_t>& file, std::int32_t width,
                      std::int32_t height, int depth) {
    const auto field = [&](std::size_t at, int bytes) { return readLittleEndian(file, at, bytes); };
    if (file.size() < 54) {
        fail(input, "the file is shorter than its headers", static_cast<long>(file.size()));
    }
    Decoded decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.depth = depth;
    const std::uint32_t colours = depth <= 8 ? 1u << depth : 0u;
    const std::uint32_t headerSize = 40 + 4 * colours;
    decoded.rowSize =
        (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(depth) + 31) / 32 * 4;
    decoded.pixelOffset = 14 + headerSize;
    const std::uint32_t imageSize = decoded.rowSize * static_cast<std::uint32_t>(height);
    const std::uint32_t fileSize = decoded.pixelOffset + imageSize;

    if (file[0] != 0x42 || file[1] != 0x4D) {
        fail(input, "the signature is not \"BM\"");
    }
    struct Expected {
        std::size_t at;
        int bytes;
        std::uint32_t value;
        const char* name;
    };
    const Expected fields[] = {
        {2, 4, fileSize, "file size"},
        {6, 2, 0, "first reserved field"},
        {8, 2, 0, "second reserved field"},
        {10, 4, decoded.pixelOffset, "offset of the pixel rows"},
        {14, 4, 40, "info header size"},
        {18, 4, static_cast<std::uint32_t>(width), "width"},
        {22, 4, static_cast<std::uint32_t>(height), "height"},
        {26, 2, 1, "planes"},
        {28, 2, static_cast<std::uint32_t>(depth), "bits per pixel"},
        {30, 4, 0, "compression"},
        {34, 4, imageSize, "image size"},
        {38, 4, 0, "horizontal resolution"},
        {42, 4, 0, "vertical resolution"},
        {46, 4, colours, "colours used"},
        {50, 4, 0, "important colours"},
    };
    for (const Expected& expected : fields) {
        if (field(expected.at, expected.bytes) != expected.value) {
            std::fprintf(stderr, "  %s: %u, not %u\n", expected.name,
                         field(expected.at, expected.bytes), expected.value);
            fail(input, "a header field is wrong", static_cast<long>(expected.at));
        }
    }
    if (file.size() != fileSize) {
        fail(input, "the file's length differs from its size field",
             static_cast<long>(file.size()));
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        if (file[at + 3] != 0) {
            fail(input, "the fourth byte of a colour table entry is not 0", static_cast<long>(i));
        }
        decoded.table.push_back(colour(file[at + 2], file[at + 1], file[at]));
    }
    return decoded;
}

// The colour table at each depth as the writer documents it.
void checkTable(const Case& input, const Decoded& decoded) {
    const std::vector<ColourValue>& table = decoded.table;
    const std::span<const ColourValue> declared = dappleorb::bmpPalette(decoded.depth);
    if (table.size() != declared.size() ||
        !std::equal(table.begin(), table.end(), declared.begin())) {
        fail(input, "the colour table in the file differs from bmpPalette()");
    }
    switch (decoded.depth) {
    case 1:
        if (table[0] != colour(0, 0, 0) || table[1] != colour(255, 255, 255)) {
            fail(input, "the 1-bit table is not black and white");
        }
        break;
    case 8:
        // A 6 x 6 x 6 cube, blue varying fastest, then 40 greys, none of them one of the cube's.
        for (unsigned i = 0; i < 216; ++i) {
            if (table[i] != colour(i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51)) {
                fail(input, "an 8-bit table entry is not the cube's", static_cast<long>(i));
            }
        }
        for (unsigned i = 216; i < 256; ++i) {
            const unsigned level = red(table[i]);
            if (green(table[i]) != level || blue(table[i]) != level || level % 51 == 0 ||
                (i > 216 && level <= red(table[i - 1]))) {
                fail(input, "an 8-bit table entry is not one of the rising extra greys",
                     static_cast<long>(i));
            }
        }
        break;
    default:
        break;
    }
}

// The index of the entry that the documented rule picks, by trying every one.
std::uint32_t nearestEntry(const std::vector<ColourValue>& table, ColourValue wanted) {
    std::uint32_t best = 0;
    std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        const std::uint32_t distance = squaredDistance(wanted, table[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void checkPixels(const Case& input, const std::vector<std::uint8_t>& file, const Decoded& decoded,
                 const Picture& picture) {
    const int depth = decoded.depth;
    const std::size_t bitsUsed = static_cast<std::size_t>(decoded.width) * depth;
    for (std::int32_t y = 0; y < decoded.height; ++y) {
        // Bottom-up: the picture's last row is the file's first.
        const std::size_t rowStart =
            decoded.pixelOffset +
            static_cast<std::size_t>(decoded.height - 1 - y) * decoded.rowSize;
        const std::uint8_t* row = file.data() + rowStart;
        for (std::int32_t x = 0; x < decoded.width; ++x) {
            const ColourValue original = picture.pixel(x, y);
            const std::size_t bit = static_cast<std::size_t>(x) * depth;
            switch (depth) {
            case 32:
            case 24: {
                const std::uint8_t* p = row + bit / 8;
                if (colour(p[2], p[1], p[0]) != original) {
                    fail(input, "a true-colour pixel did not read back exactly", x);
                }
                if (depth == 32 && p[3] != 0) {
                    fail(input, "the unused byte of a 32-bit pixel is not 0", x);
                }
                break;
            }
            case 16: {
                const unsigned word = row[bit / 8] | static_cast<unsigned>(row[bit / 8 + 1]) << 8;
                if ((word & 0x8000u) != 0 || (word >> 10 & 31) != red(original) >> 3 ||
                    (word >> 5 & 31) != green(original) >> 3 ||
                    (word & 31) != blue(original) >> 3) {
                    fail(input, "a 16-bit pixel is not the top 5 bits of each channel", x);
                }
                break;
            }
            default: {
                // The leftmost pixel of a byte in its highest bits.
                const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
                const unsigned index = row[bit / 8] >> shift & ((1u << depth) - 1);
                if (index >= decoded.table.size()) {
                    fail(input, "an index beyond the colour table", x);
                }
                if (index != nearestEntry(decoded.table, original)) {
                    std::fprintf(stderr, "  colour %06X written as entry %u (%06X), nearest %u\n",
                                 original, index, decoded.table[index],
                                 nearestEntry(decoded.table, original));
                    fail(input, "a pixel is not written as its nearest table entry", x);
                }
                if (index != dappleorb::bmpPaletteIndex(original, depth)) {
                    fail(input, "bmpPaletteIndex() differs from the index written", x);
                }
                break;
            }
            }
        }
        for (std::size_t at = (bitsUsed + 7) / 8; at < decoded.rowSize; ++at) {
            if (row[at] != 0) {
                fail(input, "a row's padding is not 0", y);
            }
        }
        // The bits after the last pixel of a partly used byte.
        if (bitsUsed % 8 != 0 && (row[bitsUsed / 8] & ((1u << (8 - bitsUsed % 8)) - 1)) != 0) {
            fail(input, "the bits after a row's last pixel are not 0", y);
        }
    }
}

// Writes the picture in bands of bandHeight rows, the bottom band first, as a band render does.
void writeInBands(dappleorb::OutputStream& out, const Picture& picture, int depth,
                  std::int32_t bandHeight, bool emptyBands) {
    dappleorb::BmpRowWriter writer(out, picture.width(), picture.height(), depth);
    std::int32_t below = picture.height();
    while (below > 0) {
        if (emptyBands) {
            writer.writeBand(picture.row(below - 1), 0);
        }
        const std::int32_t rows = below < bandHeight ? below : bandHeight;
        below -= rows;
        writer.writeBand(picture.row(below), rows);
    }
    writer.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Case input{data, size};
    if (size < kHeaderBytes) {
        return 0;
    }
    const std::int32_t width = data[0] % 64 + 1;
    const std::int32_t height = data[1] % 64 + 1;
    const int depth = kDepths[(data[2] & 0x7F) % kDepths.size()];
    const bool tableEntries = depth <= 8 && (data[2] & 0x80) != 0;
    const std::int32_t bandHeight = (data[3] & 0x7F) % height + 1;
    const bool emptyBands = (data[3] & 0x80) != 0;
    const std::size_t stopAt = data[4] | static_cast<std::size_t>(data[5]) << 8;
    const std::uint8_t* pixels = data + kHeaderBytes;
    const std::size_t pixelBytes = size - kHeaderBytes;

    Picture picture(width, height);
    const std::span<const ColourValue> table = dappleorb::bmpPalette(depth);
    std::size_t next = 0;
    const auto take = [&] { return pixelBytes == 0 ? 0 : pixels[next++ % pixelBytes]; };
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (tableEntries) {
                picture.setPixel(x, y, table[take() % table.size()]);
            } else {
                const unsigned r = take();
                const unsigned g = take();
                const unsigned b = take();
                picture.setPixel(x, y, colour(r, g, b));
            }
        }
    }

    MemoryStream whole;
    dappleorb::writeBmp(whole, picture, depth);
    MemoryStream banded;
    writeInBands(banded, picture, depth, bandHeight, emptyBands);
    if (whole.bytes() != banded.bytes()) {
        fail(input, "the file written in bands differs from the one written whole");
    }

    const std::vector<std::uint8_t>& file = whole.bytes();
    const Decoded decoded = decodeHeaders(input, file, width, height, depth);
    checkTable(input, decoded);
    checkPixels(input, file, decoded, picture);

    // A stream that takes only the first limit bytes, as a disk that fills up.
    const std::size_t limit = stopAt % (file.size() + 1);
    for (const bool inBands : {false, true}) {
        MemoryStream kept;
        FailingStream failing(kept, limit);
        bool threw = false;
        try {
            if (inBands) {
                writeInBands(failing, picture, depth, bandHeight, emptyBands);
            } else {
                dappleorb::writeBmp(failing, picture, depth);
            }
        } catch (const dappleorb::StreamWriteError& error) {
            threw = true;
            if (std::strcmp(error.what(), "Stream write error") != 0) {
                fail(input, "the failed write has the wrong message");
            }
        }
        if (threw != (limit < file.size())) {
            fail(input,
                 threw ? "a stream with room for the file failed"
                       : "a stream that stopped taking bytes did not fail the write",
                 static_cast<long>(limit));
        }
        if (kept.bytes().size() != limit ||
            !std::equal(kept.bytes().begin(), kept.bytes().end(), file.begin())) {
            fail(input, "the bytes before the failure are not the file's beginning",
                 static_cast<long>(limit));
        }
    }
    return 0;
}
