// dappleorb-render: the window's Draw without the window, written to .bmp or .png.
#include "banding.h"
#include "encoder.h"
#include "interrupts.h"
#include "options.h"
#include "output.h"
#include "painter.h"
#include "points.h"
#include "progress.h"

#include "draw.h"
#include "parallel.h"
#include "random.h"
#include "replacing_file.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace dappleorb;
using namespace dappleorb::cli;

constexpr int kDone = 0;
constexpr int kOutputFailed = 1;
constexpr int kBadInput = 2;

int complain(int status, const std::string& message) {
    std::fprintf(stderr, "dappleorb-render: %s\n", message.c_str());
    return status;
}

bool isATerminal(int descriptor) {
#ifdef _WIN32
    return ::_isatty(descriptor) != 0;
#else
    return ::isatty(descriptor) != 0;
#endif
}

std::uint64_t physicalMemoryBytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
}

std::unique_ptr<RowEncoder> makeEncoder(const RenderOptions& options, unsigned threads,
                                        OutputStream& out) {
#if DAPPLEORB_HAVE_PNG
    if (options.format == OutputFormat::Png) {
        return makePngEncoder(out, options.outputRegion().width, options.outputRegion().height,
                              options.compression, threads);
    }
#else
    (void)threads;
#endif
    return makeBmpEncoder(out, options.outputRegion().width, options.outputRegion().height,
                          options.depth);
}

// Paints one picture into out; throws what the stream or the engine throws.
void renderOne(const RenderOptions& options, const DrawJob& job, unsigned threads,
               OutputStream& out, ProgressBar& progress) {
    const std::unique_ptr<BandPainter> painter =
        makePainter(options.engine, job, options.width, options.height, threads, options.region);
    const std::unique_ptr<RowEncoder> encoder = makeEncoder(options, threads, out);
    const PictureRegion written = options.outputRegion();
    renderInBands(*painter, written.width, written.height,
                  bandRowsFor(written.width, written.height, options.step), *encoder,
                  [&progress](std::uint64_t pixels) { progress.add(pixels); });
}

int run(int argc, char** argv) {
    const ParseResult parsed = parseArguments(argc, argv);
    if (!parsed.ok()) {
        return complain(kBadInput, parsed.error);
    }
    if (parsed.action == Action::Help) {
        std::fputs(usageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kDone : kOutputFailed;
    }
    if (parsed.action == Action::Version) {
        std::printf("dappleorb-render %s\n", DAPPLEORB_VERSION);
        return std::fflush(stdout) == 0 ? kDone : kOutputFailed;
    }
    const RenderOptions& options = parsed.options;

    if (options.toStandardOutput() && isATerminal(1)) {
        return complain(kBadInput,
                        "-o -: standard output is a terminal; send it to a file or a pipe");
    }
#if !DAPPLEORB_HAVE_PNG
    if (options.format == OutputFormat::Png) {
        return complain(kBadInput,
                        "-o: this build writes no .png files (it was made without zlib)");
    }
#endif

    PointsResult points;
    if (options.pointsFile) {
        points = readPointsFile(*options.pointsFile);
        // Brought into a tileable picture, every seed lies near every corner.
        if (points.ok() && !options.tileable) {
            points.error =
                checkPointsReachable(points, options.width, options.height, options.step);
            if (!points.ok()) {
                points.error = *options.pointsFile + ": " + points.error;
            }
        }
        if (!points.ok()) {
            return complain(kBadInput, "--points: " + points.error);
        }
    }

    const unsigned threads = resolveThreadCount(options.threads);
    const std::uint64_t seedCount =
        options.pointsFile ? points.seeds.size() : static_cast<std::uint64_t>(options.seedCount);
    const PictureRegion written = options.outputRegion();
    const std::uint64_t needed =
        workingBytes(written.width, written.height, options.step, seedCount, threads);
    const std::uint64_t available = physicalMemoryBytes();
    if (needed > available) {
        return complain(kBadInput, std::string(options.region ? "--region" : "--width/--height") +
                                       ": painting " + std::to_string(written.width) + " x " +
                                       std::to_string(written.height) + " needs " +
                                       std::to_string(needed >> 20) +
                                       " MiB, more than this machine's " +
                                       std::to_string(available >> 20) + " MiB");
    }

    const std::uint64_t firstSeed = options.seed ? *options.seed : RandomSource::clockSeed();
    if (!options.seed && !options.pointsFile) {
        std::fprintf(stderr, "seed: %llu\n", static_cast<unsigned long long>(firstSeed));
    }

    const bool showProgress = !options.quiet && isATerminal(2);
    const std::uint64_t picturePixels =
        static_cast<std::uint64_t>(written.width) * static_cast<std::uint64_t>(written.height);
    const std::uint64_t totalPixels =
        options.count > UINT64_MAX / picturePixels ? UINT64_MAX : picturePixels * options.count;
    ProgressBar progress(totalPixels, options.count, showProgress);
    for (std::uint64_t number = 1; number <= options.count; ++number) {
        progress.startPicture(number);
        DrawJob job;
        if (options.pointsFile) {
            job.step = options.step;
            job.coefficients = deriveCoefficients(options.channels);
            job.seeds = points.seeds;
            job.tileable = options.tileable;
        } else {
            // The first Draw of a window whose generator was seeded with this seed.
            RandomSource random(firstSeed + (number - 1));
            job = prepareDraw(options.width, options.height, options.step, options.seedCount,
                              options.channels, random);
            job.tileable = options.tileable;
        }
        const std::string name =
            options.toStandardOutput() ? "standard output" : numberedOutputName(options, number);
        try {
            if (options.toStandardOutput()) {
                StandardOutputStream out;
                renderOne(options, job, threads, out, progress);
                out.flush();
            } else {
                // Made before the painting starts, so that a target that cannot be written is
                // reported at once.
                InterruptCleanup cleanup;
                std::optional<ReplacingFile> file;
                cleanup.createWatched([&] {
                    file.emplace(name);
                    return file->temporaryPath();
                });
                renderOne(options, job, threads, *file, progress);
                file->commit();
            }
        } catch (const CannotOpenForWriting& error) {
            return complain(kOutputFailed, error.what());
        } catch (const OutputError& error) {
            return complain(kOutputFailed, error.what());
        } catch (const StreamWriteError& error) {
            return complain(kOutputFailed, "cannot write " + name + ": " + error.what());
        } catch (const std::system_error& error) {
            return complain(kOutputFailed, error.what());
        }
    }
    progress.finish();
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe must come back as a failed write, not end the process unannounced.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    handleInterrupts();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return complain(kOutputFailed, "out of memory");
    } catch (const std::exception& error) {
        return complain(kOutputFailed, error.what());
    }
}
