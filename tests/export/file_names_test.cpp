#include "export/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace dappleorb {
namespace {

struct NameCase {
    std::string_view chosen;
    std::string_view target;
    std::string_view filePart;
};

void checkTable(std::string_view separators, std::initializer_list<NameCase> cases) {
    for (const NameCase& c : cases) {
        const std::string target = saveTargetName(c.chosen, separators);
        EXPECT_EQ(target, c.target) << "chosen name \"" << c.chosen << "\"";
        EXPECT_EQ(filePart(target, separators), c.filePart) << "target \"" << target << "\"";
    }
}

TEST(SaveTargetName, WithBackslashAndColonAsSeparators) {
    checkTable(kWindowsSeparators,
               {
                   {R"(C:\Pics\sky)", R"(C:\Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\sky.png)", R"(C:\Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\sky.BMP)", R"(C:\Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\sky.bmp)", R"(C:\Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\old.sky.png)", R"(C:\Pics\old.sky.bmp)", "old.sky.bmp"},
                   {R"(C:\My.Pics\sky)", R"(C:\My.Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\sky.)", R"(C:\Pics\sky.bmp)", "sky.bmp"},
                   {R"(C:\Pics\.png)", R"(C:\Pics\.bmp)", ".bmp"},
                   {"C:.png", "C:.bmp", ".bmp"},
                   {"C:sky", "C:sky.bmp", "sky.bmp"},
                   {"", "dappleorb.bmp", "dappleorb.bmp"},
                   {".png", "dappleorb.bmp", "dappleorb.bmp"},
                   {".", "dappleorb.bmp", "dappleorb.bmp"},
                   // The slash is an ordinary character here.
                   {"a.b/sky", "a.bmp", "a.bmp"},
                   {"/.png", "/.bmp", "/.bmp"},
               });
}

TEST(SaveTargetName, WithTheSlashAsTheOnlySeparator) {
    checkTable(kPosixSeparators,
               {
                   {"/home/a/sky", "/home/a/sky.bmp", "sky.bmp"},
                   {"/home/a/sky.PNG", "/home/a/sky.bmp", "sky.bmp"},
                   {"/home/a/sky.bmp", "/home/a/sky.bmp", "sky.bmp"},
                   {"/home/a/old.sky.png", "/home/a/old.sky.bmp", "old.sky.bmp"},
                   {"/home/a/my.pics/sky", "/home/a/my.pics/sky.bmp", "sky.bmp"},
                   {"/srv/pics/sky.", "/srv/pics/sky.bmp", "sky.bmp"},
                   {"/srv/pics/.png", "/srv/pics/.bmp", ".bmp"},
                   {"/srv/pics/..", "/srv/pics/..bmp", "..bmp"},
                   {"", "dappleorb.bmp", "dappleorb.bmp"},
                   {".png", "dappleorb.bmp", "dappleorb.bmp"},
                   {"sky", "sky.bmp", "sky.bmp"},
                   // Backslashes and colons are ordinary characters of a name.
                   {R"(C:\My.Pics\sky)", R"(C:\My.bmp)", R"(C:\My.bmp)"},
                   {R"(/home/a/b\c.d\e)", R"(/home/a/b\c.bmp)", R"(b\c.bmp)"},
                   {"/home/a/x:y.png", "/home/a/x:y.bmp", "x:y.bmp"},
                   {"/home/ein.Ordner/Bild", "/home/ein.Ordner/Bild.bmp", "Bild.bmp"},
                   {"/home/a/Картинка.png", "/home/a/Картинка.bmp", "Картинка.bmp"},
               });
}

TEST(SaveTargetName, PlatformSeparatorsMatchTheBuild) {
#ifdef _WIN32
    EXPECT_EQ(platformSeparators(), kWindowsSeparators);
#else
    EXPECT_EQ(platformSeparators(), kPosixSeparators);
#endif
}

} // namespace
} // namespace dappleorb
