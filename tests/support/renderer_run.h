// Runs the built dappleorb-render in a folder of its own and collects what it leaves behind.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dappleorb::testing {

enum class StandardOutput { File, DevFull, ClosedPipe, Terminal };
enum class StandardError { File, Terminal };

struct RunSetup {
    StandardOutput out = StandardOutput::File;
    StandardError err = StandardError::File;
    // The largest file the program may write, as the system's limit for the process.
    std::optional<std::uint64_t> fileSizeLimit;
    // The largest address space the program may use, as the system's limit for the process.
    std::optional<std::uint64_t> memoryLimit;
    // The most processes and threads its user may have, as the system's limit (not for root).
    std::optional<std::uint64_t> threadLimit;
    // Sends interruptSignal as soon as a new name shows in the folder.
    bool terminateOnceAFileAppears = false;
    int interruptSignal = SIGTERM;
    // Ends the program with SIGKILL if it has not ended by itself after this many seconds.
    std::optional<int> killAfterSeconds;
    // What the program reads from standard input; without it, nothing (/dev/null).
    std::optional<std::string> input;
    // Held to the first this many processors that the test may run on (its CPU affinity);
    // Linux only.
    std::optional<int> processors;
    // "NAME=value" entries added to the environment the program inherits.
    std::vector<std::string> environment;
};

struct RunResult {
    int status = -1; // the exit status; -1 when the program did not exit by itself
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

// Runs the program with arguments in folder; output and error are captured outside it.
RunResult runRenderer(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const RunSetup& setup = {});

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

} // namespace dappleorb::testing
