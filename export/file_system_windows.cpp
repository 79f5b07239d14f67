// The file system as the file replacement uses it, on Windows (file_system.h).
#include "export/file_system.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace dappleorb::file_system {

std::string reasonFor(int error) {
    return std::generic_category().message(error);
}

static std::wstring widened(const std::string& path) {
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
const bool kTargetStaysOpen = false;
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
const int kNoFollow = 0;
const int kPrivateFileMode = _S_IREAD | _S_IWRITE;

const int kNoWait = 0;

} // namespace dappleorb::file_system
