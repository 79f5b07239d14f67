// The safe replacement's behaviour that every platform shares: the Windows build runs these
// under Wine, where the file operations, the wide-character names and the backslash
// separators are the live ones.
#include "export/bmp_writer.h"
#include "export/replacing_file.h"
#include "tests/support/test_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace dappleorb {
namespace {

namespace fs = std::filesystem;

// The program's file names are UTF-8 on every platform; std::filesystem's narrow names are not
// on Windows.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}
fs::path fromUtf8(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

class ReplacingFileAnywhere : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("dappleorb-replace-" + std::to_string(random()));
            if (fs::create_directory(candidate)) {
                folder_ = candidate;
            }
        }
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    std::set<std::string> namesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(utf8(entry.path().filename()));
        }
        return names;
    }

    static void save(const fs::path& target, const std::string& contents) {
        ReplacingFile file(utf8(target));
        file.write(contents.data(), contents.size());
        file.commit();
    }

    fs::path folder_;
};

TEST_F(ReplacingFileAnywhere, MakesAndReplacesAFileWhoseNameIsNotAscii) {
    const fs::path target = folder_ / fromUtf8("небо.bmp");
    save(target, "the first picture, longer than the second");
    EXPECT_EQ(contentsOf(target), "the first picture, longer than the second");
    EXPECT_TRUE(isExistingFile(utf8(target)));
    save(target, "second");
    EXPECT_EQ(contentsOf(target), "second");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"небо.bmp"});
}

TEST_F(ReplacingFileAnywhere, AFailedWriteLeavesTheOldFileAndNothingElse) {
    const Picture picture(40, 30);
    const std::size_t size = bmpLayout(40, 30, 32).fileSize;
    for (const bool existed : {true, false}) {
        for (const std::size_t limit :
             {std::size_t{0}, std::size_t{10}, std::size_t{54}, size / 2, size - 1}) {
            SCOPED_TRACE((existed ? "existing file, " : "new file, ") + std::to_string(limit) +
                         " bytes");
            const fs::path target = folder_ / "picture.bmp";
            fs::remove(target);
            if (existed) {
                putFile(target, "old contents");
            }
            try {
                ReplacingFile file(utf8(target));
                testing::FailingStream failing(file, limit);
                writeBmp(failing, picture, 32);
                file.commit();
                ADD_FAILURE() << "the write did not fail";
            } catch (const StreamWriteError& error) {
                EXPECT_STREQ(error.what(), "Stream write error");
            }
            EXPECT_EQ(fs::exists(target), existed);
            if (existed) {
                EXPECT_EQ(contentsOf(target), "old contents");
            }
            EXPECT_EQ(namesIn(folder_).size(), existed ? 1u : 0u);
        }
    }
}

TEST_F(ReplacingFileAnywhere, WithoutACommitNothingChanges) {
    putFile(folder_ / "kept.bmp", "old");
    {
        ReplacingFile file(utf8(folder_ / "kept.bmp"));
        file.write("new", 3);
        const fs::path temporary = fromUtf8(file.temporaryPath());
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_TRUE(fs::equivalent(temporary.parent_path(), folder_));
    }
    EXPECT_EQ(contentsOf(folder_ / "kept.bmp"), "old");
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"kept.bmp"});
}

TEST_F(ReplacingFileAnywhere, AFolderOrAMissingFolderCannotBeOpened) {
    fs::create_directory(folder_ / "folder.bmp");
    const fs::path cases[] = {folder_ / "folder.bmp", folder_ / "missing" / "sky.bmp"};
    for (const fs::path& target : cases) {
        try {
            ReplacingFile file(utf8(target));
            ADD_FAILURE() << target << " was opened";
        } catch (const CannotOpenForWriting& error) {
            EXPECT_EQ(error.path(), utf8(target));
        }
    }
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"folder.bmp"});
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.bmp"));
    EXPECT_FALSE(isExistingFile(utf8(folder_ / "folder.bmp")));
    EXPECT_FALSE(isExistingFile(utf8(folder_ / "missing.bmp")));
}

} // namespace
} // namespace dappleorb
