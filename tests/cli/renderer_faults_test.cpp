// The renderer when writing its file meets faults: an interrupt or a kill at the moment the
// picture is copied over a hard-linked file, a write that fails there, a disk without room for
// the copy, a folder it may not write to, memory limits, points files that never end.
#include "tests/support/renderer_run.h"
#include "tests/support/sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dappleorb::testing {
namespace {

namespace fs = std::filesystem;

// A 1600 x 1200 picture: some 7.7 MB of bitmap, so that copying it takes a while.
std::vector<std::string> pictureArguments(const std::string& output) {
    return {"--width", "1600",   "--height", "1200",    "--step", "1",   "--seeds",
            "20",      "--seed", "9",        "--quiet", "-o",     output};
}

// The picture's bytes, painted into a new file of a folder of its own.
std::vector<std::uint8_t> freshPicture(const std::vector<std::string>& arguments,
                                       const std::string& name) {
    const ScratchFolder folder;
    const RunResult run = runRenderer(arguments, folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    return fileBytes(folder / name);
}

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".dappleorb-", 0) == 0) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A folder with an old picture under two hard-linked names: a rename would part them, so the
// new picture is copied over the old file in place.
struct LinkedTarget {
    LinkedTarget() {
        writeText(folder / "out.bmp", "the old picture");
        fs::create_hard_link(folder / "out.bmp", folder / "also.bmp");
    }
    RunSetup faulty(const std::string& fault) const {
        RunSetup setup;
        setup.environment = {std::string("LD_PRELOAD=") + DAPPLEORB_COPY_FAULT_SHIM,
                             "DAPPLEORB_FAULT_TARGET=out.bmp", "DAPPLEORB_FAULT=" + fault};
        return setup;
    }
    ScratchFolder folder;
};

class InterruptsDuringTheCopy : public ::testing::TestWithParam<EndingSignal> {};

// Every signal that would end the program waits for the copy, which then ends whole; a kill,
// which nothing can hold back, leaves the target unfinished, and the complete picture beside it
// in the temporary file.
TEST_P(InterruptsDuringTheCopy, NeverCostBothPictures) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the fault library cannot come before the sanitizers' run-time";
    }
    const int signal = GetParam().number;
    const LinkedTarget target;
    const RunResult run =
        runRenderer(pictureArguments("out.bmp"), target.folder.path(),
                    target.faulty(signal == SIGKILL ? "kill" : "signal:" + std::to_string(signal)));
    const std::vector<std::uint8_t> picture = freshPicture(pictureArguments("new.bmp"), "new.bmp");
    ASSERT_EQ(run.signal, signal) << run.err;
    if (signal == SIGKILL) {
        const std::vector<std::string> kept = temporariesIn(target.folder.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(fileBytes(target.folder / kept[0]) == picture);
        return;
    }
    for (const char* name : {"out.bmp", "also.bmp"}) {
        EXPECT_TRUE(fileBytes(target.folder / name) == picture) << name;
    }
    EXPECT_EQ(target.folder.names(), (std::vector<std::string>{"also.bmp", "out.bmp"}));
}

std::vector<EndingSignal> signalsAndAKill() {
    std::vector<EndingSignal> signals = signalsThatEndAProgram();
    signals.push_back({"kill", SIGKILL});
    return signals;
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptsDuringTheCopy, ::testing::ValuesIn(signalsAndAKill()),
                         [](const auto& info) { return info.param.name; });

// The size the temporary file has once the whole picture is in it: the program is then at
// the commit, waiting for the lock.
std::function<bool()> onceTheTemporaryFileIsComplete(const fs::path& folder, std::uintmax_t size) {
    return [folder, size] {
        for (const std::string& name : temporariesIn(folder)) {
            std::error_code error;
            if (fs::file_size(folder / name, error) == size && !error) {
                return true;
            }
        }
        return false;
    };
}

// Held by a reader for as long as it lives, or until it lets go.
struct SharedLock {
    explicit SharedLock(const fs::path& path)
        : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(descriptor, LOCK_SH), 0) << std::strerror(errno);
    }
    ~SharedLock() { letGo(); }
    void letGo() {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    int descriptor;
};

// The target's name is removed or given to another file while the picture waits to be copied
// (held back by a reader's lock): nothing is written, and the program says where the complete
// picture is.
TEST(RendererFaults, ANameThatNoLongerLeadsToTheFileKeepsThePictureAndSaysWhere) {
    const std::vector<std::uint8_t> picture = freshPicture(pictureArguments("new.bmp"), "new.bmp");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        const LinkedTarget target;
        SharedLock reader(target.folder / "out.bmp");
        const auto complete = onceTheTemporaryFileIsComplete(target.folder.path(), picture.size());
        RunSetup setup;
        setup.meanwhile = [&] {
            if (!complete()) {
                return false;
            }
            fs::remove(target.folder / "out.bmp");
            if (replaced) {
                writeText(target.folder / "out.bmp", "another file");
            }
            reader.letGo();
            return true;
        };
        setup.killAfterSeconds = 30;
        const RunResult run = runRenderer(pictureArguments("out.bmp"), target.folder.path(), setup);
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> kept = temporariesIn(target.folder.path());
        ASSERT_EQ(kept.size(), 1u) << run.err;
        EXPECT_EQ(run.err, "dappleorb-render: cannot write out.bmp: its name no longer leads to "
                           "the file opened at the start; the complete picture is kept in ./" +
                               kept[0] + "\n");
        EXPECT_TRUE(fileBytes(target.folder / kept[0]) == picture);
        const std::vector<std::uint8_t> old = fileBytes(target.folder / "also.bmp");
        EXPECT_EQ(std::string(old.begin(), old.end()), "the old picture");
        if (replaced) {
            const std::vector<std::uint8_t> other = fileBytes(target.folder / "out.bmp");
            EXPECT_EQ(std::string(other.begin(), other.end()), "another file");
        }
    }
}

// A copy in place that waits for a reader's lock has changed nothing yet: an interrupt then
// ends the wait and the program at once, the old picture untouched under both names.
TEST(RendererFaults, AnInterruptWhileWaitingForALockChangesNothing) {
    const std::vector<std::uint8_t> picture = freshPicture(pictureArguments("new.bmp"), "new.bmp");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const LinkedTarget target;
        const SharedLock reader(target.folder / "out.bmp");
        RunSetup setup;
        setup.interruptWhen = onceTheTemporaryFileIsComplete(target.folder.path(), picture.size());
        setup.interruptSignal = signal;
        setup.killAfterSeconds = 20; // past the program's own bound on the wait
        const RunResult run = runRenderer(pictureArguments("out.bmp"), target.folder.path(), setup);
        EXPECT_EQ(run.signal, signal) << run.err;
        for (const char* name : {"out.bmp", "also.bmp"}) {
            const std::vector<std::uint8_t> bytes = fileBytes(target.folder / name);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the old picture") << name;
        }
        EXPECT_EQ(target.folder.names(), (std::vector<std::string>{"also.bmp", "out.bmp"}));
    }
}

TEST(RendererFaults, ACopyThatFailsKeepsTheCompletePictureAndSaysWhere) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the fault library cannot come before the sanitizers' run-time";
    }
    const LinkedTarget target;
    const RunResult run =
        runRenderer(pictureArguments("out.bmp"), target.folder.path(), target.faulty("fail"));
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> kept = temporariesIn(target.folder.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(run.err,
              "dappleorb-render: cannot write out.bmp: " + std::string(std::strerror(EIO)) +
                  "; the complete picture is kept in ./" + kept[0] + "\n");
    EXPECT_TRUE(fileBytes(target.folder / kept[0]) ==
                freshPicture(pictureArguments("new.bmp"), "new.bmp"));
}

// The disk holds the new picture's temporary file but not the room the copy needs beside the
// old file's blocks: the old picture stays under both names, and the reason is given.
TEST(RendererFaults, ADiskWithoutRoomForTheCopyLeavesTheOldPicture) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting the small file system this case fills needs root";
    }
    const ScratchFolder folder;
    fs::create_directory(folder / "disk");
    ASSERT_EQ(::mount("tmpfs", (folder / "disk").c_str(), "tmpfs", 0, "size=1200k"), 0)
        << std::strerror(errno);
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{folder / "disk"};
    const std::string old(300 * 1024, 'o');
    writeText(folder / "disk" / "out.bmp", old);
    fs::create_hard_link(folder / "disk" / "out.bmp", folder / "disk" / "also.bmp");
    // 480 x 380 at 32 bits: some 730 kB.
    const RunResult run = runRenderer(
        {"--width", "480", "--height", "380", "--seed", "2", "-o", "disk/out.bmp"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dappleorb-render: cannot write disk/out.bmp: " +
                           std::string(std::strerror(ENOSPC)) + "\n");
    for (const char* name : {"out.bmp", "also.bmp"}) {
        const std::vector<std::uint8_t> bytes = fileBytes(folder / "disk" / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old) << name;
    }
    EXPECT_TRUE(temporariesIn(folder / "disk").empty());
}

// The user's own writable file in a folder they may not write to is written, as the window's
// Save writes it: the picture waits in the temporary folder and is copied in.
TEST(RendererFaults, PermissionAWritableFileInALockedFolderIsWritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "no permission stops root";
    }
    const ScratchFolder folder;
    fs::create_directory(folder / "locked");
    writeText(folder / "locked" / "out.bmp", "the old picture");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::vector<std::string> before = temporariesIn(fs::temp_directory_path());
    const RunResult run = runRenderer(pictureArguments("locked/out.bmp"), folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fileBytes(folder / "locked" / "out.bmp") ==
                freshPicture(pictureArguments("new.bmp"), "new.bmp"));
    EXPECT_EQ(temporariesIn(fs::temp_directory_path()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "locked"), {}), 1);
}

// Under limits on its memory the renderer either paints the picture or says that it ran out
// of memory, with status 1 and no file; it never waits for a thread that could not start.
TEST(RendererFaults, UnderAMemoryLimitItPaintsOrSaysItRanOutOfMemory) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the sanitizers' run-times need more address space than the limits";
    }
    int painted = 0;
    int refused = 0;
    for (const std::uint64_t megabytes : {60, 90, 120, 160, 200, 260, 330, 400}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const ScratchFolder folder;
        RunSetup setup;
        setup.memoryLimit = megabytes << 20;
        setup.killAfterSeconds = 120;
        const RunResult run = runRenderer({"--width", "3000", "--height", "3000", "--step", "1",
                                           "--seed", "5", "--quiet", "-o", "out.png"},
                                          folder.path(), setup);
        ASSERT_EQ(run.signal, 0) << "the renderer did not end by itself";
        if (run.status == 0) {
            ++painted;
            EXPECT_EQ(folder.names(), std::vector<std::string>{"out.png"});
            EXPECT_GT(fs::file_size(folder / "out.png"), 3000u * 3000u / 100);
        } else {
            ++refused;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "dappleorb-render: out of memory\n");
            EXPECT_TRUE(folder.names().empty());
        }
    }
    EXPECT_GT(painted + refused, 0);
}

// A thread the system refuses at the start says which thread could not be started. Only an
// ordinary user is held to a count of threads.
TEST(RendererFaults, PermissionAThreadThatCannotStartIsNamed) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "no limit on threads holds root";
    }
    const ScratchFolder folder;
    RunSetup setup;
    setup.threadLimit = 1;
    if (kUnderSanitizers) {
        // The leak checker needs a thread of its own at exit, which the limit refuses.
        const char* options = std::getenv("ASAN_OPTIONS");
        setup.environment.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                                    ":detect_leaks=0");
    }
    setup.killAfterSeconds = 60;
    const RunResult run = runRenderer({"--seed", "3", "-o", "out.bmp"}, folder.path(), setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dappleorb-render: cannot start the thread that takes interrupts: " +
                           std::string(std::strerror(EAGAIN)) + "\n");
    EXPECT_TRUE(folder.names().empty());
}

struct BadPointsSource {
    const char* name;
    const char* points;
    const char* message;
};

void PrintTo(const BadPointsSource& c, std::ostream* os) {
    *os << c.name;
}

class PointsThatAreNoFile : public ::testing::TestWithParam<BadPointsSource> {};

// Sources that are no points file are refused at once with status 2: a device that never ends
// is judged by its first line, a folder is named as one.
TEST_P(PointsThatAreNoFile, AreRefusedAtOnce) {
    const ScratchFolder folder;
    RunSetup setup;
    setup.killAfterSeconds = 60;
    const RunResult run =
        runRenderer({"--points", GetParam().points, "-o", "out.png"}, folder.path(), setup);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("dappleorb-render: --points: ") + GetParam().message + "\n");
    EXPECT_TRUE(folder.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PointsThatAreNoFile,
                         ::testing::Values(BadPointsSource{"zeros", "/dev/zero",
                                                           "/dev/zero: line 1: holds a NUL byte"},
                                           BadPointsSource{"folder", ".", ".: it is a folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds a named pipe in the folder from a thread of its own: start, then nextPiece() after
// nextPiece() until it returns nothing or the reader goes.
class PointsFeed {
  public:
    PointsFeed(const fs::path& pipe, std::function<std::string()> nextPiece)
        : nextPiece_(std::move(nextPiece)) {
        std::signal(SIGPIPE, SIG_IGN); // a reader that goes shows as a failed write
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        writer_ = std::thread([this, pipe] { feed(pipe); });
    }
    ~PointsFeed() {
        stop_ = true;
        writer_.join();
    }

  private:
    void feed(const fs::path& pipe) {
        // Opened without waiting, so that a program that never opens the pipe holds nothing up.
        int out = -1;
        while (!stop_ && (out = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (out < 0) {
            return;
        }
        ::fcntl(out, F_SETFL, 0);
        for (std::string piece; !stop_ && !(piece = nextPiece_()).empty();) {
            if (::write(out, piece.data(), piece.size()) < 0) {
                break;
            }
        }
        ::close(out);
    }

    std::function<std::string()> nextPiece_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// A long file of one point costs one point: within a small memory limit it is painted.
TEST(RendererFaults, AFileOfOnePointRepeatedCostsOnePoint) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the sanitizers' run-times need more address space than the limit";
    }
    const ScratchFolder folder;
    std::size_t fed = 0;
    const PointsFeed feed(folder / "points", [&fed] {
        std::string lines;
        for (int i = 0; i < 4096 && fed < (std::size_t{20} << 20); ++i, fed += 6) {
            lines += "10 20\n";
        }
        return lines;
    });
    RunSetup setup;
    setup.memoryLimit = std::uint64_t{128} << 20;
    setup.killAfterSeconds = 60;
    const RunResult run =
        runRenderer({"--points", "points", "--width", "64", "--height", "48", "-o", "out.bmp"},
                    folder.path(), setup);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.bmp", "points"}));
}

// Distinct points that never end are refused once they pass what memory allows, with status 2,
// long before they would fill it.
TEST(RendererFaults, AnEndlessStreamOfPointsIsRefusedPastWhatMemoryAllows) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the sanitizers' run-times need more address space than the limit";
    }
    const ScratchFolder folder;
    std::uint64_t next = 0;
    const PointsFeed feed(folder / "points", [&next] {
        std::string lines;
        for (int i = 0; i < 1000; ++i, ++next) {
            lines += std::to_string(next % 4096) + " " + std::to_string(next / 4096) + "\n";
        }
        return lines;
    });
    RunSetup setup;
    setup.memoryLimit = std::uint64_t{128} << 20;
    setup.killAfterSeconds = 60;
    const RunResult run =
        runRenderer({"--points", "points", "-o", "out.bmp"}, folder.path(), setup);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("dappleorb-render: --points: points: line ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" distinct seed points that memory allows\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"points"});
}

TEST(RendererFaults, PointsAfterAByteOrderMarkAreRead) {
    const ScratchFolder folder;
    writeText(folder / "seeds.txt", "\xEF\xBB\xBF"
                                    "10 20\n30 40\n");
    const RunResult run =
        runRenderer({"--points", "seeds.txt", "--width", "60", "--height", "50", "-o", "out.bmp"},
                    folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.bmp", "seeds.txt"}));
}

} // namespace
} // namespace dappleorb::testing
