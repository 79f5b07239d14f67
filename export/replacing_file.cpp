#include "export/replacing_file.h"

#include "export/file_names.h"
#include "export/file_system.h"
#include "export/write_all.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>

namespace dappleorb {
namespace {

using namespace file_system;

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kTemporaryNameAttempts = 100;

// Opens an existing file for the copy in place: for reading too where allowed, which lets the
// system reserve its room by any means it has.
int openExisting(const std::string& path) {
    const int descriptor = openFile(path, O_RDWR | kNoWait, 0);
    if (descriptor >= 0 || errno != EACCES) {
        return descriptor;
    }
    return openFile(path, O_WRONLY | kNoWait, 0);
}

// What a refused rename reports: the folder does not let the old file be replaced, though the
// file itself may still be writable.
bool renameRefused(int error) {
    return error == EACCES || error == EPERM || error == EBUSY;
}

// What a folder that takes no new file reports, though a file in it may still be written.
bool folderRefusesFiles(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) {
        return true;
    }
#endif
    return error == EACCES || error == EPERM || error == EROFS;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type separator = path.find_last_of(platformSeparators());
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

// Hidden, in the target's folder so that the final rename stays within one file system, and
// short so that a target whose own name is near the length limit still gets one.
std::string temporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const bool endsInSeparator =
        !folder.empty() && platformSeparators().find(folder.back()) != std::string_view::npos;
    return folder + (endsInSeparator ? "" : "/") + ".dappleorb-" + std::to_string(processId()) +
           "-" + std::to_string(counter++) + ".tmp";
}

std::string durationText(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

std::string systemTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string() : folder.string();
}

} // namespace

CannotOpenForWriting::CannotOpenForWriting(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot open " + path + " for writing: " + reason), path_(path),
      reason_(reason) {}

bool isExistingFile(const std::string& path) {
    FileStatus status;
    return statusOf(path, status) == 0 && isRegular(status);
}

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    FileStatus old{};
    const bool exists = statusOf(path_, old) == 0;
    targetExisted_ = exists;
    if (exists) {
        if (isFolder(old)) {
            throw CannotOpenForWriting(path_, "it is a folder");
        }
        if (!isRegular(old)) {
            throw CannotOpenForWriting(path_, "it is not a regular file");
        }
        // Opened without truncating: the open tells whether writing it is allowed, and the
        // file opened is the one a copy in place writes, whatever the name comes to mean.
        const int target = openExisting(path_);
        if (target < 0) {
            throw CannotOpenForWriting(path_, reasonFor(errno));
        }
        if (statusOf(target, old) != 0 || !isRegular(old)) {
            closeFile(target);
            throw CannotOpenForWriting(path_, "it is not a regular file");
        }
        if (kTargetStaysOpen) {
            target_ = target;
        } else {
            closeFile(target);
        }
    } else {
        const int error = errno;
        if (error != ENOENT) {
            throw CannotOpenForWriting(path_, reasonFor(error));
        }
        if (isSymbolicLink(path_)) {
            throw CannotOpenForWriting(path_, "it is a link to a file that does not exist");
        }
        const std::string_view name = filePart(path_, platformSeparators());
        if (nameTooLong(folderOf(path_), std::string(name))) {
            throw CannotOpenForWriting(path_, reasonFor(ENAMETOOLONG));
        }
    }

    try {
        createTemporary(exists);
        if (exists && replacement_ == Replacement::Rename &&
            (isSymbolicLink(path_) ||
             !renameKeepsOldFile(target_, descriptor_, old, path_, temporary_))) {
            replacement_ = Replacement::CopyInPlace;
        }
    } catch (...) {
        discard();
        throw;
    }
    if (replacement_ == Replacement::CopyInPlace) {
        keepPrivate(descriptor_);
    }
    buffer_.reserve(kBufferSize);
}

// In the target's folder; for an existing target whose folder takes no new file, in the
// system's temporary folder, from where it can only be copied into place.
void ReplacingFile::createTemporary(bool targetExists) {
    const auto tryIn = [this](const std::string& folder) {
        if (temporaryFolder_ >= 0) {
            closeFile(temporaryFolder_);
        }
        temporaryFolder_ = openFolder(folder);
        for (int attempt = 0; attempt < kTemporaryNameAttempts && descriptor_ < 0; ++attempt) {
            temporary_ = temporaryName(folder);
            descriptor_ = openTemporary(temporaryFolder_, temporary_,
                                        O_RDWR | O_CREAT | O_EXCL | kNoFollow, kPrivateFileMode);
            if (descriptor_ < 0 && errno != EEXIST) {
                return errno;
            }
        }
        return descriptor_ < 0 ? EEXIST : 0;
    };
    const int error = tryIn(folderOf(path_));
    if (error == 0) {
        return;
    }
    temporary_.clear();
    if (!targetExists || !folderRefusesFiles(error)) {
        throw CannotOpenForWriting(path_, reasonFor(error));
    }
    const std::string elsewhere = systemTemporaryFolder();
    const int errorElsewhere = elsewhere.empty() ? ENOENT : tryIn(elsewhere);
    if (errorElsewhere == 0) {
        replacement_ = Replacement::CopyInPlace;
        return;
    }
    temporary_.clear();
    throw CannotOpenForWriting(
        path_, "no file can be made in its folder (" + reasonFor(error) + ") nor in the " +
                   (elsewhere.empty() ? std::string("temporary folder, as TMPDIR names no folder")
                                      : "temporary folder " + elsewhere + " (" +
                                            reasonFor(errorElsewhere) + ")"));
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) {
        discard();
    }
}

void ReplacingFile::write(const void* data, std::size_t size) {
    if (descriptor_ < 0) {
        throw StreamWriteError();
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (buffer_.size() + size > kBufferSize) {
        flushBuffer();
    }
    if (size >= kBufferSize) {
        buffer_.assign(bytes, bytes + size);
        flushBuffer();
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
}

void ReplacingFile::flushBuffer() {
    const int error = writeAll(descriptor_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (error != 0) {
        throw StreamWriteError(error);
    }
}

void ReplacingFile::commit(const LockWait& wait) {
    if (committed_ || descriptor_ < 0) {
        throw std::logic_error("the file " + path_ + " is already closed");
    }
    flushBuffer();
    if (syncFile(descriptor_) != 0) {
        throw StreamWriteError(errno);
    }
    if (replacement_ == Replacement::Rename) {
        if (!targetExisted_) {
            giveNewFileMode(descriptor_, folderOf(path_));
        }
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (closeFile(descriptor) != 0) {
            throw StreamWriteError(errno);
        }
        if (renameTemporary(temporaryFolder_, temporary_, path_) == 0) {
            committed_ = true;
            discard();
            syncFolder(folderOf(path_));
            return;
        }
        const int error = errno;
        if (!renameRefused(error) || !isExistingFile(path_)) {
            throw CannotOpenForWriting(path_, "it cannot be replaced: " + reasonFor(error));
        }
        // What came to stand at a name that held no file is not the user's to write through.
        if (!targetExisted_) {
            throw CannotOpenForWriting(path_, "another file has taken its name meanwhile");
        }
        replacement_ = Replacement::CopyInPlace;
    }
    copyOverTarget(wait);
    committed_ = true;
    removeTemporary(temporaryFolder_, temporary_);
    discard();
}

// Overwrites the old file from its start and then cuts it to the new length: rewriting blocks
// it already has needs no room that emptying it first would have to find again, and the rest
// is reserved before the first byte changes.
void ReplacingFile::copyOverTarget(const LockWait& wait) {
    if (target_ < 0) {
        target_ = openExisting(path_);
        if (target_ < 0) {
            throw CannotOpenForWriting(path_, reasonFor(errno));
        }
    }
    if (descriptor_ < 0) {
        descriptor_ = openTemporary(temporaryFolder_, temporary_, O_RDONLY, 0);
        if (descriptor_ < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read " + temporary_);
        }
    }
    lockTarget(wait);
    FileStatus source{};
    FileStatus old{};
    if (statusOf(descriptor_, source) != 0 || statusOf(target_, old) != 0) {
        throw StreamWriteError(errno);
    }
    // A file that no name reaches any more, or only another name, is no place for the picture.
    if (FileStatus named{};
        kTargetStaysOpen &&
        (statusOf(path_, named) != 0 || named.st_dev != old.st_dev || named.st_ino != old.st_ino)) {
        temporaryKept_ = true;
        throw CannotOpenForWriting(path_, "its name no longer leads to the file opened at the "
                                          "start");
    }
    const long long length = source.st_size;
    if (const int error = reserveLength(target_, length, old.st_size); error != 0) {
        throw StreamWriteError(error);
    }
    if (rewind(descriptor_) != 0 || rewind(target_) != 0) {
        throw StreamWriteError(errno);
    }
    // From here on the target may be incomplete until the copy ends: the new contents stay.
    temporaryKept_ = true;
    buffer_.resize(kBufferSize);
    for (;;) {
        const long got = readSome(descriptor_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read " + temporary_);
        }
        if (got == 0) {
            break;
        }
        if (const int error = writeAll(target_, buffer_.data(), static_cast<std::size_t>(got));
            error != 0) {
            throw StreamWriteError(error);
        }
    }
    buffer_.clear();
    if (truncateFile(target_, length) != 0 || syncFile(target_) != 0) {
        throw StreamWriteError(errno);
    }
    const int target = target_;
    target_ = -1;
    if (closeFile(target) != 0) {
        throw StreamWriteError(errno);
    }
    temporaryKept_ = false;
}

// Another writer's copy runs to its end first; a system without such locks goes on alone.
void ReplacingFile::lockTarget(const LockWait& wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUpAt = Clock::now() + wait.limit;
    std::chrono::milliseconds pause{1};
    for (;;) {
        const int error = tryLockExclusively(target_);
        if (error == 0 || error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP ||
            error == EINVAL) {
            return;
        }
        if (error != EWOULDBLOCK) {
            throw CannotOpenForWriting(path_, "it cannot be locked: " + reasonFor(error));
        }
        if (wait.giveUp && wait.giveUp()) {
            throw LockWaitAbandoned(path_);
        }
        const Clock::time_point now = Clock::now();
        if (now >= giveUpAt) {
            const std::string holder = lockHolder(target_);
            throw CannotOpenForWriting(
                path_, "another program kept it locked for " + durationText(wait.limit) +
                           (holder.empty() ? std::string() : " (" + holder + ")"));
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, giveUpAt - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

void ReplacingFile::discard() noexcept {
    for (int* descriptor : {&descriptor_, &target_}) {
        if (*descriptor >= 0) {
            closeFile(*descriptor);
            *descriptor = -1;
        }
    }
    if (!temporary_.empty() && !committed_ && !temporaryKept_) {
        removeTemporary(temporaryFolder_, temporary_);
    }
    if (temporaryFolder_ >= 0) {
        closeFile(temporaryFolder_);
        temporaryFolder_ = -1;
    }
}

} // namespace dappleorb
