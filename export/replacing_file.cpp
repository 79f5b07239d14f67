#include "replacing_file.h"

#include "file_names.h"
#include "write_all.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#ifdef __linux__
#include <attr/libattr.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif

namespace dappleorb {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kTemporaryNameAttempts = 100;

// The system's words for error; for a process out of file descriptors, with its limit.
std::string reasonFor(int error) {
    std::string reason = std::generic_category().message(error);
#ifndef _WIN32
    if (rlimit limit{}; error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                        limit.rlim_cur != RLIM_INFINITY) {
        reason +=
            " (this program may have " + std::to_string(limit.rlim_cur) + " files open at once)";
    }
#endif
    return reason;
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
int statusOf(int descriptor, FileStatus& status) {
    return _fstat64(descriptor, &status);
}
int openFile(const std::string& path, int flags, int mode) {
    return _wopen(widened(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long readSome(int descriptor, unsigned char* data, std::size_t size) {
    return _read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int rewind(int descriptor) {
    return _lseeki64(descriptor, 0, SEEK_SET) == 0 ? 0 : -1;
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
// The temporary file goes by its path alone here.
int openFolder(const std::string&) {
    return -1;
}
int openTemporary(int, const std::string& path, int flags, int mode) {
    return openFile(path, flags, mode);
}
int removeTemporary(int, const std::string& path) {
    return removeFile(path);
}
int renameTemporary(int, const std::string& path, const std::string& to) {
    return replaceFile(path, to);
}
bool isFolder(const FileStatus& status) {
    return (status.st_mode & _S_IFMT) == _S_IFDIR;
}
bool isRegular(const FileStatus& status) {
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
bool isSymbolicLink(const std::string&) {
    return false;
}
bool nameTooLong(const std::string&, const std::string&) {
    return false; // the file system itself says so when the temporary file is renamed
}
int processId() {
    return static_cast<int>(GetCurrentProcessId());
}
// A file open here cannot be renamed over, so the target is opened again for a copy in place.
constexpr bool kTargetStaysOpen = false;
// A renamed file keeps what the old one had that matters here: Windows gives a new file the
// folder's inherited permissions either way.
bool renameKeepsOldFile(int, int, const FileStatus&, const std::string&, const std::string&) {
    return true;
}
void keepPrivate(int) {}
void giveNewFileMode(int, const std::string&) {}
void syncFolder(const std::string&) {}
// 0, EWOULDBLOCK while another holds a lock on the file, or why it cannot be locked.
int tryLockExclusively(int descriptor) {
    OVERLAPPED whole{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
        return 0;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EACCES;
}
std::string lockHolder(int) {
    return {};
}
// Making the file longer takes its room; the old bytes stay where they are.
int reserveLength(int descriptor, long long length, long long oldLength) {
    if (length <= oldLength) {
        return 0;
    }
    if (_chsize_s(descriptor, length) == 0) {
        return 0;
    }
    const int error = errno;
    _chsize_s(descriptor, oldLength);
    return error;
}
constexpr int kNoFollow = 0;
constexpr int kPrivateFileMode = _S_IREAD | _S_IWRITE;

#else

using FileStatus = struct stat;
int statusOf(const std::string& path, FileStatus& status) {
    return ::stat(path.c_str(), &status);
}
int statusOf(int descriptor, FileStatus& status) {
    return ::fstat(descriptor, &status);
}
int openFile(const std::string& path, int flags, int mode) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}
long readSome(int descriptor, unsigned char* data, std::size_t size) {
    return ::read(descriptor, data, size);
}
int rewind(int descriptor) {
    return ::lseek(descriptor, 0, SEEK_SET) == 0 ? 0 : -1;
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
// The temporary file is reached through a descriptor of its folder, so that it is renamed or
// removed where it is even after the folder has moved; -1 when the folder cannot be opened.
int openFolder(const std::string& folder) {
#ifdef O_PATH
    constexpr int kReachOnly = O_PATH;
#else
    constexpr int kReachOnly = O_RDONLY;
#endif
    return ::open(folder.c_str(), kReachOnly | O_DIRECTORY | O_CLOEXEC);
}
// The temporary file at path, through its folder's descriptor where there is one.
std::string nameIn(const std::string& path) {
    return std::string(filePart(path, platformSeparators()));
}
int openTemporary(int folder, const std::string& path, int flags, int mode) {
    if (folder < 0) {
        return openFile(path, flags, mode);
    }
    int descriptor;
    do {
        descriptor = ::openat(folder, nameIn(path).c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}
int removeTemporary(int folder, const std::string& path) {
    return folder < 0 ? removeFile(path) : ::unlinkat(folder, nameIn(path).c_str(), 0);
}
int renameTemporary(int folder, const std::string& path, const std::string& to) {
    return folder < 0 ? replaceFile(path, to)
                      : ::renameat(folder, nameIn(path).c_str(), AT_FDCWD, to.c_str());
}
bool isFolder(const FileStatus& status) {
    return S_ISDIR(status.st_mode);
}
bool isRegular(const FileStatus& status) {
    return S_ISREG(status.st_mode);
}
bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}
bool nameTooLong(const std::string& folder, const std::string& name) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 && name.size() > static_cast<std::size_t>(longest);
}
int processId() {
    return static_cast<int>(::getpid());
}
constexpr bool kTargetStaysOpen = true;

#ifdef __linux__
// The names of a file's extended attributes; false when they cannot be listed. A file system
// without them has none.
bool attributeNames(int descriptor, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        list.resize(static_cast<std::size_t>(size) + 1);
        const ssize_t got = ::flistxattr(descriptor, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end =
            std::find(list.begin() + static_cast<std::ptrdiff_t>(start), list.end(), '\0') -
            list.begin();
        if (end > start) {
            names.emplace_back(list.data() + start, end - start);
        }
        start = end + 1;
    }
    return true;
}

// Access lists included: the system's list of attributes marks only those it never copies.
int copiedAttribute(const char* name, struct error_context* context) {
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

// Gives the new file exactly the old one's extended attributes, access lists among them; false
// when that cannot be done. An attribute the new file has that the old lacks (an access list
// inherited from the folder) goes, as it could widen who may read or write the picture.
bool carryAttributes(int from, int to, const std::string& fromName, const std::string& toName) {
    std::vector<std::string> had;
    std::vector<std::string> made;
    if (!attributeNames(from, had) || !attributeNames(to, made)) {
        return false;
    }
    // One the system never copies would be lost with the old file.
    if (std::any_of(had.begin(), had.end(), [](const std::string& name) {
            return attr_copy_action(name.c_str(), nullptr) == ATTR_ACTION_SKIP;
        })) {
        return false;
    }
    for (const std::string& name : made) {
        if (std::find(had.begin(), had.end(), name) == had.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    return had.empty() ||
           attr_copy_fd(fromName.c_str(), from, toName.c_str(), to, copiedAttribute, nullptr) == 0;
}
#else
bool carryAttributes(int, int, const std::string&, const std::string&) {
    return true;
}
#endif

// Gives the new file the old one's owner, group, attributes and permissions; false when a
// rename could not keep the old file as it is: it has other hard links, which a rename would
// part from it, or the new file cannot take its owner, group, attributes or mode (an ordinary
// user cannot give a file away, nor a group they are not in). The owner first: a change of
// owner may clear the set-id bits that the mode then restores; the mode last, as it also sets
// the mask of an access list.
bool renameKeepsOldFile(int target, int descriptor, const FileStatus& old,
                        const std::string& targetName, const std::string& temporaryName) {
    if (old.st_nlink > 1) {
        return false;
    }
    struct stat made {};
    return ::fchown(descriptor, old.st_uid, old.st_gid) == 0 &&
           carryAttributes(target, descriptor, targetName, temporaryName) &&
           ::fchmod(descriptor, old.st_mode & 07777) == 0 && ::fstat(descriptor, &made) == 0 &&
           made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}
// A file whose contents will be copied elsewhere is readable by its owner only meanwhile.
void keepPrivate(int descriptor) {
    ::fchmod(descriptor, S_IRUSR | S_IWUSR);
}

// The process's file mode creation mask, read without changing it where the system tells it.
mode_t creationMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

#ifdef __linux__
// The permissions of the folder's default access list as a mode: its owner, mask (or group
// where it has no mask) and others entries; false when the folder has none.
bool defaultListMode(const std::string& folder, mode_t& mode) {
    unsigned char list[4096];
    const ssize_t size = ::getxattr(folder.c_str(), "system.posix_acl_default", list, sizeof list);
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    if (size < static_cast<ssize_t>(kHeader)) {
        return false;
    }
    unsigned owner = 0;
    unsigned group = 0;
    unsigned others = 0;
    bool masked = false;
    for (std::size_t at = kHeader; at + kEntry <= static_cast<std::size_t>(size); at += kEntry) {
        const unsigned tag = list[at] | (list[at + 1] << 8);
        const unsigned permissions = (list[at + 2] | (list[at + 3] << 8)) & 7;
        switch (tag) {
        case 0x01:
            owner = permissions;
            break;
        case 0x04:
            group = masked ? group : permissions;
            break;
        case 0x10:
            group = permissions;
            masked = true;
            break;
        case 0x20:
            others = permissions;
            break;
        default:
            break;
        }
    }
    mode = static_cast<mode_t>(owner << 6 | group << 3 | others);
    return true;
}
#else
bool defaultListMode(const std::string&, mode_t&) {
    return false;
}
#endif

// Gives a complete new file, made private in folder, the permissions a file made there for
// reading and writing would have had: those the folder's default access list allows, or else
// those the creation mask leaves.
void giveNewFileMode(int descriptor, const std::string& folder) {
    mode_t mode = 0;
    if (defaultListMode(folder, mode)) {
        mode &= 0666;
    } else {
        mode = 0666 & ~creationMask();
    }
    ::fchmod(descriptor, mode);
}
// Makes the rename itself durable; a failure here leaves a complete file, so it is not reported.
void syncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}
// 0, EWOULDBLOCK while another holds a lock on the file, or why it cannot be locked.
int tryLockExclusively(int descriptor) {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno == EAGAIN ? EWOULDBLOCK : errno;
        }
    }
    return 0;
}
// Who holds a lock on the file, as the system's list of locks tells: "a shared lock of process
// N" or "an exclusive lock of process N"; empty when it does not tell.
std::string lockHolder(int descriptor) {
#ifdef __linux__
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return {};
    }
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advice, access, process, where;
        fields >> number >> kind >> advice >> access >> process >> where;
        // The list names the file by its device's parts in hexadecimal and its inode.
        const auto sameFile = [&] {
            unsigned long high = 0, low = 0, inode = 0;
            return std::sscanf(where.c_str(), "%lx:%lx:%lu", &high, &low, &inode) == 3 &&
                   high == major(status.st_dev) && low == minor(status.st_dev) &&
                   inode == status.st_ino;
        };
        if (kind == "FLOCK" && sameFile()) {
            return std::string(access == "READ" ? "a shared lock" : "an exclusive lock") +
                   " of process " + process;
        }
    }
#else
    (void)descriptor;
#endif
    return {};
}
// Where the file system cannot reserve room, its count of free blocks is the next best answer.
int roomByCount(int descriptor, long long length) {
    struct stat status {};
    struct statvfs disk {};
    if (::fstat(descriptor, &status) != 0 || ::fstatvfs(descriptor, &disk) != 0) {
        return 0;
    }
    const long long held = static_cast<long long>(status.st_blocks) * 512;
    const long long free = static_cast<long long>(disk.f_bavail) * disk.f_frsize;
    return length - held > free ? ENOSPC : 0;
}
// Reserves the blocks of the first length bytes, giving back whatever a failed reservation
// added past the old end; the old bytes stay as they are either way.
int reserveLength(int descriptor, long long length, long long oldLength) {
    if (length <= 0) {
        return 0;
    }
    const int error = ::posix_fallocate(descriptor, 0, static_cast<off_t>(length));
    if (error == 0) {
        return 0;
    }
    if (length > oldLength) {
        truncateFile(descriptor, oldLength);
    }
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EBADF) {
        return roomByCount(descriptor, length);
    }
    return error;
}
constexpr int kNoFollow = O_NOFOLLOW;
constexpr int kPrivateFileMode = S_IRUSR | S_IWUSR;

#endif

// Opens an existing file for the copy in place: for reading too where allowed, which lets the
// system reserve its room by any means it has.
int openExisting(const std::string& path) {
#ifdef _WIN32
    constexpr int kNoWait = 0;
#else
    // A name that turned into a pipe since it was looked at must not hold the program up.
    constexpr int kNoWait = O_NONBLOCK;
#endif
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
