// What the window tests share: a main that insists on a real X server, the main window shown
// and framed by the window manager, the controls found by name, and the fixture of the tests
// that show a main window afresh for every case.
#pragma once

#include "application.h"
#include "main_window.h"
#include "picture_area.h"
#include "save_dialog_steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

// The window tests drive real windows: without an X server they fail, loudly, rather than
// quietly testing nothing.
inline bool displayForWindowTests() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("FAIL: the window tests need an X server with a window manager, and DISPLAY "
                   "is not set. Run them through tools/test, which starts Xvfb and openbox.\n",
                   stderr);
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    return true;
}

#define DAPPLEORB_WINDOW_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char* argv[]) {                                                             \
        if (!displayForWindowTests()) {                                                            \
            return 1;                                                                              \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        setUpApplication();                                                                        \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The window with the frame and title bar that the window manager put round it, as the
// platform window knows it (QWidget's copy of the frame can lag behind).
inline QRect outerGeometry(const QWidget& window) {
    return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.geometry();
}
inline QSize outerSize(const QWidget& window) {
    return outerGeometry(window).size();
}

// Asks for an outer size, frame included, the way dragging the frame would.
inline void requestOuterSize(QWidget& window, QSize outer) {
    window.resize(outer.shrunkBy(window.windowHandle()->frameMargins()));
}

// The seed of every test window's Draw command, so that a test can paint its pictures again.
inline constexpr std::uint64_t kWindowTestDrawSeed = 20261231;

// The main window (a new one unless given), shown, framed and at its first size. Null (with a
// test failure) when the window manager does not frame it in time.
inline std::unique_ptr<MainWindow> showMainWindow(std::unique_ptr<MainWindow> form = nullptr) {
    if (!form) {
        form = std::make_unique<MainWindow>(kWindowTestDrawSeed);
    }
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        QTest::qFail("the main window was not exposed", __FILE__, __LINE__);
        return nullptr;
    }
    const bool framed = QTest::qWaitFor(
        [&] {
            return !form->windowHandle()->frameMargins().isNull() &&
                   outerSize(*form) == QSize(600, 400);
        },
        5000);
    if (!framed) {
        const QString message = QStringLiteral("no window manager framed the main window at 600 "
                                               "x 400: outer %1 x %2, client %3 x %4")
                                    .arg(outerSize(*form).width())
                                    .arg(outerSize(*form).height())
                                    .arg(form->width())
                                    .arg(form->height());
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        return nullptr;
    }
    return form;
}

// A control of the main window by its name; the test ends if there is none.
template <typename Control> Control& control(const QWidget& form, const char* name) {
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("the main window has no control %s of the expected kind", name);
    }
    return *found;
}

// Clicks one of the main window's buttons, as the mouse would.
inline void clickButton(const QWidget& form, const char* name) {
    QTest::mouseClick(&control<QPushButton>(form, name), Qt::LeftButton);
}

// The text the size readout shows for a picture area of the given size.
inline QString sizeReadout(QSize area) {
    return QString::number(area.width()) + QLatin1Char('x') + QString::number(area.height());
}

// Waits until none of the watched objects has had an event for quietMs: the window manager's and
// the window system's last reports about what the test did have come and been handled.
inline bool waitUntilQuiet(std::initializer_list<QObject*> watched, int quietMs = 300) {
    struct EventClock : QObject {
        QElapsedTimer sinceLast;
        bool eventFilter(QObject*, QEvent*) override {
            sinceLast.restart();
            return false;
        }
    } clock;
    clock.sinceLast.start();
    for (QObject* object : watched) {
        object->installEventFilter(&clock);
    }
    const bool quiet =
        QTest::qWaitFor([&] { return clock.sinceLast.elapsed() >= quietMs; }, 10 * quietMs + 5000);
    for (QObject* object : watched) {
        object->removeEventFilter(&clock);
    }
    return quiet;
}

// The picture the area shows, read back off the screen. Right after a Draw the area shows the
// picture at its own size, pixel for pixel: the picture the Draw painted.
inline dappleorb::Picture shownPicture(PictureArea& area) {
    const QImage shown = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    dappleorb::Picture picture(shown.width(), shown.height());
    for (int y = 0; y < shown.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            picture.setPixel(x, y,
                             static_cast<dappleorb::ColourValue>(qRed(line[x])) |
                                 static_cast<dappleorb::ColourValue>(qGreen(line[x])) << 8 |
                                 static_cast<dappleorb::ColourValue>(qBlue(line[x])) << 16);
        }
    }
    return picture;
}

// The fixture of the tests that drive one main window: shown and framed afresh for every case
// (the test fails at once when it is not), its picture area, and its Draw and Save buttons.
class MainWindowFixture : public QObject {
    Q_OBJECT

  protected:
    std::unique_ptr<MainWindow> form;

    PictureArea& area() const { return control<PictureArea>(*form, "pictureArea"); }
    void clickDraw() const { clickButton(*form, "drawButton"); }
    // Presses Save with the user's part played by steps.
    void clickSave(const std::vector<dappleorb::testing::ModalScript::Step>& steps) const {
        dappleorb::testing::clickWithSteps(control<QPushButton>(*form, "saveButton"), steps);
    }

  private slots:
    void init() {
        form = showMainWindow();
        QVERIFY(form);
    }
    void cleanup() { form.reset(); }
};
