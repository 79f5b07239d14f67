#include "bmp_writer.h"
#include "replacing_file.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// Runs work in a child process as the unprivileged user nobody and returns what it reported:
// empty when it went as expected. Only root can do this; the caller skips otherwise.
std::string asNobody(const std::function<std::string()>& work) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return "there is no user nobody";
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::strerror(errno);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            report = std::string("cannot become nobody: ") + std::strerror(errno);
        } else {
            try {
                report = work();
            } catch (const std::exception& error) {
                report = std::string("failed: ") + error.what();
            }
        }
        [[maybe_unused]] const ssize_t sent = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char chunk[256];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) {
        report.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

std::string nameOf(ReplacingFile::Replacement replacement) {
    return replacement == ReplacingFile::Replacement::Rename ? "rename" : "copy in place";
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

TEST_F(ReplacingFileTest, ANewOrAnOwnFileIsReplacedByARename) {
    putFile(folder_ / "own.bmp", "old");
    for (const char* name : {"new.bmp", "own.bmp"}) {
        const fs::path target = folder_ / name;
        const ino_t before = fs::exists(target) ? statusOf(target).st_ino : 0;
        ReplacingFile file(target.string());
        EXPECT_EQ(nameOf(file.replacement()), "rename") << name;
        file.write("new", 3);
        file.commit();
        EXPECT_EQ(contentsOf(target), "new");
        EXPECT_NE(statusOf(target).st_ino, before) << "a rename puts a new file in its place";
    }
}

// A rename would part the file from its other names; the copy in place keeps them one file.
TEST_F(ReplacingFileTest, AFileWithOtherHardLinksIsCopiedOverInPlace) {
    const fs::path target = folder_ / "picture.bmp";
    const std::string old(600 * 1024, 'o'); // longer than the new contents and than one buffer
    putFile(target, old);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_hard_link(target, folder_ / "also.bmp");
    const ino_t inode = statusOf(target).st_ino;
    const std::string contents(300 * 1024 + 17, 'n');
    {
        ReplacingFile file(target.string());
        EXPECT_EQ(nameOf(file.replacement()), "copy in place");
        file.write(contents.data(), contents.size());
        file.commit();
    }
    for (const char* name : {"picture.bmp", "also.bmp"}) {
        EXPECT_EQ(contentsOf(folder_ / name), contents) << name;
        EXPECT_EQ(statusOf(folder_ / name).st_ino, inode) << name;
        EXPECT_EQ(statusOf(folder_ / name).st_nlink, 2u) << name;
    }
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"also.bmp", "picture.bmp"}));
}

// Root can give the new file the old one's owner, so a rename keeps it.
TEST_F(ReplacingFileTest, AnotherUsersFileReplacedByRootKeepsItsOwner) {
    if (!privileged()) {
        GTEST_SKIP() << "only root can make a file of another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const fs::path target = folder_ / "theirs.bmp";
    putFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    {
        ReplacingFile file(target.string());
        EXPECT_EQ(nameOf(file.replacement()), "rename");
        file.write("new", 3);
        file.commit();
    }
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(statusOf(target).st_uid, nobody->pw_uid);
    EXPECT_EQ(statusOf(target).st_gid, nobody->pw_gid);
    EXPECT_EQ(modeOf(target), 0604u);
}

// An ordinary user who may write another user's file cannot give a new file that owner or a
// group they are not in, and a sticky folder (as /tmp is) forbids them to rename over it: the
// contents are copied over the old file, which keeps its owner, group and mode. A file they may
// not write is refused before anything changes.
TEST_F(ReplacingFileTest, AnotherUsersFileWrittenByAnOrdinaryUser) {
    if (!privileged()) {
        GTEST_SKIP() << "only root can set up another user's file for an ordinary user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
    const fs::path sticky = folder_ / "sticky";
    const fs::path own = folder_ / "own";
    fs::create_directory(sticky);
    fs::create_directory(own);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct Case {
        fs::path target;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool writable;
    };
    const Case cases[] = {
        {sticky / "roots.bmp", 0, 0, 0666, true},
        {own / "roots-group.bmp", nobody->pw_uid, 0, 0664, true},
        {sticky / "read-only.bmp", 0, 0, 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        putFile(c.target, "the old picture");
        ASSERT_EQ(::chown(c.target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(c.target.c_str(), c.mode), 0);
        const ino_t inode = statusOf(c.target).st_ino;
        const std::string report = asNobody([&c]() -> std::string {
            try {
                ReplacingFile file(c.target.string());
                if (file.replacement() != ReplacingFile::Replacement::CopyInPlace) {
                    return "the replacement is a " + nameOf(file.replacement());
                }
                file.write("new", 3);
                file.commit();
                return c.writable ? "" : "a file that may not be written was opened";
            } catch (const CannotOpenForWriting& error) {
                return c.writable ? error.what() : "";
            }
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(contentsOf(c.target), c.writable ? "new" : "the old picture");
        const struct stat after = statusOf(c.target);
        EXPECT_EQ(after.st_ino, inode);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(namesIn(sticky), (std::set<std::string>{"read-only.bmp", "roots.bmp"}));
    EXPECT_EQ(namesIn(own), std::set<std::string>{"roots-group.bmp"});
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
