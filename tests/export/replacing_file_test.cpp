#include "export/bmp_writer.h"
#include "export/replacing_file.h"
#include "tests/support/sanitizers.h"
#include "tests/support/test_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dappleorb {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a contents
// mismatch rather than as an error of its own.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes have been handed to the
// system on return. An existing file is truncated, not replaced: it keeps its inode, mode, links
// and attributes, which matters where a test reuses a name.
void putFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file's 0100644 becomes 0644.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A failed stat marks the test as failed but still returns, with a zeroed structure, because the
// fatal ASSERT macros cannot be used in a function that returns a value.
struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// Runs work in a child process, as the unprivileged user nobody where asked, and returns what
// it reported: empty when it went as expected. Only root can become nobody; the caller skips
// otherwise.
std::string inChild(const std::function<std::string()>& work, bool becomeNobody) {
    const passwd* nobody = ::getpwnam("nobody");
    if (becomeNobody && nobody == nullptr) {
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
        if (becomeNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                             ::setuid(nobody->pw_uid) != 0)) {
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

std::string asNobody(const std::function<std::string()>& work) {
    return inChild(work, true);
}

// Turns the value into words so that a failed comparison prints something readable.
std::string nameOf(ReplacingFile::Replacement replacement) {
    return replacement == ReplacingFile::Replacement::Rename ? "rename" : "copy in place";
}

// Gives each test an empty folder and a fixed umask, so that modes and directory listings can be
// compared exactly.
class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in this buffer, so afterwards the string holds the
        // name of the folder really made.
        std::string pattern = (fs::temp_directory_path() / "dappleorb-export-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // The umask belongs to the whole process, so the old value is kept for TearDown to
        // restore.
        oldUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldUmask_);
        // A folder without write permission would stop an ordinary user from deleting what is in
        // it. The outer folder comes first because the inner one can only be reached through it. A
        // test that locks a subfolder must call it "locked" to be covered here.
        for (const fs::path& locked : {folder_, folder_ / "locked"}) {
            if (fs::exists(locked)) {
                fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(folder_);
    }

    // Lists one level only, with subfolders as plain names. Comparing the whole set is how the
    // tests notice a temporary file left behind.
    std::set<std::string> namesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // A whole save in one call. Exceptions from any of the three steps go to the caller, and the
    // ReplacingFile is already destroyed when the caller starts checking.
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
    // The usual 0666 for a new file, less the fixture's umask of 022, is 0644.
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"new.bmp"});
    EXPECT_TRUE(isExistingFile(target.string()));
}

TEST_F(ReplacingFileTest, ReplacesAnExistingFileKeepingItsPermissions) {
    // None of these equals the 0644 a new file would get. 0664 even holds a group write bit that
    // the umask would strip, so it survives only if the old mode is applied explicitly.
    for (const mode_t mode : {0600u, 0640u, 0604u, 0664u}) {
        const fs::path target = folder_ / "old.bmp";
        // Were the new bytes merely laid over the old ones, the tail of this longer text would
        // show in the contents check.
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
        // Zero stands for "no file yet". For the existing file the comparison is sound because old
        // and new must both exist at the moment of the rename, so they cannot share an inode
        // number.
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
    // 307217 bytes, 17 past a round size, so a copy in blocks ends with a partial one. The old
    // file has 614400 bytes, so 307183 of them must be cut off or they would trail the new
    // contents.
    const std::string contents(300 * 1024 + 17, 'n');
    {
        ReplacingFile file(target.string());
        EXPECT_EQ(nameOf(file.replacement()), "copy in place");
        file.write(contents.data(), contents.size());
        file.commit();
    }
    // Both names must still lead to the same inode with a link count of 2; a rename would leave
    // "also.bmp" alone with the old picture.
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
    // mkdtemp makes the folder 0700, which would keep nobody out of the subfolders. 0711 lets
    // other users pass through without listing it.
    ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
    const fs::path sticky = folder_ / "sticky";
    const fs::path own = folder_ / "own";
    fs::create_directory(sticky);
    fs::create_directory(own);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // One target with the owner, group and mode it starts with and must still have afterwards;
    // writable says whether nobody is expected to get the new contents in.
    struct Case {
        fs::path target;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool writable;
    };
    // The first is open to nobody through the write bit for others, but the sticky folder forbids
    // the rename. The second belongs to nobody in a folder of their own, yet its group 0 is one
    // they cannot give to a new file. The third grants others only reading, so the constructor has
    // to refuse it.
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
        // This runs in the forked child, where a failed EXPECT would be recorded in the child's
        // memory and lost. Each outcome is therefore returned as text, empty for the expected one.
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
        // These checks hold for the refused file as well as the written ones: neither path may
        // change inode, owner, group or mode.
        EXPECT_EQ(after.st_ino, inode);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(namesIn(sticky), (std::set<std::string>{"read-only.bmp", "roots.bmp"}));
    EXPECT_EQ(namesIn(own), std::set<std::string>{"roots-group.bmp"});
}

// Writing through one's own link, as the standard copy tools do: the system follows the name,
// and the file it reaches is written in place.
TEST_F(ReplacingFileTest, ReplacesTheFileALinkPointsTo) {
    fs::create_directory(folder_ / "elsewhere");
    putFile(folder_ / "elsewhere" / "real.bmp", "old");
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so this reaches the file under folder_.
    fs::create_symlink("elsewhere/real.bmp", folder_ / "link.bmp");
    const ino_t inode = statusOf(folder_ / "elsewhere" / "real.bmp").st_ino;
    {
        ReplacingFile file((folder_ / "link.bmp").string());
        EXPECT_EQ(nameOf(file.replacement()), "copy in place");
        file.write("new", 3);
        file.commit();
    }
    // A rename onto the link's name would have put a regular file where the link was and left the
    // real file old.
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_EQ(contentsOf(folder_ / "elsewhere" / "real.bmp"), "new");
    EXPECT_EQ(statusOf(folder_ / "elsewhere" / "real.bmp").st_ino, inode);
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"elsewhere", "link.bmp"}));
    EXPECT_EQ(namesIn(folder_ / "elsewhere"), std::set<std::string>{"real.bmp"});
}

// A link that another user planted in a sticky folder (as /tmp is) is followed only where the
// machine's own rule lets an open of the name follow it: with fs.protected_symlinks on, not
// even root's. The rule is read, never changed.
TEST_F(ReplacingFileTest, AnotherUsersLinkInAStickyFolderIsFollowedByTheSystemsRule) {
    if (!privileged()) {
        GTEST_SKIP() << "only root can plant a link of another user";
    }
    std::ifstream rule("/proc/sys/fs/protected_symlinks");
    int protectedLinks = -1;
    // Without a readable setting there is no telling which outcome is right, so the test is
    // skipped.
    if (!(rule >> protectedLinks)) {
        GTEST_SKIP() << "this system does not say whether it protects links in sticky folders";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const fs::path sticky = folder_ / "sticky";
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const fs::path victim = folder_ / "victim.conf";
    putFile(victim, "root's own file");
    const ino_t inode = statusOf(victim).st_ino;
    const fs::path link = sticky / "picture.bmp";
    fs::create_symlink(victim, link);
    // lchown changes the owner of the link itself; chown would follow it and give away the victim.
    // The follower and the folder's owner are now both root and the link's owner is not, which is
    // the combination the system's rule blocks.
    ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // Either outcome is accepted here and then held against the setting: with 0 the save must
    // succeed, with any other value it must throw and leave the victim's text as it was.
    bool written = false;
    try {
        save(link, "a picture");
        written = true;
    } catch (const CannotOpenForWriting& error) {
        // The error names the path the caller asked for, not the file behind the link.
        EXPECT_EQ(error.path(), link.string());
    }
    EXPECT_EQ(written, protectedLinks == 0) << "fs.protected_symlinks = " << protectedLinks;
    EXPECT_EQ(contentsOf(victim), written ? "a picture" : "root's own file");
    EXPECT_EQ(statusOf(victim).st_ino, inode) << "the file the link reaches is never replaced";
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(namesIn(sticky), std::set<std::string>{"picture.bmp"});
}

// Construction alone must fail in each case, with the exact message and without leaving anything
// in the folder. For the pipe it must also return promptly: an ordinary open of a FIFO for writing
// waits for a reader, and there is none.
TEST_F(ReplacingFileTest, TargetsThatCannotBeOpenedForWriting) {
    // Folders of the target's name and missing folders are among the cases for every platform.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.bmp").c_str(), 0666), 0);
    fs::create_symlink("nowhere.bmp", folder_ / "dangling.bmp");
    // With the extension this makes a name of 304 characters, beyond the 255 that common Linux
    // file systems allow.
    const std::string tooLong(300, 'x');
    const struct {
        fs::path target;
        const char* reason;
    } cases[] = {
        {folder_ / (tooLong + ".bmp"), "File name too long"},
        {folder_ / "pipe.bmp", "it is not a regular file"},
        {folder_ / "pipe.bmp" / "sky.bmp", "Not a directory"},
        {folder_ / "dangling.bmp", "it is a link to a file that does not exist"},
    };
    const std::set<std::string> before = namesIn(folder_);
    for (const auto& c : cases) {
        try {
            ReplacingFile file(c.target.string());
            ADD_FAILURE() << c.target << " was opened";
        } catch (const CannotOpenForWriting& error) {
            EXPECT_EQ(error.path(), c.target.string());
            EXPECT_EQ(std::string(error.what()),
                      "cannot open " + c.target.string() + " for writing: " + c.reason);
        }
    }
    // Opening the dangling link with permission to create would have made the file it points to.
    EXPECT_FALSE(fs::exists(folder_ / "nowhere.bmp"));
    EXPECT_EQ(namesIn(folder_), before);
    // Something does exist under this name, but isExistingFile is expected to count a pipe as no
    // file.
    EXPECT_FALSE(isExistingFile((folder_ / "pipe.bmp").string()));
}

TEST_F(ReplacingFileTest, PermissionAReadOnlyFileIsLeftAlone) {
    if (privileged()) {
        GTEST_SKIP() << kPrivileged;
    }
    const fs::path target = folder_ / "read-only.bmp";
    putFile(target, "old");
    // The folder stays writable, so a rename over the file would be possible. The refusal must
    // come from the file's own permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_THROW(ReplacingFile(target.string()), CannotOpenForWriting);
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"read-only.bmp"});
}

// No new file can be made in a folder without the right to write, but a writable file there
// can be written: its new contents wait in the system's temporary folder and are copied in.
TEST_F(ReplacingFileTest, PermissionAFolderWithoutTheRightToWrite) {
    if (privileged()) {
        GTEST_SKIP() << kPrivileged;
    }
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    putFile(locked / "writable.bmp", "the old picture");
    ASSERT_EQ(::chmod((locked / "writable.bmp").c_str(), 0640), 0);
    const ino_t inode = statusOf(locked / "writable.bmp").st_ino;
    // Locked only after the file inside has been made and given its mode; from here on nothing can
    // be created, renamed or removed in the folder.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // A new name has no old file to write into, so here the locked folder must lead to a refusal.
    try {
        ReplacingFile file((locked / "new.bmp").string());
        ADD_FAILURE() << "a new file was begun in a locked folder";
    } catch (const CannotOpenForWriting& error) {
        EXPECT_EQ(std::string(error.what()), "cannot open " + (locked / "new.bmp").string() +
                                                 " for writing: " + std::strerror(EACCES));
    }
    const fs::path elsewhere = fs::temp_directory_path();
    // Collects the names starting with ".dappleorb-" in the system's temporary folder; rfind from
    // position 0 is a test for that prefix. The fixture's own folder has no leading dot and is not
    // counted. Equal sets before and after the save show that the temporary file is gone.
    const auto temporaries = [&elsewhere] {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(elsewhere)) {
            if (entry.path().filename().string().rfind(".dappleorb-", 0) == 0) {
                found.insert(entry.path().filename().string());
            }
        }
        return found;
    };
    const std::set<std::string> before = temporaries();
    {
        ReplacingFile file((locked / "writable.bmp").string());
        EXPECT_EQ(nameOf(file.replacement()), "copy in place");
        // Compares the folders themselves rather than their spelling, so a trailing slash or a
        // link in the path makes no difference.
        EXPECT_TRUE(fs::equivalent(fs::path(file.temporaryPath()).parent_path(), elsewhere));
        const std::string contents(300 * 1024, 'n');
        file.write(contents.data(), contents.size());
        file.commit();
        EXPECT_EQ(contentsOf(locked / "writable.bmp"), contents);
    }
    EXPECT_EQ(statusOf(locked / "writable.bmp").st_ino, inode);
    EXPECT_EQ(modeOf(locked / "writable.bmp"), 0640u);
    EXPECT_EQ(namesIn(locked), std::set<std::string>{"writable.bmp"});
    EXPECT_EQ(temporaries(), before);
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
    // Unmounts on each way out of the test, and before TearDown, whose remove_all could not delete
    // a folder that is still a mount point. MNT_DETACH takes the mount out of the tree even if
    // something still uses it.
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string old(5000, 'o');
    putFile(disk / "old.bmp", old);
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // 64 blocks of 4096 bytes are 256 KiB, four times the size of the disk, so the loop ends
        // when a write fails. The flush after each block makes that failure show at once instead
        // of staying in the stream's buffer.
        for (int i = 0; i < 64 && filler; ++i) {
            filler << block << std::flush;
        }
    }
    // Opening is expected to work even on the full disk. The failure has to come from writing or
    // committing, as StreamWriteError rather than CannotOpenForWriting.
    try {
        ReplacingFile file((disk / "old.bmp").string());
        writeBmp(file, Picture(400, 300), 32);
        file.commit();
        ADD_FAILURE() << "the full disk took the file";
    } catch (const StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
        EXPECT_EQ(error.reason(), std::strerror(ENOSPC));
    }
    EXPECT_EQ(contentsOf(disk / "old.bmp"), old);
    // The unfinished temporary file must be gone too, or it would go on taking up the disk.
    EXPECT_EQ(namesIn(disk), (std::set<std::string>{"filler", "old.bmp"}));
}

// Checking that a new name can be written makes nothing of that name: a watcher of the folder
// sees only the temporary files, and two writers begun on one new name both finish.
TEST_F(ReplacingFileTest, CheckingANewNameMakesNoFileOfThatName) {
    // Nonblocking, so that reading ends with an error once the queued events are used up instead
    // of waiting for more.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0) << std::strerror(errno);
    // A name can appear by creation or by a rename into the folder; both are watched.
    ASSERT_GE(::inotify_add_watch(watcher, folder_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const fs::path target = folder_ / "new.bmp";
    std::set<std::string> created;
    // Drains the queued events and adds their names to created, which keeps growing from call to
    // call.
    const auto collect = [&] {
        // Aligned because the raw bytes are read below through a pointer to inotify_event.
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {
                    created.insert(event->name);
                }
                // Events vary in length: a fixed header, then len bytes of padded name. With a
                // 16-byte header and len 16 the next one starts 32 bytes on.
                at += sizeof(inotify_event) + event->len;
            }
        }
    };
    {
        ReplacingFile first(target.string());
        ReplacingFile second(target.string());
        // Must come before the commits, whose rename would rightly bring up "new.bmp". The two
        // names expected here are one temporary file for each writer.
        collect();
        EXPECT_EQ(created.count("new.bmp"), 0u) << "the check made a file of the target's name";
        EXPECT_EQ(created.size(), 2u);
        EXPECT_FALSE(fs::exists(target));
        first.write("first", 5);
        first.commit();
        // The second writer began when the target did not exist and now finds the first one's file
        // there. It must still finish, and the later commit wins.
        second.write("second", 6);
        second.commit();
    }
    ::close(watcher);
    EXPECT_EQ(contentsOf(target), "second");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"new.bmp"});
}

// A copy in place needs room for the longer new contents beside the old ones, since the old
// file's blocks are rewritten and the new file keeps its own until the copy is done. The room
// is reserved before the first byte of the old file changes: where there is none, both names
// of a hard-linked file keep the old picture.
TEST_F(ReplacingFileTest, ACopyInPlaceFindsItsRoomBeforeTouchingTheOldFile) {
    if (!privileged()) {
        GTEST_SKIP() << "mounting the small file system this case fills needs root";
    }
    // The sizes put the shortage in the commit. Old file and temporary file take 300 + 700 = 1000
    // KiB, which fits in 1200. Growing the old file to 700 KiB brings the total to 1400, which
    // does not fit in 1200 but does in 2400.
    const std::string old(300 * 1024, 'o');
    const std::string contents(700 * 1024, 'n');
    const struct {
        const char* size;
        bool fits;
    } disks[] = {{"1200k", false}, {"2400k", true}};
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.size);
        const fs::path mount = folder_ / "disk";
        fs::create_directory(mount);
        const std::string options = std::string("size=") + disk.size;
        ASSERT_EQ(::mount("tmpfs", mount.c_str(), "tmpfs", 0, options.c_str()), 0)
            << std::strerror(errno);
        // Declared inside the loop so that each round ends with the disk unmounted and its folder
        // removed, in that order; the next round creates the folder again.
        struct Unmount {
            fs::path where;
            ~Unmount() {
                ::umount2(where.c_str(), MNT_DETACH);
                fs::remove(where);
            }
        } unmount{mount};
        putFile(mount / "picture.bmp", old);
        fs::create_hard_link(mount / "picture.bmp", mount / "also.bmp");
        try {
            ReplacingFile file((mount / "picture.bmp").string());
            ASSERT_EQ(nameOf(file.replacement()), "copy in place");
            file.write(contents.data(), contents.size());
            file.commit();
            EXPECT_TRUE(disk.fits) << "the copy claimed room the disk does not have";
        } catch (const StreamWriteError& error) {
            EXPECT_FALSE(disk.fits) << error.reason();
            EXPECT_EQ(error.reason(), std::strerror(ENOSPC));
        }
        for (const char* name : {"picture.bmp", "also.bmp"}) {
            // Compared as a plain truth value so that a failure does not print hundreds of
            // kilobytes.
            EXPECT_EQ(contentsOf(mount / name) == (disk.fits ? contents : old), true) << name;
        }
        EXPECT_EQ(namesIn(mount), (std::set<std::string>{"also.bmp", "picture.bmp"}));
    }
}

// Two writers copying over one hard-linked file at the same moment: each copy holds the file
// alone, so one whole picture wins and the bytes of the two never mix.
TEST_F(ReplacingFileTest, RivalCopiesInPlaceLeaveOneWholePicture) {
    // In memory where it can be, so that flushing their files to a disk keeps neither writer
    // waiting and both copies run at once.
    fs::path place = folder_;
    // An empty path means nothing was mounted. The path is filled in only after the mount
    // succeeded, so a failed mount or an unprivileged run unmounts nothing.
    struct Unmount {
        fs::path where;
        ~Unmount() {
            if (!where.empty()) {
                ::umount2(where.c_str(), MNT_DETACH);
            }
        }
    } unmount;
    if (privileged()) {
        place = folder_ / "memory";
        fs::create_directory(place);
        ASSERT_EQ(::mount("tmpfs", place.c_str(), "tmpfs", 0, "size=64m"), 0)
            << std::strerror(errno);
        unmount.where = place;
    }
    const fs::path target = place / "picture.bmp";
    putFile(target, "old");
    fs::create_hard_link(target, place / "also.bmp");
    // 8 MiB gives the two copies time to overlap. The target and two temporary files come to 24
    // MiB, well within the 64 MiB disk.
    constexpr std::size_t kSize = 8 << 20;
    // Whether the copies collide depends on timing, so the race is repeated. After the first round
    // the target starts with the previous winner's picture.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Two pipes form a starting gate: each writer sends a byte on ready when its contents are
        // written, then waits for a byte on go before it commits.
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t writers[2];
        for (int writer = 0; writer < 2; ++writer) {
            writers[writer] = ::fork();
            ASSERT_GE(writers[writer], 0);
            if (writers[writer] == 0) {
                // Becomes 0 only after commit has returned, so an exception or a broken handshake
                // is reported as 1. The child ends with _exit because returning would run Unmount
                // and the fixture's TearDown on the folder its parent is still using.
                int status = 1;
                try {
                    // Constructed after the fork, so each writer opens the target for itself and
                    // shares no open file with its rival.
                    ReplacingFile file(target.string());
                    const std::string contents(kSize, writer == 0 ? 'a' : 'b');
                    file.write(contents.data(), contents.size());
                    char byte = 'r';
                    if (::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1) {
                        file.commit();
                        status = 0;
                    }
                } catch (...) {
                }
                ::_exit(status);
            }
        }
        ::close(ready[1]);
        ::close(go[0]);
        char byte = 0;
        for (int writer = 0; writer < 2; ++writer) {
            EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        }
        // Both are past their writing and wait only for this: they commit together.
        const char both[2] = {'g', 'g'};
        EXPECT_EQ(::write(go[1], both, 2), 2);
        ::close(go[1]);
        ::close(ready[0]);
        // Both writers must have ended before the target is read, or the check could see a copy
        // still under way.
        for (const pid_t writer : writers) {
            int status = -1;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string result = contentsOf(target);
        // A wrong length stops the test here, before the comparison with two full-size strings.
        ASSERT_EQ(result.size(), kSize);
        EXPECT_TRUE(result == std::string(kSize, 'a') || result == std::string(kSize, 'b'))
            << "a's and b's mixed: " << std::count(result.begin(), result.end(), 'a') << " a's";
        EXPECT_EQ(namesIn(place), (std::set<std::string>{"also.bmp", "picture.bmp"}));
    }
}

// Returns the list as text for comparison. A failure also becomes text, so a before and after
// comparison still works. The list and its text are both allocated by the library and released
// with acl_free.
std::string accessListOf(const fs::path& path) {
    const acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) {
        return std::string("no list: ") + std::strerror(errno);
    }
    char* text = ::acl_to_text(list, nullptr);
    const std::string result = text != nullptr ? text : "";
    ::acl_free(text);
    ::acl_free(list);
    return result;
}

// The ASSERT leaves only this helper, not the calling test. ACL_TYPE_DEFAULT is meant for folders:
// it sets what files made inside them inherit.
void setAccessList(const fs::path& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
    const acl_t list = ::acl_from_text(text);
    ASSERT_NE(list, nullptr) << text;
    EXPECT_EQ(::acl_set_file(path.c_str(), type, list), 0) << text << ": " << std::strerror(errno);
    ::acl_free(list);
}

// The value comes back without a terminating null, so the string is built from the returned size.
// A missing attribute gives "none: " and the system's reason.
std::string attributeOf(const fs::path& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("none: ") + std::strerror(errno)
                    : std::string(value, static_cast<std::size_t>(size));
}

// A replaced file keeps its extended attributes and its access list, and with them who may
// read and write it: the mode's group bits are the list's mask, never widened.
TEST_F(ReplacingFileTest, AttributesAndAccessListsStayWithTheFile) {
    // A throwaway file shows whether attributes work here at all. It is removed again so that it
    // does not turn up in the name checks below.
    const fs::path probe = folder_ / "probe";
    putFile(probe, "");
    if (::setxattr(probe.c_str(), "user.probe", "x", 1, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no extended attributes: " << std::strerror(errno);
    }
    fs::remove(probe);
    // The file's own group may only read, but the mask allows rw. With such a list the mode's
    // group bits show the mask, so 0640 turns into 0660. Carrying over the mode without the list
    // would hand the group the right to write.
    const char* const kList = "u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---";
    const struct {
        const char* name;
        bool attribute;
        bool accessList;
    } cases[] = {
        {"an attribute", true, false}, {"an access list", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder_ / "noted.bmp";
        putFile(target, "the old picture");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        if (c.attribute) {
            ASSERT_EQ(::setxattr(target.c_str(), "user.note", "blue sky", 8, 0), 0);
        }
        if (c.accessList) {
            setAccessList(target, kList);
        }
        // List and mode are read back after the setup, since setting the list can change the mode;
        // the save is held against what the system really stored.
        const std::string list = accessListOf(target);
        const mode_t mode = modeOf(target);
        save(target, "new");
        EXPECT_EQ(contentsOf(target), "new");
        EXPECT_EQ(attributeOf(target, "user.note"),
                  c.attribute ? "blue sky" : std::string("none: ") + std::strerror(ENODATA));
        EXPECT_EQ(accessListOf(target), list);
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"noted.bmp"});
        // Writing over the file would keep its attribute and list, so it is removed to let the
        // next case start without them.
        fs::remove(target);
    }

    // A folder whose default list would give the new file to another user: a file that was
    // made private is still private after the save.
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    // Files made in this folder inherit an entry for nobody, and that includes a temporary file
    // made beside the target.
    setAccessList(shared, "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::---", ACL_TYPE_DEFAULT);
    const fs::path target = shared / "private.bmp";
    putFile(target, "old");
    // The target inherited that entry too when it was made. This list of just owner, group and
    // others removes it and amounts to mode 0600, so nobody's entry would return only through the
    // replacement file.
    setAccessList(target, "u::rw-,g::---,o::---");
    const std::string list = accessListOf(target);
    save(target, "new");
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(accessListOf(target), list);
    EXPECT_EQ(modeOf(target), 0600u);
}

// The temporary file can be opened by its owner alone from the moment it is made, whatever the
// creation mask and whatever a default access list of the folder would give others; a new
// file gets the permissions a file made there would have had only once it is complete.
TEST_F(ReplacingFileTest, TheTemporaryFileIsPrivateFromItsCreation) {
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    const acl_t defaultList = ::acl_from_text("u::rwx,u:nobody:rw-,g::r-x,m::rwx,o::---");
    ASSERT_NE(defaultList, nullptr);
    const bool lists = ::acl_set_file(shared.c_str(), ACL_TYPE_DEFAULT, defaultList) == 0;
    ::acl_free(defaultList);
    const struct {
        const char* name;
        fs::path folder;
        mode_t mask;
        bool linked;
        mode_t finalMode;
    } cases[] = {
        {"a new file, no mask", folder_, 0, false, 0666},
        {"a hard-linked file, no mask", folder_, 0, true, 0646},
        {"a new file under a default list", shared, 002, false, 0660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder == shared && !lists) {
            std::cout << "skipped: this file system keeps no access lists\n";
            continue;
        }
        ::umask(c.mask);
        const fs::path target = c.folder / "picture.bmp";
        if (c.linked) {
            putFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), 0646), 0);
            fs::create_hard_link(target, c.folder / "also.bmp");
        }
        {
            ReplacingFile file(target.string());
            EXPECT_EQ(modeOf(file.temporaryPath()) & 0777, 0600u);
            if (privileged()) {
                const std::string path = file.temporaryPath();
                EXPECT_EQ(asNobody([&] {
                              const int descriptor = ::open(path.c_str(), O_RDWR);
                              return descriptor < 0 ? std::string()
                                                    : "another user opened the temporary file";
                          }),
                          "");
            }
            file.write("new", 3);
            file.commit();
        }
        EXPECT_EQ(contentsOf(target), "new");
        EXPECT_EQ(modeOf(target), c.finalMode);
        if (c.folder == shared) {
            EXPECT_EQ(accessListOf(target),
                      "user::rw-\nuser:nobody:rw-\ngroup::r-x\t#effective:r--\n"
                      "mask::rw-\nother::---\n");
        }
        fs::remove(target);
        fs::remove(c.folder / "also.bmp");
    }
}

struct Move {
    const char* name;
    // Done to the folder between the start of the file and its commit; the name given is the
    // target's.
    std::function<void(const fs::path& folder)> change;
};

// The name of a copy in place is removed or comes to lead elsewhere while the picture is made:
// the commit fails, writes no file, and keeps the complete picture in the temporary file.
TEST_F(ReplacingFileTest, ACopyIsMadeOnlyWhileTheNameLeadsToTheOpenedFile) {
    const Move moves[] = {
        {"name removed", [](const fs::path& folder) { fs::remove(folder / "picture.bmp"); }},
        {"name replaced",
         [](const fs::path& folder) {
             putFile(folder / "other.bmp", "another file");
             fs::rename(folder / "other.bmp", folder / "picture.bmp");
         }},
        {"linked file removed", [](const fs::path& folder) { fs::remove(folder / "real.bmp"); }},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        const fs::path place = folder_ / "place";
        fs::create_directory(place);
        const bool throughLink = std::string(move.name) == "linked file removed";
        putFile(place / (throughLink ? "real.bmp" : "picture.bmp"), "old");
        if (throughLink) {
            fs::create_symlink("real.bmp", place / "picture.bmp");
        } else {
            fs::create_hard_link(place / "picture.bmp", place / "also.bmp");
        }
        ReplacingFile file((place / "picture.bmp").string());
        ASSERT_EQ(nameOf(file.replacement()), "copy in place");
        file.write("new", 3);
        move.change(place);
        std::set<std::string> after = namesIn(place);
        after.erase(fs::path(file.temporaryPath()).filename().string());
        std::string reason;
        try {
            file.commit();
        } catch (const CannotOpenForWriting& error) {
            reason = error.reason();
        }
        EXPECT_EQ(reason, "its name no longer leads to the file opened at the start");
        EXPECT_TRUE(file.temporaryKept());
        EXPECT_EQ(contentsOf(file.temporaryPath()), "new");
        fs::remove(file.temporaryPath());
        EXPECT_EQ(namesIn(place), after);
        if (!throughLink) {
            EXPECT_EQ(contentsOf(place / "also.bmp"), "old");
        }
        if (std::string(move.name) == "name replaced") {
            EXPECT_EQ(contentsOf(place / "picture.bmp"), "another file");
        }
        fs::remove_all(place);
    }
}

// A reader's lock held past the bound ends the wait with the holder named, and the caller may
// end it sooner; the old file is untouched either way and the temporary file gone.
TEST_F(ReplacingFileTest, TheWaitForALockIsBoundedAndCanBeEnded) {
    const fs::path target = folder_ / "picture.bmp";
    putFile(target, "old");
    fs::create_hard_link(target, folder_ / "also.bmp");
    const int reader = ::open(target.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    for (const bool endedByCaller : {false, true}) {
        SCOPED_TRACE(endedByCaller ? "ended by the caller" : "past the bound");
        ReplacingFile file(target.string());
        file.write("new", 3);
        LockWait wait{std::chrono::milliseconds(200), {}};
        if (endedByCaller) {
            wait.limit = std::chrono::hours(1);
            wait.giveUp = [asked = 0]() mutable { return ++asked > 3; };
        }
        std::string failure;
        try {
            file.commit(wait);
        } catch (const CannotOpenForWriting& error) {
            failure = error.reason();
        } catch (const LockWaitAbandoned& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, endedByCaller ? "gave up waiting for the lock on " + target.string()
                                         : "another program kept it locked for 200 ms (a shared "
                                           "lock of process " +
                                               std::to_string(::getpid()) + ")");
        EXPECT_FALSE(file.temporaryKept());
    }
    ::close(reader);
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"also.bmp", "picture.bmp"}));
}

// Another user puts a file or a link at a new name in a sticky folder while the picture is
// made: the rename may not replace it, and nothing is written through it.
TEST_F(ReplacingFileTest, WhatAnotherUserPlantsAtANewNameIsNeverWrittenThrough) {
    if (!privileged()) {
        GTEST_SKIP() << "only root can act as two users";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(folder_.c_str(), 0711), 0);
    if (asNobody([&] { return ::access(folder_.c_str(), X_OK) == 0 ? "" : "unreachable"; }) != "") {
        GTEST_SKIP() << "the user nobody cannot reach " << folder_;
    }
    const fs::path sticky = folder_ / "sticky";
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const fs::path own = folder_ / "own";
    fs::create_directory(own);
    const fs::path victim = own / "notes.txt";
    putFile(victim, "nobody's own notes");
    ASSERT_EQ(::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(victim.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const fs::path target = sticky / "picture.bmp";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::thread planter([&] {
            char byte = 0;
            if (::read(ready[0], &byte, 1) == 1) {
                if (link) {
                    fs::create_symlink(victim, target);
                } else {
                    putFile(target, "root's file");
                    ::chmod(target.c_str(), 0666);
                }
            }
            [[maybe_unused]] const ssize_t sent = ::write(go[1], "g", 1);
        });
        const std::string report = asNobody([&] {
            ReplacingFile file(target.string());
            file.write("a picture", 9);
            char byte = 'r';
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) {
                return std::string("no word from the planter");
            }
            try {
                file.commit();
            } catch (const CannotOpenForWriting& error) {
                return error.reason() == "another file has taken its name meanwhile" ? std::string()
                                                                                     : error.what();
            }
            return std::string("the commit went through what was planted");
        });
        planter.join();
        for (const int end : {ready[0], ready[1], go[0], go[1]}) {
            ::close(end);
        }
        EXPECT_EQ(report, "");
        EXPECT_EQ(contentsOf(victim), "nobody's own notes");
        if (!link) {
            EXPECT_EQ(contentsOf(target), "root's file");
        }
        EXPECT_EQ(namesIn(sticky), std::set<std::string>{"picture.bmp"});
        fs::remove(target);
    }
}

// An attribute that the system's list marks as never copied would be lost with a renamed
// file: the old file is written in place and keeps it.
TEST_F(ReplacingFileTest, AnAttributeTheSystemNeverCopiesStaysWithTheFile) {
    const fs::path target = folder_ / "noted.bmp";
    putFile(target, "old");
    if (::setxattr(target.c_str(), "user.Beagle.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no extended attributes: " << std::strerror(errno);
    }
    {
        ReplacingFile file(target.string());
        EXPECT_EQ(nameOf(file.replacement()), "copy in place");
        file.write("new", 3);
        file.commit();
    }
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(attributeOf(target, "user.Beagle.note"), "kept");
}

// The target's folder moves while the picture is made: the file fails, or is given up, and its
// temporary file goes from wherever the folder now is.
TEST_F(ReplacingFileTest, AFolderMovedMeanwhileKeepsNoTemporaryFile) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "given up");
        const fs::path place = folder_ / "place";
        const fs::path moved = folder_ / "moved";
        fs::create_directory(place);
        {
            ReplacingFile file((place / "picture.bmp").string());
            file.write("new", 3);
            fs::rename(place, moved);
            if (committed) {
                EXPECT_THROW(file.commit(), CannotOpenForWriting);
            }
        }
        EXPECT_TRUE(namesIn(moved).empty());
        EXPECT_FALSE(fs::exists(place));
        fs::remove_all(moved);
    }
}

// A process out of file descriptors is told so with its limit, not that the folder takes no
// file.
TEST_F(ReplacingFileTest, TheLimitOnOpenFilesIsNamed) {
#ifdef DAPPLEORB_UNDER_SANITIZERS
    // The sanitizers' own checks open descriptors (a pipe to test whether memory can be read):
    // with none left they report faults that are not there.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    const fs::path target = folder_ / "picture.bmp";
    putFile(target, "old");
    EXPECT_EQ(
        inChild(
            [&] {
                const int next = ::open("/dev/null", O_RDONLY);
                ::close(next);
                // Room for the old file, none for the temporary one.
                const rlimit limit{static_cast<rlim_t>(next) + 1, static_cast<rlim_t>(next) + 1};
                ::setrlimit(RLIMIT_NOFILE, &limit);
                try {
                    ReplacingFile file(target.string());
                } catch (const CannotOpenForWriting& error) {
                    const std::string expected = std::strerror(EMFILE) +
                                                 std::string(" (this program may have ") +
                                                 std::to_string(next + 1) + " files open at once)";
                    return error.reason() == expected ? std::string() : error.what();
                }
                return std::string("the file was made");
            },
            false),
        "");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"picture.bmp"});
}

// A folder that takes no new file sends the temporary file to the system's temporary folder;
// where that cannot take it either, the message names both.
TEST_F(ReplacingFileTest, PermissionATemporaryFolderThatTakesNoFileIsNamed) {
    if (privileged()) {
        GTEST_SKIP() << kPrivileged;
    }
    const fs::path locked = folder_ / "locked";
    fs::create_directory(locked);
    const fs::path target = locked / "picture.bmp";
    putFile(target, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    const fs::path full = folder_ / "closed";
    fs::create_directory(full);
    ASSERT_EQ(::chmod(full.c_str(), 0500), 0);
    for (const bool missing : {false, true}) {
        const std::string temporaryFolder = missing ? (folder_ / "absent").string() : full.string();
        EXPECT_EQ(inChild(
                      [&] {
                          ::setenv("TMPDIR", temporaryFolder.c_str(), 1);
                          try {
                              ReplacingFile file(target.string());
                          } catch (const CannotOpenForWriting& error) {
                              const std::string expected =
                                  "no file can be made in its folder (" +
                                  std::string(std::strerror(EACCES)) + ") nor in the " +
                                  (missing ? std::string("temporary folder, as TMPDIR names no "
                                                         "folder")
                                           : "temporary folder " + temporaryFolder + " (" +
                                                 std::strerror(EACCES) + ")");
                              return error.reason() == expected ? std::string() : error.what();
                          }
                          return std::string("the file was made");
                      },
                      false),
                  "");
    }
    ::chmod(full.c_str(), 0700);
    EXPECT_EQ(contentsOf(target), "old");
}

} // namespace
} // namespace dappleorb
