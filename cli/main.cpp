// dappleorb-render: the window's Draw without the window, written to .bmp or .png.
#include "banding.h"
#include "encoder.h"
#include "exit_status.h"
#include "interrupts.h"
#include "options.h"
#include "output.h"
#include "painter.h"
#include "points.h"
#include "progress.h"

#include "draw.h"
#include "draw_fast_kernel.h"
#include "random.h"
#include "replacing_file.h"
#include "usable_processors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace dappleorb;
using namespace dappleorb::cli;

int complain(const Failure& failure) {
    if (failure.readerGone) {
        endAsAClosedPipeEnds();
    }
    std::fprintf(stderr, "dappleorb-render: %s\n", failure.message.c_str());
    return failure.status;
}

// Asked about descriptor 1 before a picture goes to standard output, and about descriptor 2 before
// a progress bar is drawn.
bool isATerminal(int descriptor) {
#ifdef _WIN32
    return ::_isatty(descriptor) != 0;
#else
    return ::isatty(descriptor) != 0;
#endif
}

// Returns UINT64_MAX when the system does not tell, so that the comparison in refusedForMemory
// passes and an unknown size refuses no picture.
std::uint64_t physicalMemoryBytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // Windows needs the structure's size filled in before the call; without it the query fails.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a figure it does not know. The test comes before the casts, which
    // would turn -1 into a huge unsigned number.
    if (pages <= 0 || pageSize <= 0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
}

// What --version names after the version, as "name: form" in one list: the forms this build
// paints and writes with on this processor.
std::string buildForms() {
    const std::string forms[] = {
        std::string("kernel: ") + fastkernel::bestShadeRun().name,
    };
    std::string list;
    for (const std::string& form : forms) {
        if (!list.empty()) {
            list += ", ";
        }
        list += form;
    }
    return list;
}

// --help and --version: the text on standard output.
int answer(Action action) {
    if (action == Action::Help) {
        std::fputs(usageText().c_str(), stdout);
    } else {
        std::printf("dappleorb-render %s (%s)\n", DAPPLEORB_VERSION, buildForms().c_str());
#if DAPPLEORB_HAVE_PNG
        std::printf("PNG deflate: %s\n", pngDeflateName().c_str());
#endif
    }
    if (std::fflush(stdout) != 0) {
        const int error = errno;
        return complain({kOutputFailed,
                         std::string("cannot write standard output: ") + std::strerror(error),
                         error == EPIPE});
    }
    return kDone;
}

// An output that this run cannot make, refused before anything is painted.
std::optional<Failure> refusedOutput(const RenderOptions& options) {
    if (options.toStandardOutput() && isATerminal(1)) {
        return Failure{kBadInput,
                       "-o -: standard output is a terminal; send it to a file or a pipe"};
    }
#if !DAPPLEORB_HAVE_PNG
    if (options.format == OutputFormat::Png) {
        return Failure{kBadInput, "-o: this build writes no .png files (it was made without zlib)"};
    }
#endif
    return std::nullopt;
}

// The seeds of the points file, each near enough to be painted.
std::optional<Failure> readSeedPoints(const RenderOptions& options, PointsResult& points) {
    if (!options.pointsFile) {
        return std::nullopt;
    }
    points = readPointsFile(*options.pointsFile);
    // Brought into a tileable picture, every seed lies near every corner.
    if (points.ok() && !options.tileable) {
        points.error = checkPointsReachable(points, options.width, options.height, options.step);
        if (!points.ok()) {
            points.error = pointsSourceName(*options.pointsFile) + ": " + points.error;
        }
    }
    if (!points.ok()) {
        return Failure{kBadInput, "--points: " + points.error};
    }
    return std::nullopt;
}

// A picture whose painting needs more memory than the machine has is refused as too large.
std::optional<Failure> refusedForMemory(const RenderOptions& options, std::uint64_t seedCount,
                                        unsigned threads) {
    // The estimate is for the part that is written, and the message names that part's width and
    // height and the option that set them.
    const PictureRegion written = options.outputRegion();
    const std::uint64_t needed =
        workingBytes(written.width, written.height, options.step, seedCount, threads);
    const std::uint64_t available = physicalMemoryBytes();
    if (needed <= available) {
        return std::nullopt;
    }
    // Shifting right by 20 bits turns bytes into whole MiB, rounded down: 3221225472 bytes are
    // shown as 3072 MiB.
    return Failure{kBadInput, std::string(options.region ? "--region" : "--width/--height") +
                                  ": painting " + std::to_string(written.width) + " x " +
                                  std::to_string(written.height) + " needs " +
                                  std::to_string(needed >> 20) + " MiB, more than this machine's " +
                                  std::to_string(available >> 20) + " MiB"};
}

// The seed of the first picture; one taken from the clock is printed, so that the picture can
// be painted again.
std::uint64_t announcedFirstSeed(const RenderOptions& options) {
    if (options.seed) {
        return *options.seed;
    }
    const std::uint64_t seed = RandomSource::clockSeed();
    // With a points file the seeds come from the file and jobFromPoints takes no random seed, so a
    // printed number would be of no use for repeating the picture.
    if (!options.pointsFile) {
        std::fprintf(stderr, "seed: %llu\n", static_cast<unsigned long long>(seed));
    }
    return seed;
}

std::unique_ptr<RowEncoder> makeEncoder(const RenderOptions& options, unsigned threads,
                                        OutputStream& out) {
#if DAPPLEORB_HAVE_PNG
    if (options.format == OutputFormat::Png) {
        return makePngEncoder(out, options.outputRegion().width, options.outputRegion().height,
                              options.compression, threads);
    }
#endif
    return makeBmpEncoder(out, options.outputRegion().width, options.outputRegion().height,
                          options.depth, threads);
}

// Paints one picture into out; throws what the stream or the engine throws.
void renderOne(const RenderOptions& options, const DrawJob& job, unsigned threads,
               OutputStream& out, ProgressBar& progress) {
    const std::unique_ptr<BandPainter> painter =
        makePainter(options.engine, job, options.width, options.height, threads, options.region);
    const std::unique_ptr<RowEncoder> encoder = makeEncoder(options, threads, out);
    const PictureRegion written = options.outputRegion();
    renderInBands(*painter, written.width, written.height,
                  bandRowsFor(written.width, written.height, options.step), *encoder, threads,
                  [&progress](std::uint64_t pixels) { progress.add(pixels); });
}

// Paints one picture into its file, which replaces an old one only once it is complete, or to
// standard output.
void writeOne(const RenderOptions& options, const DrawJob& job, unsigned threads,
              const std::string& name, ProgressBar& progress) {
    // Standard output has no temporary file, hence nothing for an interrupt to remove. The flush
    // stays inside this call so that an error it throws is caught in paintAll and named as
    // standard output's.
    if (options.toStandardOutput()) {
        StandardOutputStream out;
        renderOne(options, job, threads, out, progress);
        out.flush();
        return;
    }
    // Made before the painting starts, so that a target that cannot be written is reported at
    // once.
    InterruptCleanup cleanup;
    // Declared after cleanup and therefore destroyed before it: the path stays watched until the
    // file object has dealt with its temporary file. It is optional because it must be constructed
    // inside the callback below.
    std::optional<ReplacingFile> file;
    cleanup.createWatched([&] {
        file.emplace(name);
        return file->temporaryPath();
    });
    // Painting runs without the interrupt lock, so a signal during this long step can remove the
    // temporary file at once.
    renderOne(options, job, threads, *file, progress);
    try {
        cleanup.commitWatched(*file);
    } catch (const StreamWriteError& error) {
        // If the temporary file was not kept, the error passes on unchanged. If it was, it holds
        // the finished picture, and the new message must tell the user where to find it.
        if (!file->temporaryKept()) {
            throw;
        }
        throw OutputError("cannot write " + name + ": " + error.reason() +
                          "; the complete picture is kept in " + file->temporaryPath());
    }
}

// Width and height are not part of the job here; renderOne gives them to the painter separately.
DrawJob jobFromPoints(const RenderOptions& options, const PointsResult& points) {
    DrawJob job;
    job.step = options.step;
    job.coefficients = deriveCoefficients(options.channels);
    job.seeds = points.seeds;
    job.tileable = options.tileable;
    return job;
}

// Every picture in turn, from consecutive seeds; stops at the first that fails.
std::optional<Failure> paintAll(const RenderOptions& options, const PointsResult& points,
                                std::uint64_t firstSeed, unsigned threads) {
    const PictureRegion written = options.outputRegion();
    const bool showProgress = !options.quiet && isATerminal(2);
    // Both factors are widened before multiplying: 100000 x 100000 pixels make 10000000000, more
    // than 32 bits hold.
    const std::uint64_t picturePixels =
        static_cast<std::uint64_t>(written.width) * static_cast<std::uint64_t>(written.height);
    // Divides first, since the product itself could wrap. For 1000000 pixels a count of
    // 100000000000000 exceeds the quotient, and the total becomes UINT64_MAX. The divisor is not
    // zero, because the parser refuses a width or height of 0, for a region too.
    const std::uint64_t totalPixels =
        options.count > UINT64_MAX / picturePixels ? UINT64_MAX : picturePixels * options.count;
    ProgressBar progress(totalPixels, options.count, showProgress);
    // Numbers start at 1 while seeds start at firstSeed, hence the number - 1 below: with a first
    // seed of 40, picture 3 is painted from seed 42.
    for (std::uint64_t number = 1; number <= options.count; ++number) {
        progress.startPicture(number);
        const std::string name =
            options.toStandardOutput() ? "standard output" : numberedOutputName(options, number);
        try {
            const DrawJob job =
                options.pointsFile
                    ? jobFromPoints(options, points)
                    : jobFromSeed(options.width, options.height, options.step, options.seedCount,
                                  options.channels, firstSeed + (number - 1), options.tileable);
            writeOne(options, job, threads, name, progress);
        } catch (...) {
            // Leaves at the failing picture, with its name in the failure. Files completed by
            // earlier rounds are not touched.
            return failureOf(std::current_exception(), name);
        }
    }
    progress.finish();
    return std::nullopt;
}

int run(int argc, char** argv) {
    const ParseResult parsed = parseArguments(argc, argv);
    if (!parsed.ok()) {
        return complain({kBadInput, parsed.error});
    }
    if (parsed.action != Action::Render) {
        return answer(parsed.action);
    }
    const RenderOptions& options = parsed.options;
    if (const auto failure = refusedOutput(options)) {
        return complain(*failure);
    }
    PointsResult points;
    if (const auto failure = readSeedPoints(options, points)) {
        return complain(*failure);
    }
    const unsigned threads = options.threads != 0 ? options.threads : usableProcessorCount();
    const std::uint64_t seedCount =
        options.pointsFile ? points.seeds.size() : static_cast<std::uint64_t>(options.seedCount);
    if (const auto failure = refusedForMemory(options, seedCount, threads)) {
        return complain(*failure);
    }
    const std::uint64_t firstSeed = announcedFirstSeed(options);
    if (const auto failure = paintAll(options, points, firstSeed, threads)) {
        return complain(*failure);
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe must come back as a failed write, so that the run can end at a point of its
    // choosing: with nothing left behind, and then as the signal would have ended it.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        // Must come before run, whose painting may start threads: a new thread inherits the
        // blocked signals from the one that starts it. Inside the try, a failure to install the
        // handling becomes an ordinary complaint.
        handleInterrupts();
        return run(argc, argv);
    } catch (...) {
        return complain(failureOf(std::current_exception(), "the output"));
    }
}
