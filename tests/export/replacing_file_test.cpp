#include "bmp_writer.h"
#include "replacing_file.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dappleorb {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dappleorb-export-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        oldUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldUmask_);
        for (const fs::path& locked : {folder_, folder_ / "locked"}) {
            if (fs::exists(locked)) {
                fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(folder_);
    }

    std::set<std::string> namesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static void save(const fs::path& target, const std::string& contents) {
        ReplacingFile file(target.string());
        file.write(contents.data(), contents.size());
        file.commit();
    }

    static bool privileged() { return ::geteuid() == 0; }
    static constexpr const char* kPrivileged = "as root every permission check passes; the "
                                               "unprivileged run of these tests covers this case";

    fs::path folder_;
    mode_t oldUmask_ = 0;
};

TEST_F(ReplacingFileTest, WritesANewFileWithTheUsualPermissions) {
    const fs::path target = folder_ / "new.bmp";
    save(target, "picture");
    EXPECT_EQ(contentsOf(target), "picture");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"new.bmp"});
    EXPECT_TRUE(isExistingFile(target.string()));
}

TEST_F(ReplacingFileTest, ReplacesAnExistingFileKeepingItsPermissions) {
    for (const mode_t mode : {0600u, 0640u, 0604u, 0664u}) {
        const fs::path target = folder_ / "old.bmp";
        putFile(target, "an old picture that is longer than the new one");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        save(target, "new");
        EXPECT_EQ(contentsOf(target), "new");
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"old.bmp"});
    }
}

TEST_F(ReplacingFileTest, ReplacesTheFileALinkPointsTo) {
    putFile(folder_ / "real.bmp", "old");
    fs::create_symlink("real.bmp", folder_ / "link.bmp");
    save(folder_ / "link.bmp", "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_EQ(contentsOf(folder_ / "real.bmp"), "new");
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"link.bmp", "real.bmp"}));
}

TEST_F(ReplacingFileTest, TargetsThatCannotBeOpenedForWriting) {
    // Folders of the target's name and missing folders are among the cases for every platform.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.bmp").c_str(), 0666), 0);
    const std::string tooLong(300, 'x');
    const fs::path cases[] = {
        folder_ / (tooLong + ".bmp"),
        folder_ / "pipe.bmp",
        folder_ / "pipe.bmp" / "sky.bmp",
    };
    const std::set<std::string> before = namesIn(folder_);
    for (const fs::path& target : cases) {
        try {
            ReplacingFile file(target.string());
            ADD_FAILURE() << target << " was opened";
        } catch (const CannotOpenForWriting& error) {
            EXPECT_EQ(error.path(), target.string());
        }
    }
    EXPECT_EQ(namesIn(folder_), before);
    EXPECT_FALSE(isExistingFile((folder_ / "pipe.bmp").string()));
}

TEST_F(ReplacingFileTest, PermissionAReadOnlyFileIsLeftAlone) {
    if (privileged()) {
        GTEST_SKIP() << kPrivileged;
    }
    const fs::path target = folder_ / "read-only.bmp";
    putFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_THROW(ReplacingFile(target.string()), CannotOpenForWriting);
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"read-only.bmp"});
}

TEST_F(ReplacingFileTest, PermissionAFolderWithoutTheRightToWrite) {
    if (privileged()) {
        GTEST_SKIP() << kPrivileged;
    }
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    putFile(locked / "writable.bmp", "old");
    ASSERT_EQ(::chmod((locked / "writable.bmp").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // A new file cannot be made there, and a writable file cannot be replaced there.
    EXPECT_THROW(ReplacingFile((locked / "new.bmp").string()), CannotOpenForWriting);
    EXPECT_THROW(ReplacingFile((locked / "writable.bmp").string()), CannotOpenForWriting);
    EXPECT_EQ(namesIn(locked), std::set<std::string>{"writable.bmp"});
    EXPECT_EQ(contentsOf(locked / "writable.bmp"), "old");
}

TEST_F(ReplacingFileTest, AFullDiskLeavesTheOldFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting the small file system this case fills needs root";
    }
    const fs::path disk = folder_ / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "this system refuses to mount a tmpfs: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string old(5000, 'o');
    putFile(disk / "old.bmp", old);
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler; ++i) {
            filler << block << std::flush;
        }
    }
    try {
        ReplacingFile file((disk / "old.bmp").string());
        writeBmp(file, Picture(400, 300), 32);
        file.commit();
        ADD_FAILURE() << "the full disk took the file";
    } catch (const StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(contentsOf(disk / "old.bmp"), old);
    EXPECT_EQ(namesIn(disk), (std::set<std::string>{"filler", "old.bmp"}));
}

} // namespace
} // namespace dappleorb
