// The Save flow with a scripted dialog and boxes: cancel, the target name, the question and its
// answers, a target that cannot be opened, and Save before the first Draw.
#include "tests/window/fake_front_end.h"
#include "window/save_flow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace dappleorb::window {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]))
                 << (8 * i);
    }
    return value;
}

fs::path pathOf(std::string_view utf8Name) {
    return fs::path(std::u8string(utf8Name.begin(), utf8Name.end()));
}

// The texts as the user reads them, built here from the words themselves.
std::string question(const std::string& filePart) {
    return "Вы действительно хотите переписать " + filePart + "?";
}
std::string cannotOpen(const std::string& target) {
    return "Не могу открыть " + target + " для записи. Проверьте права доступа и диск.";
}

class SaveFlow : public ::testing::Test {
  protected:
    SaveFlow() : picture_(5, 3) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                picture_.setPixel(x, y,
                                  static_cast<ColourValue>(0x102030 * (x + 1) + 0x0B0705 * y));
            }
        }
    }
    ~SaveFlow() override {
        EXPECT_TRUE(dialogs_.allStepsTaken()) << "a dialog or box did not come";
    }

    void save(std::vector<DialogStep> steps, const Picture* picture) {
        dialogs_.expect(std::move(steps));
        runSaveFlow(dialogs_, picture, 32);
        EXPECT_TRUE(dialogs_.allStepsTaken()) << "a dialog or box did not come";
    }
    void save(std::vector<DialogStep> steps) { save(std::move(steps), &picture_); }

    // The file is the picture as a 32-bit bitmap: 54 header bytes, rows bottom-up, blue, green,
    // red and an unused byte per pixel.
    void expectHoldsThePicture(const fs::path& path) const {
        const std::string bytes = contentsOf(path);
        ASSERT_EQ(bytes.size(), 54u + 4u * 5u * 3u) << utf8(path);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(littleEndian32(bytes, 10), 54u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const std::size_t at = 54 + 4 * (5 * (2 - y) + x);
                const ColourValue colour = picture_.pixel(x, y);
                EXPECT_EQ(static_cast<unsigned char>(bytes[at]), blueOf(colour));
                EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), greenOf(colour));
                EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]), redOf(colour));
            }
        }
    }

    std::set<std::string> namesInFolder() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
            names.insert(utf8(entry.path().filename()));
        }
        return names;
    }

    OwnFolder folder_;
    ScriptedDialogs dialogs_;
    Picture picture_;
};

TEST_F(SaveFlow, CancelShowsNothingAndWritesNothing) {
    save({dialogCancelled()});
    EXPECT_TRUE(namesInFolder().empty());
}

// The chosen name gets the extension .bmp; a new file is written without a question.
TEST_F(SaveFlow, ANewFileGetsTheBmpExtensionAndThePicture) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"sky", "sky.bmp"},       {"sky.png", "sky.bmp"},         {"sky.BMP", "sky.bmp"},
        {"sky.", "sky.bmp"},      {"old.sky.png", "old.sky.bmp"}, {".png", ".bmp"},
        {"небо.png", "небо.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        save({dialogChooses(folder_.name(c.chosen))});
        expectHoldsThePicture(folder_.path() / pathOf(c.written));
        fs::remove(folder_.path() / pathOf(c.written));
        EXPECT_TRUE(namesInFolder().empty());
    }
}

// Nothing but the extension left of a name without a folder: dappleorb.bmp in the current
// folder, and the question names it.
TEST_F(SaveFlow, NothingButAnExtensionSavesTheDefaultNameInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(folder_.path());
    for (const char* chosen : {"", ".png", ".bmp"}) {
        SCOPED_TRACE(chosen);
        save({dialogChooses(chosen)});
        expectHoldsThePicture(folder_.path() / "dappleorb.bmp");
        fs::remove(folder_.path() / "dappleorb.bmp");
    }
    putFile(folder_.path() / "dappleorb.bmp", "old");
    save({dialogChooses(".png"), questionAnswered(question("dappleorb.bmp"), false)});
    fs::current_path(before);
    EXPECT_EQ(contentsOf(folder_.path() / "dappleorb.bmp"), "old");
    EXPECT_EQ(namesInFolder(), std::set<std::string>{"dappleorb.bmp"});
}

// An existing file is replaced only after Yes; No and a box closed otherwise leave it as it was.
TEST_F(SaveFlow, AnExistingFileIsReplacedOnlyAfterYes) {
    const struct {
        const char* name;
        bool yes;
    } answers[] = {{"Yes", true}, {"No", false}, {"closed", false}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);
        const fs::path target = folder_.path() / "sky.bmp";
        putFile(target, "old");
        save({dialogChooses(folder_.name("sky.png")),
              questionAnswered(question("sky.bmp"), answer.yes)});
        if (answer.yes) {
            expectHoldsThePicture(target);
        } else {
            EXPECT_EQ(contentsOf(target), "old");
        }
        EXPECT_EQ(namesInFolder(), std::set<std::string>{"sky.bmp"});
    }
}

// A target that cannot be opened is reported by its whole name; nothing is left behind.
TEST_F(SaveFlow, ATargetThatCannotBeOpenedIsReported) {
    // A folder of the target's name is no file: no question comes.
    fs::create_directory(folder_.path() / "sky.bmp");
    save({dialogChooses(folder_.name("sky")), messageShown(cannotOpen(folder_.name("sky.bmp")))});
    EXPECT_TRUE(fs::is_directory(folder_.path() / "sky.bmp"));
    // A folder on the way that does not exist.
    const std::string missing = utf8(folder_.path() / "missing" / "sky.bmp");
    save({dialogChooses(utf8(folder_.path() / "missing" / "sky")),
          messageShown(cannotOpen(missing))});
    EXPECT_EQ(namesInFolder(), std::set<std::string>{"sky.bmp"});
}

// Before the first Draw the dialog and the question still come, and nothing is written or shown.
TEST_F(SaveFlow, BeforeTheFirstDrawNothingIsWritten) {
    save({dialogChooses(folder_.name("sky"))}, nullptr);
    EXPECT_TRUE(namesInFolder().empty());
    putFile(folder_.path() / "old.bmp", "old");
    save({dialogChooses(folder_.name("old")), questionAnswered(question("old.bmp"), true)},
         nullptr);
    EXPECT_EQ(contentsOf(folder_.path() / "old.bmp"), "old");
}

// Two saves without a Draw between them write the same bytes.
TEST_F(SaveFlow, TwoSavesWriteTheSameFile) {
    save({dialogChooses(folder_.name("a"))});
    save({dialogChooses(folder_.name("b.png"))});
    EXPECT_EQ(contentsOf(folder_.path() / "a.bmp"), contentsOf(folder_.path() / "b.bmp"));
}

} // namespace
} // namespace dappleorb::window
