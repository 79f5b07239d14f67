// The file system as the file replacement uses it, on POSIX systems (file_system.h).
#include "export/file_system.h"

#include "export/file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <attr/libattr.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif

namespace dappleorb::file_system {

std::string reasonFor(int error) {
    std::string reason = std::generic_category().message(error);
    if (rlimit limit{}; error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                        limit.rlim_cur != RLIM_INFINITY) {
        reason +=
            " (this program may have " + std::to_string(limit.rlim_cur) + " files open at once)";
    }
    return reason;
}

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
static std::string nameIn(const std::string& path) {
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
const bool kTargetStaysOpen = true;

#ifdef __linux__
// The names of a file's extended attributes; false when they cannot be listed. A file system
// without them has none.
static bool attributeNames(int descriptor, std::vector<std::string>& names) {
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
static int copiedAttribute(const char* name, struct error_context* context) {
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

// Gives the new file exactly the old one's extended attributes, access lists among them; false
// when that cannot be done. An attribute the new file has that the old lacks (an access list
// inherited from the folder) goes, as it could widen who may read or write the picture.
static bool carryAttributes(int from, int to, const std::string& fromName,
                            const std::string& toName) {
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
static bool carryAttributes(int, int, const std::string&, const std::string&) {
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
static mode_t creationMask() {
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
static bool defaultListMode(const std::string& folder, mode_t& mode) {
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
static bool defaultListMode(const std::string&, mode_t&) {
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
static int roomByCount(int descriptor, long long length) {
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
const int kNoFollow = O_NOFOLLOW;
const int kPrivateFileMode = S_IRUSR | S_IWUSR;

// A name that turned into a pipe since it was looked at must not hold the program up.
const int kNoWait = O_NONBLOCK;

} // namespace dappleorb::file_system
