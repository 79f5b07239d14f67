#include "output.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dappleorb::cli {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
mode_t creationMask = 022;

std::string failure(const std::string& name, int error) {
    return "cannot write " + name + ": " + std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void rememberCreationMask() {
    creationMask = umask(0);
    umask(creationMask);
}

DescriptorSink::DescriptorSink(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)) {
    buffer_.reserve(kBufferBytes);
}

void DescriptorSink::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferBytes) {
        flush();
    }
    if (size >= kBufferBytes) {
        writeAll(bytes, size);
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void DescriptorSink::flush() {
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void DescriptorSink::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw OutputError(failure(name_, errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::unique_ptr<ReplacingFile> ReplacingFile::create(const std::string& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            throw OutputError(failure(target, EISDIR));
        }
        // Renaming would replace even a file we may not write; refuse as opening it would.
        if (::access(target.c_str(), W_OK) != 0) {
            throw OutputError(failure(target, errno));
        }
    } else if (errno != ENOENT) {
        throw OutputError(failure(target, errno));
    }
    std::string pattern = folderOf(target) + "/." + baseOf(target) + ".XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        throw OutputError(failure(target, errno));
    }
    // mkstemp makes the file private; give it the mode a plain new file would have.
    if (::fchmod(descriptor, 0666 & ~creationMask) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(pattern.c_str());
        throw OutputError(failure(target, error));
    }
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(descriptor, target, pattern));
}

ReplacingFile::ReplacingFile(int descriptor, std::string target, std::string temporary)
    : DescriptorSink(descriptor, std::move(target)), temporary_(std::move(temporary)) {}

ReplacingFile::~ReplacingFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!committed_) {
        ::unlink(temporary_.c_str());
    }
}

void ReplacingFile::commit() {
    flush();
    if (::fsync(descriptor_) != 0) {
        throw OutputError(failure(name(), errno));
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        throw OutputError(failure(name(), errno));
    }
    if (::rename(temporary_.c_str(), name().c_str()) != 0) {
        throw OutputError(failure(name(), errno));
    }
    committed_ = true;
    // The rename itself lasts only once the folder is on the disk too.
    const int folder = ::open(folderOf(name()).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

StandardOutputSink::StandardOutputSink() : DescriptorSink(STDOUT_FILENO, "standard output") {}

} // namespace dappleorb::cli
