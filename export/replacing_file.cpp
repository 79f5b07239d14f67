#include "replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace dappleorb {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kTemporaryNameAttempts = 100;

std::string reasonFor(int error) {
    return std::generic_category().message(error);
}

// The few file operations that differ between the platforms. Paths are UTF-8.
#ifdef _WIN32

std::wstring widened(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        length);
    return wide;
}

using FileStatus = struct _stat64;
int statusOf(const std::string& path, FileStatus& status) {
    return _wstat64(widened(path).c_str(), &status);
}
int openFile(const std::string& path, int flags, int mode) {
    return _wopen(widened(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long writeSome(int descriptor, const unsigned char* data, std::size_t size) {
    return _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long readSome(int descriptor, unsigned char* data, std::size_t size) {
    return _read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int truncateFile(int descriptor, long long size) {
    return _chsize_s(descriptor, size) == 0 ? 0 : -1;
}
int syncFile(int descriptor) {
    return _commit(descriptor);
}
int closeFile(int descriptor) {
    return _close(descriptor);
}
int removeFile(const std::string& path) {
    return _wunlink(widened(path).c_str());
}
int replaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(widened(from).c_str(), widened(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
bool isFolder(const FileStatus& status) {
    return (status.st_mode & _S_IFMT) == _S_IFDIR;
}
bool isRegular(const FileStatus& status) {
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
std::string resolvedLinks(const std::string& path) {
    return path;
}
std::string::size_type lastSeparator(const std::string& path) {
    return path.find_last_of("\\/:");
}
int processId() {
    return static_cast<int>(GetCurrentProcessId());
}
// A renamed file keeps what the old one had that matters here: Windows gives a new file the
// folder's inherited permissions either way.
bool renameKeepsOldFile(int, const FileStatus&) {
    return true;
}
void keepPrivate(int) {}
void syncFolder(const std::string&) {}
constexpr int kNoFollow = 0;
constexpr int kNewFileMode = _S_IREAD | _S_IWRITE;

#else

using FileStatus = struct stat;
int statusOf(const std::string& path, FileStatus& status) {
    return ::stat(path.c_str(), &status);
}
int openFile(const std::string& path, int flags, int mode) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}
long writeSome(int descriptor, const unsigned char* data, std::size_t size) {
    return ::write(descriptor, data, size);
}
long readSome(int descriptor, unsigned char* data, std::size_t size) {
    return ::read(descriptor, data, size);
}
int truncateFile(int descriptor, long long size) {
    int result;
    do {
        result = ::ftruncate(descriptor, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result;
}
int syncFile(int descriptor) {
    return ::fsync(descriptor);
}
int closeFile(int descriptor) {
    return ::close(descriptor);
}
int removeFile(const std::string& path) {
    return ::unlink(path.c_str());
}
int replaceFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
bool isFolder(const FileStatus& status) {
    return S_ISDIR(status.st_mode);
}
bool isRegular(const FileStatus& status) {
    return S_ISREG(status.st_mode);
}
// A link to the file is kept as a link: its target is what gets replaced.
std::string resolvedLinks(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
std::string::size_type lastSeparator(const std::string& path) {
    return path.find_last_of('/');
}
int processId() {
    return static_cast<int>(::getpid());
}
// Gives the new file the old one's owner, group and permissions; false when a rename could not
// keep the old file as it is: it has other hard links, which a rename would part from it, or
// the new file cannot take its owner, group or mode (an ordinary user cannot give a file away,
// nor a group they are not in). The owner first: a change of owner may clear the set-id bits
// that the mode then restores.
bool renameKeepsOldFile(int descriptor, const FileStatus& old) {
    if (old.st_nlink > 1) {
        return false;
    }
    struct stat made {};
    return ::fchown(descriptor, old.st_uid, old.st_gid) == 0 &&
           ::fchmod(descriptor, old.st_mode & 07777) == 0 && ::fstat(descriptor, &made) == 0 &&
           made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}
// A file whose contents will be copied elsewhere is readable by its owner only meanwhile.
void keepPrivate(int descriptor) {
    ::fchmod(descriptor, S_IRUSR | S_IWUSR);
}
// Makes the rename itself durable; a failure here leaves a complete file, so it is not reported.
void syncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}
constexpr int kNoFollow = O_NOFOLLOW;
constexpr int kNewFileMode = 0666;

#endif

// Writes all size bytes, going on after interruptions; false when the system stores no more.
bool writeAll(int descriptor, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const long written = writeSome(descriptor, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// What a refused rename reports: the folder does not let the old file be replaced, though the
// file itself may still be writable.
bool renameRefused(int error) {
    return error == EACCES || error == EPERM || error == EBUSY;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type separator = lastSeparator(path);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

// Hidden, in the target's folder so that the final rename stays within one file system, and
// short so that a target whose own name is near the length limit still gets one.
std::string temporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const bool endsInSeparator = lastSeparator(folder) == folder.size() - 1;
    return folder + (endsInSeparator ? "" : "/") + ".dappleorb-" + std::to_string(processId()) +
           "-" + std::to_string(counter++) + ".tmp";
}

} // namespace

CannotOpenForWriting::CannotOpenForWriting(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot open " + path + " for writing: " + reason), path_(path) {}

bool isExistingFile(const std::string& path) {
    FileStatus status;
    return statusOf(path, status) == 0 && isRegular(status);
}

ReplacingFile::ReplacingFile(std::string path)
    : path_(std::move(path)), target_(resolvedLinks(path_)) {
    FileStatus old{};
    const bool exists = statusOf(target_, old) == 0;
    if (exists) {
        if (isFolder(old)) {
            throw CannotOpenForWriting(path_, "it is a folder");
        }
        if (!isRegular(old)) {
            throw CannotOpenForWriting(path_, "it is not a regular file");
        }
        // Opened without truncating: only to learn whether writing it is allowed.
        const int probe = openFile(target_, O_WRONLY, 0);
        if (probe < 0) {
            throw CannotOpenForWriting(path_, reasonFor(errno));
        }
        closeFile(probe);
    } else {
        if (errno != ENOENT) {
            throw CannotOpenForWriting(path_, reasonFor(errno));
        }
        // Whether the file system accepts the name at all, which only creating it tells.
        const int probe = openFile(target_, O_WRONLY | O_CREAT | O_EXCL | kNoFollow, kNewFileMode);
        if (probe < 0) {
            throw CannotOpenForWriting(path_, reasonFor(errno));
        }
        closeFile(probe);
        removeFile(target_);
    }

    const std::string folder = folderOf(target_);
    for (int attempt = 0; attempt < kTemporaryNameAttempts && descriptor_ < 0; ++attempt) {
        temporary_ = temporaryName(folder);
        descriptor_ = openFile(temporary_, O_WRONLY | O_CREAT | O_EXCL | kNoFollow, kNewFileMode);
        if (descriptor_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor_ < 0) {
        const int error = errno;
        temporary_.clear();
        throw CannotOpenForWriting(path_, "no file can be made in its folder: " + reasonFor(error));
    }
    if (exists && !renameKeepsOldFile(descriptor_, old)) {
        replacement_ = Replacement::CopyInPlace;
        keepPrivate(descriptor_);
    }
    buffer_.reserve(kBufferSize);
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
    const bool written = writeAll(descriptor_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!written) {
        throw StreamWriteError();
    }
}

void ReplacingFile::commit() {
    if (committed_ || descriptor_ < 0) {
        throw std::logic_error("the file " + target_ + " is already closed");
    }
    flushBuffer();
    if (syncFile(descriptor_) != 0) {
        throw StreamWriteError();
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (closeFile(descriptor) != 0) {
        throw StreamWriteError();
    }
    if (replacement_ == Replacement::Rename) {
        if (replaceFile(temporary_, target_) == 0) {
            committed_ = true;
            syncFolder(folderOf(target_));
            return;
        }
        const int error = errno;
        if (!renameRefused(error) || !isExistingFile(target_)) {
            throw CannotOpenForWriting(path_, "it cannot be replaced: " + reasonFor(error));
        }
        replacement_ = Replacement::CopyInPlace;
    }
    copyOverTarget();
    committed_ = true;
    removeFile(temporary_);
}

// Overwrites the old file from its start and then cuts it to the new length: rewriting blocks
// it already has needs no room that emptying it first would have to find again.
void ReplacingFile::copyOverTarget() {
    const int target = openFile(target_, O_WRONLY, 0);
    if (target < 0) {
        throw CannotOpenForWriting(path_, reasonFor(errno));
    }
    const int source = openFile(temporary_, O_RDONLY, 0);
    if (source < 0) {
        const int error = errno;
        closeFile(target);
        throw std::system_error(error, std::generic_category(), "cannot read " + temporary_);
    }
    const auto closeBoth = [&] {
        closeFile(source);
        return closeFile(target);
    };
    buffer_.resize(kBufferSize);
    long long copied = 0;
    for (;;) {
        const long got = readSome(source, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            closeBoth();
            throw std::system_error(error, std::generic_category(), "cannot read " + temporary_);
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(target, buffer_.data(), static_cast<std::size_t>(got))) {
            closeBoth();
            throw StreamWriteError();
        }
        copied += got;
    }
    buffer_.clear();
    const bool stored = truncateFile(target, copied) == 0 && syncFile(target) == 0;
    if (closeBoth() != 0 || !stored) {
        throw StreamWriteError();
    }
}

void ReplacingFile::discard() noexcept {
    if (descriptor_ >= 0) {
        closeFile(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        removeFile(temporary_);
    }
}

} // namespace dappleorb
