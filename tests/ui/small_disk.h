// A small tmpfs for the cases of a disk that fills up: mounted on an existing folder and
// unmounted when it goes. Mounting needs root.
#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace dappleorb::ui_test {

class SmallDisk {
  public:
    // size as mount takes it, such as "128k".
    SmallDisk(const QString& folder, const char* size) : mountPoint_(QFile::encodeName(folder)) {
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", mountPoint_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
        if (!mounted_) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // Detached, so that a file the program still holds open cannot keep it mounted.
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(mountPoint_.constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why the mount failed.
    const QString& error() const { return error_; }

  private:
    QByteArray mountPoint_;
    bool mounted_ = false;
    QString error_;
};

// Bytes that an ordinary write may still take on the file system holding path (0 when unknown).
inline qint64 freeBytes(const QString& path) {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_frsize);
}

} // namespace dappleorb::ui_test
