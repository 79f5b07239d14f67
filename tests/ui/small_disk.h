// A small tmpfs for the cases of a disk that fills up: mounted on an existing folder and
// unmounted when it goes. Mounting needs root.
#pragma once

#include <QFile>
#include <QString>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dappleorb::testing {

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

// A SmallDisk mounted on folder for a case that needs one, or null with the case ended: skipped
// for an ordinary user, who may not mount, and failed where even root is refused the mount, as
// the case then cannot be checked here. The caller returns at once on null.
inline std::unique_ptr<SmallDisk> mountForCase(const QString& folder, const char* size,
                                               const char* file, int line) {
    if (::geteuid() != 0) {
        QTest::qSkip("mounting the small file system that this case fills needs root", file, line);
        return nullptr;
    }
    auto disk = std::make_unique<SmallDisk>(folder, size);
    if (!disk->mounted()) {
        QTest::qFail(qPrintable(QStringLiteral("running as root, yet a %1 tmpfs cannot be "
                                               "mounted for the full-disk case: %2")
                                    .arg(QString::fromLatin1(size), disk->error())),
                     file, line);
        return nullptr;
    }
    return disk;
}

// Bytes that an ordinary write may still take on the file system holding path (0 when unknown).
inline qint64 freeBytes(const QString& path) {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(path).constData(), &status) != 0) {
        return 0;
    }
    return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_frsize);
}

} // namespace dappleorb::testing
