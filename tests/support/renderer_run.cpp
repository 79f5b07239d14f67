#include "renderer_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef DAPPLEORB_RENDER_BINARY
#error "the tests need the path of the built program"
#endif

namespace dappleorb::testing {

namespace {

void check(bool good, const char* what) {
    if (!good) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

// The program under test: the built one, or a copy of it that DAPPLEORB_RENDER_BINARY names
// (the permission cases run a copy where the ordinary user can reach it).
std::string renderBinary() {
    const char* copy = std::getenv("DAPPLEORB_RENDER_BINARY");
    return copy != nullptr && *copy != '\0' ? copy : DAPPLEORB_RENDER_BINARY;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Everything the terminal passes on until the program closes its side.
std::string drain(int descriptor) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return text; // EIO once the last writer has gone
        }
    }
}

} // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dappleorb-render-test.XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult runRenderer(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const RunSetup& setup) {
    // The captures live beside the folder so that its listing shows only the program's files.
    const ScratchFolder captures;
    const std::filesystem::path outPath = captures / "stdout";
    const std::filesystem::path errPath = captures / "stderr";
    const std::filesystem::path inPath = setup.input ? captures / "stdin" : "/dev/null";
    if (setup.input) {
        writeText(inPath, *setup.input);
    }

    std::vector<std::string> texts{renderBinary()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<std::string> environment = setup.environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (setup.out == StandardOutput::ClosedPipe) {
        check(::pipe(pipeEnds) == 0, "pipe");
        ::close(pipeEnds[0]); // no reader at all: every write meets a closed pipe
    }
    int terminal = -1;
    int terminalSide = -1;
    if (setup.err == StandardError::Terminal || setup.out == StandardOutput::Terminal) {
        check(::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) == 0, "openpty");
    }

#ifdef __linux__
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (setup.processors) {
        cpu_set_t allowed;
        check(::sched_getaffinity(0, sizeof allowed, &allowed) == 0, "sched_getaffinity");
        check(CPU_COUNT(&allowed) >= *setup.processors, "fewer processors than asked for");
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&processors) < *setup.processors; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &processors);
            }
        }
    }
#endif

    const auto namesBefore = std::distance(std::filesystem::directory_iterator(folder), {});
    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        const auto redirect = [](int from, int to) {
            if (from < 0 || ::dup2(from, to) < 0) {
                ::_exit(126);
            }
        };
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        redirect(::open(inPath.c_str(), O_RDONLY), STDIN_FILENO);
        switch (setup.out) {
        case StandardOutput::File:
            redirect(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            break;
        case StandardOutput::DevFull:
            redirect(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
            break;
        case StandardOutput::ClosedPipe:
            redirect(pipeEnds[1], STDOUT_FILENO);
            break;
        case StandardOutput::Terminal:
            redirect(terminalSide, STDOUT_FILENO);
            break;
        }
        if (setup.err == StandardError::Terminal) {
            redirect(terminalSide, STDERR_FILENO);
        } else {
            redirect(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        }
        if (terminal >= 0) {
            ::close(terminal);
            ::close(terminalSide);
        }
        if (setup.fileSizeLimit) {
            // Over the limit a write fails with EFBIG instead of the signal ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.memoryLimit) {
            const rlimit limit{*setup.memoryLimit, *setup.memoryLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (setup.threadLimit) {
            const rlimit limit{*setup.threadLimit, *setup.threadLimit};
            ::setrlimit(RLIMIT_NPROC, &limit);
        }
#ifdef __linux__
        if (setup.processors && ::sched_setaffinity(0, sizeof processors, &processors) != 0) {
            ::_exit(126);
        }
#endif
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pipeEnds[1] >= 0) {
        ::close(pipeEnds[1]);
    }
    RunResult result;
    if (terminal >= 0) {
        ::close(terminalSide);
        (setup.out == StandardOutput::Terminal ? result.out : result.err) = drain(terminal);
        ::close(terminal);
    }
    int status = 0;
    bool reaped = false;
    if (setup.terminateOnceAFileAppears || setup.killAfterSeconds) {
        // A file that never appears must not hang the tests: SIGKILL then shows as the failure.
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::seconds(setup.killAfterSeconds.value_or(60));
        for (;;) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            check(done >= 0 || errno == EINTR, "waitpid");
            if (done == child) {
                reaped = true;
                break;
            }
            if (setup.terminateOnceAFileAppears &&
                std::distance(std::filesystem::directory_iterator(folder), {}) > namesBefore) {
                ::kill(child, setup.interruptSignal);
                break;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ::kill(child, SIGKILL);
                break;
            }
            ::usleep(1000);
        }
    }
    while (!reaped) {
        reaped = ::waitpid(child, &status, 0) == child;
        check(reaped || errno == EINTR, "waitpid");
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (setup.out == StandardOutput::File) {
        result.out = readAll(outPath);
    }
    if (setup.err == StandardError::File) {
        result.err = readAll(errPath);
    }
    return result;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace dappleorb::testing
