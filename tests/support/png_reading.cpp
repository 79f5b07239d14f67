#include "tests/support/png_reading.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace dappleorb::testing {

namespace {

std::uint32_t bigEndian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

// The CRC-32 of the format, bit by bit, as its definition gives it.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::uint32_t adler32Of(const std::vector<std::uint8_t>& data) {
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

[[noreturn]] void fault(const std::string& what) {
    throw std::runtime_error(what);
}

// The stream without its two-byte header and four-byte checksum, inflated as raw deflate data,
// so that the checksum is checked here and not by zlib.
std::vector<std::uint8_t> inflateStream(const std::vector<std::uint8_t>& stream,
                                        std::size_t expected) {
    if (stream.size() < 6) {
        fault("the image data is too short for a zlib stream");
    }
    if ((stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 ||
        (stream[0] * 256 + stream[1]) % 31 != 0 || (stream[1] & 0x20) != 0) {
        fault("the zlib header is not one of deflate without a dictionary");
    }
    std::vector<std::uint8_t> out(expected + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        fault("inflateInit2 failed");
    }
    z.next_in = const_cast<Bytef*>(stream.data() + 2);
    z.avail_in = static_cast<uInt>(stream.size() - 6);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        fault("the deflate data does not end where the stream does (inflate: " +
              std::to_string(result) + ")");
    }
    if (left != 0) {
        fault("bytes between the deflate data and the checksum");
    }
    out.resize(produced);
    if (adler32Of(out) != bigEndian(stream.data() + stream.size() - 4)) {
        fault("the Adler-32 of the image data is wrong");
    }
    return out;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

DecodedPng readPngStrictly(const std::vector<std::uint8_t>& file) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        fault("no PNG signature");
    }
    DecodedPng png;
    std::vector<std::uint8_t> stream;
    bool header = false;
    bool ended = false;
    bool dataClosed = false;
    for (std::size_t at = 8; !ended;) {
        if (file.size() - at < 12) {
            fault("the file ends inside a chunk");
        }
        const std::uint32_t length = bigEndian(file.data() + at);
        if (length > 0x7FFFFFFFu || file.size() - at - 12 < length) {
            fault("a chunk longer than the file");
        }
        const std::string type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        const std::uint8_t* data = file.data() + at + 8;
        if (crc32Of(file.data() + at + 4, length + 4) != bigEndian(data + length)) {
            fault("the CRC of a " + type + " chunk is wrong");
        }
        if (!header && type != "IHDR") {
            fault("the first chunk is " + type);
        }
        if (type == "IHDR") {
            if (header || length != 13) {
                fault("a second or malformed IHDR");
            }
            header = true;
            png.width = static_cast<std::int32_t>(bigEndian(data));
            png.height = static_cast<std::int32_t>(bigEndian(data + 4));
            if (png.width < 1 || png.height < 1 ||
                std::memcmp(data + 8, "\x08\x02\x00\x00\x00", 5) != 0) {
                fault("the header is not of an 8-bit RGB picture without interlacing");
            }
        } else if (type == "IDAT") {
            if (dataClosed) {
                fault("IDAT chunks that do not follow each other");
            }
            stream.insert(stream.end(), data, data + length);
            ++png.imageDataChunks;
        } else if (type == "IEND") {
            ended = true;
            if (length != 0 || at + 12 != file.size()) {
                fault("IEND is not empty or not the end of the file");
            }
        } else if (png.imageDataChunks > 0) {
            dataClosed = true;
        }
        at += 12 + length;
    }
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(png.width);
    const std::vector<std::uint8_t> filtered =
        inflateStream(stream, rowBytes * static_cast<std::size_t>(png.height));
    if (filtered.size() != rowBytes * static_cast<std::size_t>(png.height)) {
        fault("the image data holds " + std::to_string(filtered.size()) + " bytes, not " +
              std::to_string(rowBytes * static_cast<std::size_t>(png.height)));
    }
    std::vector<std::uint8_t> previous(rowBytes - 1, 0);
    std::vector<std::uint8_t> row(rowBytes - 1);
    png.pixels.reserve(static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height));
    for (std::int32_t y = 0; y < png.height; ++y) {
        const std::uint8_t* in = filtered.data() + static_cast<std::size_t>(y) * rowBytes;
        const std::uint8_t filter = in[0];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int left = i >= 3 ? row[i - 3] : 0;
            const int up = previous[i];
            const int upLeft = i >= 3 ? previous[i - 3] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4:
                predicted = paeth(left, up, upLeft);
                break;
            default:
                fault("row " + std::to_string(y) + " has filter " + std::to_string(filter));
            }
            row[i] = static_cast<std::uint8_t>(in[1 + i] + predicted);
        }
        for (std::size_t x = 0; x < row.size(); x += 3) {
            png.pixels.push_back(ColourValue{row[x]} | ColourValue{row[x + 1]} << 8 |
                                 ColourValue{row[x + 2]} << 16);
        }
        previous.swap(row);
    }
    return png;
}

DecodedPng readPngWithLibpng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        fault(std::string("libpng: ") + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        fault(std::string("libpng: ") + image.message);
    }
    DecodedPng png;
    png.width = static_cast<std::int32_t>(image.width);
    png.height = static_cast<std::int32_t>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        png.pixels.push_back(ColourValue{rgb[i]} | ColourValue{rgb[i + 1]} << 8 |
                             ColourValue{rgb[i + 2]} << 16);
    }
    return png;
}

} // namespace dappleorb::testing
