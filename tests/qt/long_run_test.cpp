// A long session in one process: the window at its largest, Step 1 and 99 seeds, hundreds of
// Draws, each saved through the real dialog over one of three files (the replacement question
// answered Yes), with two resizes across the window's limits per Draw. Every file must hold the
// picture just drawn, every resize must end within the limits with the size readout right, and
// the resident memory must stay flat once the first cycles have warmed up the caches.
//
// DAPPLEORB_LONG_RUN_DRAWS sets the number of Draws for a local run (500 unless set).
#include "tests/qt/window_test_support.h"

#include "qt/picture_area.h"
#include "render/picture.h"
#include "tests/qt/save_dialog_steps.h"
#include "tests/support/sanitizers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <unistd.h>

// The resident memory check means nothing under AddressSanitizer, whose quarantine holds freed
// memory on purpose; there LeakSanitizer checks the cycle at exit instead.
namespace {

namespace testing = dappleorb::testing;

constexpr int kDefaultDraws = 500;
constexpr int kWarmUpCycles = 10;
// Every tenth file is also decoded by Qt's reader and compared with what the area shows.
constexpr int kFullCheckEvery = 10;
// The growth allowed after the warm-up, measured after each Save. The caches of the dialog, the
// fonts and the file system model still grow by some 0.5 MB over the first few hundred cycles
// before they level off, and the allocator may keep a freed picture (at the largest size about
// 700 x 570 x 4 bytes, 1.6 MB) around. A leak of one picture per cycle passes the bound within
// three cycles, and a leak of 8 KB per cycle within the 490 cycles of the full run.
constexpr long long kAllowedGrowth = 4 * 1024 * 1024;

long long residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

std::uint32_t le32(const QByteArray& bytes, int at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}
std::uint16_t le16(const QByteArray& bytes, int at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Empty when the file is the picture as a 32-bit bitmap; otherwise what is wrong. Read here
// byte by byte, independently of the writer.
QString bitmapMismatch(const QByteArray& file, const dappleorb::Picture& picture) {
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (file.size() != 54 + 4 * w * h) {
        return QStringLiteral("%1 bytes, not 54 + 4 x %2 x %3").arg(file.size()).arg(w).arg(h);
    }
    const struct {
        int offset;
        int size;
        std::uint32_t value;
        const char* field;
    } header[] = {
        {0, 2, 0x4D42, "signature"},
        {2, 4, static_cast<std::uint32_t>(file.size()), "file size"},
        {6, 4, 0, "reserved"},
        {10, 4, 54, "pixel offset"},
        {14, 4, 40, "info header size"},
        {18, 4, static_cast<std::uint32_t>(w), "width"},
        {22, 4, static_cast<std::uint32_t>(h), "height"},
        {26, 2, 1, "planes"},
        {28, 2, 32, "bits per pixel"},
        {30, 4, 0, "compression"},
        {34, 4, static_cast<std::uint32_t>(4 * w * h), "image size"},
        {38, 4, 0, "horizontal resolution"},
        {42, 4, 0, "vertical resolution"},
        {46, 4, 0, "colours used"},
        {50, 4, 0, "important colours"},
    };
    for (const auto& f : header) {
        const std::uint32_t value = f.size == 2 ? le16(file, f.offset) : le32(file, f.offset);
        if (value != f.value) {
            return QStringLiteral("header field %1 is %2, not %3")
                .arg(QLatin1String(f.field))
                .arg(value)
                .arg(f.value);
        }
    }
    // Bottom row first; blue, green, red and an unused byte per pixel.
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(file.constData()) + 54;
    for (int y = 0; y < h; ++y) {
        const dappleorb::ColourValue* row = picture.row(y);
        const std::uint8_t* stored = pixels + (h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const dappleorb::ColourValue c = row[x];
            if (stored[4 * x] != dappleorb::blueOf(c) ||
                stored[4 * x + 1] != dappleorb::greenOf(c) ||
                stored[4 * x + 2] != dappleorb::redOf(c)) {
                return QStringLiteral("pixel (%1, %2) differs from the picture").arg(x).arg(y);
            }
        }
    }
    return {};
}

struct Figures {
    std::vector<qint64> drawUs;
    std::vector<qint64> saveUs;
    std::vector<long long> resident;
};

qint64 median(std::vector<qint64> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

class LongRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> form;
    // The dialog lists every folder that a typed path passes through and watches it for
    // changes, which would make the memory figure depend on what other programs keep there. So
    // the files go into a working folder inside a folder of the test's own, and only their
    // names are typed, relative to the folder the dialog is in.
    QTemporaryDir ownFolder;
    QString workingFolder;
    QString formerWorkingFolder;
    // Sizes from a fixed seed, so that a failure can be repeated.
    QRandomGenerator sizes{20240611};

    PictureArea& area() { return control<PictureArea>(*form, "pictureArea"); }
    QString readout() { return control<QLabel>(*form, "sizeReadout").text(); }

    // Asks for an outer size and waits until the window is at the size the limits make of it,
    // with the picture area laid out for it and the readout naming it.
    QString resizeTo(QSize requested) {
        const QSize expected(std::clamp(requested.width(), 350, 800),
                             std::clamp(requested.height(), 350, 600));
        requestOuterSize(*form, requested);
        const auto settled = [&] {
            return outerSize(*form) == expected && area().size() == form->size() - QSize(96, 0) &&
                   readout() == sizeReadout(area().size());
        };
        if (!QTest::qWaitFor(settled, 5000)) {
            return QStringLiteral("asked for %1 x %2: outer %3 x %4, area %5 x %6, readout %7, "
                                  "wanted outer %8 x %9")
                .arg(requested.width())
                .arg(requested.height())
                .arg(outerSize(*form).width())
                .arg(outerSize(*form).height())
                .arg(area().width())
                .arg(area().height())
                .arg(readout())
                .arg(expected.width())
                .arg(expected.height());
        }
        return {};
    }

    QSize insideLimits() { return {sizes.bounded(350, 801), sizes.bounded(350, 601)}; }
    // Below the limits in one dimension at least, never above them in both.
    QSize outsideLimits() {
        switch (sizes.bounded(3)) {
        case 0:
            return {sizes.bounded(150, 350), sizes.bounded(150, 350)};
        case 1:
            return {sizes.bounded(801, 1200), sizes.bounded(150, 350)};
        default:
            return {sizes.bounded(150, 350), sizes.bounded(601, 1000)};
        }
    }
    QSize aboveLimits() { return {sizes.bounded(801, 1200), sizes.bounded(601, 1000)}; }

    // Saves through the dialog as a user would: the file's name typed in the dialog's folder, and
    // Yes when the file is there to be replaced. Also checks that the dialog offered the name
    // chosen last time.
    void save(const QString& target, const QString& lastChosen) {
        QString offered;
        std::vector<testing::ModalScript::Step> steps{[&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                const QStringList selected = dialog->selectedFiles();
                offered = selected.isEmpty() ? QString() : selected.first();
            }
            testing::typeName(QFileInfo(target).fileName())(modal);
        }};
        if (QFileInfo::exists(target)) {
            steps.push_back(
                testing::answerQuestion(QFileInfo(target).fileName(), testing::Answer::YesClicked));
        }
        testing::clickWithSteps(control<QPushButton>(*form, "saveButton"), steps);
        if (!lastChosen.isEmpty()) {
            QCOMPARE(offered, lastChosen);
        }
        QVERIFY2(!QApplication::activeModalWidget(), "a modal window stayed open after the Save");
    }

  public:
    LongRunTest() {
        // The full run takes longer than QtTest's five minutes per test function under the
        // sanitizers; ctest's own timeout still bounds it.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
            qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY(ownFolder.isValid());
        QVERIFY(QDir(ownFolder.path()).mkdir(QStringLiteral("pictures")));
        workingFolder = ownFolder.filePath(QStringLiteral("pictures"));
        // The window's dialog starts in the working folder.
        formerWorkingFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder));
        form = showMainWindow();
        QVERIFY(form);
        control<QScrollBar>(*form, "stepBar").setValue(1);
        control<QScrollBar>(*form, "seedCountBar").setValue(99);
    }
    void cleanupTestCase() {
        form.reset();
        QDir::setCurrent(formerWorkingFolder);
    }

    void drawsSavesAndResizesWithoutLosingAnything() {
        int draws = kDefaultDraws;
        if (qEnvironmentVariableIsSet("DAPPLEORB_LONG_RUN_DRAWS")) {
            bool ok = false;
            draws = qEnvironmentVariableIntValue("DAPPLEORB_LONG_RUN_DRAWS", &ok);
            QVERIFY2(ok && draws > 0, "DAPPLEORB_LONG_RUN_DRAWS must be a positive number");
        }
        const QDir pictures(workingFolder);
        const QString names[] = {pictures.filePath(QStringLiteral("first.bmp")),
                                 pictures.filePath(QStringLiteral("second.bmp")),
                                 pictures.filePath(QStringLiteral("third.bmp"))};

        Figures figures;
        QString lastChosen;
        QSize largestArea;
        int resizes = 0;
        int replaced = 0;
        int fullChecks = 0;
        QElapsedTimer run;
        run.start();
        for (int cycle = 0; cycle < draws; ++cycle) {
            const QString where = QStringLiteral("cycle %1 of %2: ").arg(cycle + 1).arg(draws);

            // Into the limits and out of them, then beyond both greatest sizes, where it draws.
            for (const QSize requested :
                 {cycle % 2 == 0 ? insideLimits() : outsideLimits(), aboveLimits()}) {
                const QString problem = resizeTo(requested);
                QVERIFY2(problem.isEmpty(), qPrintable(where + problem));
                ++resizes;
            }
            if (largestArea.isEmpty()) {
                largestArea = area().size();
            }
            QVERIFY2(area().size() == largestArea,
                     qPrintable(where + QStringLiteral("the area is not at its largest")));

            QElapsedTimer timer;
            timer.start();
            clickButton(*form, "drawButton");
            figures.drawUs.push_back(timer.nsecsElapsed() / 1000);

            const QString target = names[cycle % 3];
            replaced += QFileInfo::exists(target) ? 1 : 0;
            timer.restart();
            save(target, lastChosen);
            figures.saveUs.push_back(timer.nsecsElapsed() / 1000);
            if (QTest::currentTestFailed()) {
                std::fprintf(stderr, "long run: %sthe Save to %s went wrong\n", qPrintable(where),
                             qPrintable(target));
                return;
            }
            lastChosen = target;
            // Before the checks below, whose buffers would only blur the program's figure.
            figures.resident.push_back(residentBytes());

            QFile file(target);
            QVERIFY2(file.open(QIODevice::ReadOnly),
                     qPrintable(where + target + QStringLiteral(" cannot be read")));
            const QByteArray bytes = file.readAll();
            file.close();
            // The file holds the picture on screen, at the area's size and 32 bits a pixel.
            const dappleorb::Picture picture = shownPicture(area());
            const QString mismatch = bitmapMismatch(bytes, picture);
            QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch));
            if (cycle % kFullCheckEvery == 0) {
                // Through an independent reader, against what the area shows.
                const QImage read =
                    QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
                const QImage shown = area().grab().toImage().convertToFormat(QImage::Format_RGB32);
                QVERIFY2(!read.isNull() && read == shown,
                         qPrintable(
                             where +
                             QStringLiteral("the file read back differs from the area on screen")));
                ++fullChecks;
            }
        }
        const qint64 seconds = run.elapsed() / 1000;

        QCOMPARE(resizes, 2 * draws);
        QCOMPARE(replaced, std::max(0, draws - 3));
        QCOMPARE(pictures.entryList(QDir::Files).size(), std::min(3, draws));

        const auto [fastest, slowest] =
            std::minmax_element(figures.drawUs.begin(), figures.drawUs.end());
        std::printf("long run: %d Draws at %d x %d, Step 1, 99 seeds; %d resizes; %d saves (%d "
                    "replacing a file, %d read back in full); %lld s\n",
                    draws, largestArea.width(), largestArea.height(), resizes, draws, replaced,
                    fullChecks, static_cast<long long>(seconds));
        std::printf("long run: Draw %.1f ms median, %.1f fastest, %.1f slowest; Save %.1f ms "
                    "median\n",
                    median(figures.drawUs) / 1000.0, *fastest / 1000.0, *slowest / 1000.0,
                    median(figures.saveUs) / 1000.0);
        QVERIFY(std::all_of(figures.resident.begin(), figures.resident.end(),
                            [](long long r) { return r > 0; }));
        if (draws <= kWarmUpCycles) {
            std::printf(
                "long run: resident %.1f MB at the end; too few cycles to compare with a warm-up\n",
                figures.resident.back() / 1048576.0);
            return;
        }
        const long long afterWarmUp = figures.resident[kWarmUpCycles - 1];
        const long long most =
            *std::max_element(figures.resident.begin() + kWarmUpCycles, figures.resident.end());
        const long long last = figures.resident.back();
        std::printf("long run: resident after %d cycles %.2f MB, most after that %.2f MB "
                    "(+%.2f), at the end %.2f MB (+%.2f)\n",
                    kWarmUpCycles, afterWarmUp / 1048576.0, most / 1048576.0,
                    (most - afterWarmUp) / 1048576.0, last / 1048576.0,
                    (last - afterWarmUp) / 1048576.0);
        std::fflush(stdout);
#ifdef DAPPLEORB_UNDER_SANITIZERS
        std::printf("long run: the address sanitizer's quarantine holds freed memory; the resident "
                    "figures are not "
                    "checked here, LeakSanitizer checks at exit\n");
#else
        QVERIFY2(most - afterWarmUp < kAllowedGrowth,
                 qPrintable(QStringLiteral("resident memory grew by %1 bytes after the warm-up")
                                .arg(most - afterWarmUp)));
#endif
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(LongRunTest)
#include "long_run_test.moc"
