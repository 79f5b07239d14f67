// The few file operations that differ between the platforms, as the file replacement
// (replacing_file.cpp) uses them: file_system_posix.cpp and file_system_windows.cpp, one of
// which each build compiles. Paths are UTF-8. Each call answers as the system call it stands
// for does (a descriptor or 0, and -1 with errno), unless its comment says otherwise.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace dappleorb::file_system {

#ifdef _WIN32
using FileStatus = struct _stat64;
#else
using FileStatus = struct stat;
#endif

// The system's words for error; for a process out of file descriptors, with its limit.
std::string reasonFor(int error);

int statusOf(const std::string& path, FileStatus& status);
int statusOf(int descriptor, FileStatus& status);
int openFile(const std::string& path, int flags, int mode);
long readSome(int descriptor, unsigned char* data, std::size_t size);
int rewind(int descriptor);
int truncateFile(int descriptor, long long size);
int syncFile(int descriptor);
int closeFile(int descriptor);
int removeFile(const std::string& path);
// Renames from over to, which may exist.
int replaceFile(const std::string& from, const std::string& to);

// The temporary file is reached through a descriptor of its folder where the system has one,
// so that it is renamed or removed where it is even after the folder has moved; -1 when the
// folder cannot be opened, or the system has no such descriptor: then the calls below take the
// temporary file's path.
int openFolder(const std::string& folder);
int openTemporary(int folder, const std::string& path, int flags, int mode);
int removeTemporary(int folder, const std::string& path);
int renameTemporary(int folder, const std::string& path, const std::string& to);

bool isFolder(const FileStatus& status);
bool isRegular(const FileStatus& status);
bool isSymbolicLink(const std::string& path);
// Whether name is longer than the folder's file system takes.
bool nameTooLong(const std::string& folder, const std::string& name);
int processId();

// Whether the target stays open from the start to the copy in place; where it cannot (a file
// open there cannot be renamed over), it is opened again for the copy.
extern const bool kTargetStaysOpen;
// The open flag that refuses a symbolic link (0 where there is none), the permissions of the
// temporary file (its owner's reading and writing alone), and the flag that keeps an open of a
// name turned into a pipe from waiting (0 where there is none).
extern const int kNoFollow;
extern const int kPrivateFileMode;
extern const int kNoWait;

// Gives the new file (descriptor) the old one's owner, group, attributes and permissions; false
// when a rename could not keep the old file as it is. target is the old file's descriptor.
bool renameKeepsOldFile(int target, int descriptor, const FileStatus& old,
                        const std::string& targetName, const std::string& temporaryName);
// A file whose contents will be copied elsewhere is readable by its owner only meanwhile.
void keepPrivate(int descriptor);
// Gives a complete new file, made private in folder, the permissions a file made there for
// reading and writing would have had.
void giveNewFileMode(int descriptor, const std::string& folder);
// Makes a rename in folder durable; a failure leaves a complete file and is not reported.
void syncFolder(const std::string& folder);

// 0, EWOULDBLOCK while another holds a lock on the file, or why it cannot be locked.
int tryLockExclusively(int descriptor);
// Who holds a lock on the file ("a shared lock of process N"); empty when the system does not
// tell.
std::string lockHolder(int descriptor);
// Makes room for the first length bytes of the file, now oldLength long; 0, or why there is no
// room. The old bytes stay as they are either way.
int reserveLength(int descriptor, long long length, long long oldLength);

} // namespace dappleorb::file_system
