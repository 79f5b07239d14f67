// The window's Save meets signals and limits as the window program does (save_program): a
// SIGTERM while the picture is copied over a hard-linked file, or while a new file is written,
// and a limit on the size of a file.
#include "tests/support/renderer_run.h"
#include "tests/support/sanitizers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace dappleorb::testing {
namespace {

namespace fs = std::filesystem;

// A 1200 x 900 picture: some 4.3 MB of bitmap.
const std::vector<std::string> kPicture{"1200", "900"};

RunResult save(const fs::path& folder, const std::string& name, RunSetup setup = {}) {
    setup.program = DAPPLEORB_SAVE_PROGRAM;
    std::vector<std::string> arguments{name};
    arguments.insert(arguments.end(), kPicture.begin(), kPicture.end());
    return runRenderer(arguments, folder, setup);
}

std::vector<std::uint8_t> savedPicture() {
    const ScratchFolder folder;
    const RunResult run = save(folder.path(), "new.bmp");
    EXPECT_EQ(run.status, 0) << run.err;
    return fileBytes(folder / "new.bmp");
}

// The desktop's SIGTERM at logout while the picture is copied over a file with another name:
// the copy ends whole under both names, then the program ends by the signal.
TEST(SaveUnderSignals, ATerminateDuringTheCopyWaitsForIt) {
    if (kUnderSanitizers) {
        GTEST_SKIP() << "the fault library cannot come before the sanitizers' run-time";
    }
    const ScratchFolder folder;
    writeText(folder / "out.bmp", "the old picture");
    fs::create_hard_link(folder / "out.bmp", folder / "also.bmp");
    RunSetup setup;
    setup.environment = {std::string("LD_PRELOAD=") + DAPPLEORB_COPY_FAULT_SHIM,
                         "DAPPLEORB_FAULT_TARGET=out.bmp", "DAPPLEORB_FAULT=signal:15"};
    setup.killAfterSeconds = 60;
    const RunResult run = save(folder.path(), "out.bmp", setup);
    EXPECT_EQ(run.signal, SIGTERM) << run.err;
    const std::vector<std::uint8_t> picture = savedPicture();
    for (const char* name : {"out.bmp", "also.bmp"}) {
        EXPECT_TRUE(fileBytes(folder / name) == picture) << name;
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"also.bmp", "out.bmp"}));
}

// A SIGTERM as soon as the new file's temporary file shows ends the program by the signal
// (or, had the Save already ended, finds nothing to stop), and never leaves a temporary file:
// the folder holds the whole picture or nothing.
TEST(SaveUnderSignals, ATerminateWhileANewFileIsWrittenLeavesNoTemporaryFile) {
    const std::vector<std::uint8_t> picture = savedPicture();
    const ScratchFolder folder;
    RunSetup setup;
    setup.terminateOnceAFileAppears = true;
    setup.killAfterSeconds = 60;
    const RunResult run = save(folder.path(), "new.bmp", setup);
    EXPECT_TRUE(run.signal == SIGTERM || run.status == 0) << run.signal << " " << run.err;
    const std::vector<std::string> names = folder.names();
    if (names.empty()) {
        EXPECT_EQ(run.signal, SIGTERM);
    } else {
        EXPECT_EQ(names, std::vector<std::string>{"new.bmp"});
        EXPECT_TRUE(fileBytes(folder / "new.bmp") == picture);
    }
}

// Past a limit on the size of a file the Save fails as on a full disk, with the window's own
// message, the old file kept and no temporary file; the program goes on to its end.
TEST(SaveUnderSignals, ALimitOnTheFileSizeIsAFailedWrite) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "copied in place" : "renamed");
        const ScratchFolder folder;
        writeText(folder / "out.bmp", "the old picture");
        if (linked) {
            fs::create_hard_link(folder / "out.bmp", folder / "also.bmp");
        }
        RunSetup setup;
        setup.fileSizeLimit = 100000;
        const RunResult run = save(folder.path(), "out.bmp", setup);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Stream write error\n");
        const std::vector<std::uint8_t> bytes = fileBytes(folder / "out.bmp");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the old picture");
        EXPECT_EQ(folder.names().size(), linked ? 2u : 1u);
    }
}

} // namespace
} // namespace dappleorb::testing
