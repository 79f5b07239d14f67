// The window program's first appearance as the X server records it, on X servers of the test's
// own: with openbox, which tells the frame before the window is shown, the window appears once,
// at 600 x 400 with its frame and centred, and never changes after; without a window manager,
// with one that says it answers and never does, and with openbox not offering the answer, the
// window still ends at 600 x 400 and centred.
#include "qt/x11_properties.h"
#include "tests/qt/window_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr QSize kScreen(1280, 1024);
constexpr QSize kOuterSize(600, 400);

// A window's place on its parent and its size, its X border included.
QRect rectOf(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
             std::uint16_t border) {
    return QRect(x, y, width + 2 * border, height + 2 * border);
}

// What happened to the root window's children, in order.
struct RootEvent {
    enum Kind { Placed, Mapped, Reparented } kind;
    xcb_window_t window;
    QRect geometry;         // Placed
    xcb_window_t newParent; // Reparented
};

// An X server of the test's own, with a connection that watches its root window's children.
class OwnDisplay {
  public:
    OwnDisplay() {
        server_.start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-screen", "0",
                       QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                       "-nolisten", "tcp"});
        QElapsedTimer waited;
        waited.start();
        while (!server_.canReadLine() && waited.elapsed() < 10000 &&
               server_.state() != QProcess::NotRunning) {
            server_.waitForReadyRead(100);
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty()) {
            return;
        }
        name_ = QStringLiteral(":") + QString::fromLatin1(number);
        connection_ = xcb_connect(qPrintable(name_), nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~OwnDisplay() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
        // Asked to end, the server removes its lock file and socket.
        for (QProcess* process : {&manager_, &server_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool ready() const { return connection_ && !xcb_connection_has_error(connection_); }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name_);
        return environment;
    }

    // Starts openbox; true once it manages the screen.
    bool startOpenbox() {
        manager_.setProcessEnvironment(environment());
        manager_.start(QStringLiteral("openbox"), {"--sm-disable"});
        // openbox names its check window before it lists what it supports: wait for both, so
        // that the list is not written again after a test has changed it.
        return QTest::qWaitFor(
            [&] {
                return !windowsOf(root_, "_NET_SUPPORTING_WM_CHECK").empty() &&
                       supportsFrameRequest();
            },
            10000);
    }

    bool supportsFrameRequest() {
        const std::vector<std::uint32_t> atoms =
            values(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
        return std::find(atoms.begin(), atoms.end(), atom("_NET_REQUEST_FRAME_EXTENTS")) !=
               atoms.end();
    }

    // Takes the frame request off the features that the window manager lists as supported;
    // true once the list no longer has it.
    bool withdrawFrameRequest() {
        const xcb_atom_t supported = atom("_NET_SUPPORTED");
        std::vector<std::uint32_t> atoms = values(root_, supported, XCB_ATOM_ATOM);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), atom("_NET_REQUEST_FRAME_EXTENTS")),
                    atoms.end());
        setValues(root_, supported, XCB_ATOM_ATOM, atoms);
        return !supportsFrameRequest();
    }

    // Claims to be a window manager that answers frame requests, and never answers: a check
    // window that names itself, and the request among the supported features.
    void pretendManagerThatNeverAnswers() {
        const xcb_window_t check = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, root_, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        setValues(check, checkAtom, XCB_ATOM_WINDOW, {check});
        setValues(root_, checkAtom, XCB_ATOM_WINDOW, {check});
        setValues(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                  {atom("_NET_SUPPORTING_WM_CHECK"), atom("_NET_REQUEST_FRAME_EXTENTS"),
                   atom("_NET_FRAME_EXTENTS")});
        xcb_flush(connection_);
    }

    // The events about the root's children so far.
    std::vector<RootEvent> takeEvents() {
        std::vector<RootEvent> events;
        xcb_flush(connection_);
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            const dappleorb::x11::ReplyPointer<xcb_generic_event_t> event(raw, &std::free);
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(raw);
                events.push_back({RootEvent::Placed, created->window,
                                  rectOf(created->x, created->y, created->width, created->height,
                                         created->border_width),
                                  XCB_NONE});
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
                events.push_back({RootEvent::Placed, configured->window,
                                  rectOf(configured->x, configured->y, configured->width,
                                         configured->height, configured->border_width),
                                  XCB_NONE});
                break;
            }
            case XCB_MAP_NOTIFY:
                events.push_back({RootEvent::Mapped,
                                  reinterpret_cast<xcb_map_notify_event_t*>(raw)->window,
                                  {},
                                  XCB_NONE});
                break;
            case XCB_REPARENT_NOTIFY: {
                const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(raw);
                events.push_back(
                    {RootEvent::Reparented, reparented->window, {}, reparented->parent});
                break;
            }
            default:
                break;
            }
        }
        return events;
    }

    // The process that made a window, as it says on the window; 0 when it does not say.
    qint64 processOf(xcb_window_t window) {
        const std::vector<std::uint32_t> pid =
            values(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        return pid.size() == 1 ? pid.front() : 0;
    }

  private:
    xcb_atom_t atom(std::string_view name) { return dappleorb::x11::atomOf(connection_, name); }
    std::vector<std::uint32_t> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        return dappleorb::x11::propertyOf(connection_, window, property, type);
    }
    std::vector<std::uint32_t> windowsOf(xcb_window_t window, std::string_view property) {
        return values(window, atom(property), XCB_ATOM_WINDOW);
    }
    void setValues(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   const std::vector<std::uint32_t>& data) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                            static_cast<std::uint32_t>(data.size()), data.data());
        xcb_flush(connection_);
    }

    QProcess server_;
    QProcess manager_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// How the program's window came onto the screen: the outer window (the window manager's frame
// round it, or the window itself without one) when it was first mapped, and every later place
// and size of it.
struct Appearance {
    std::optional<QRect> firstMapped;
    std::vector<QRect> later;
    QRect last() const { return later.empty() ? firstMapped.value_or(QRect()) : later.back(); }
};

Appearance appearanceOf(OwnDisplay& display, const std::vector<RootEvent>& events, qint64 pid) {
    std::map<xcb_window_t, xcb_window_t> frameOf;
    for (const RootEvent& event : events) {
        if (event.kind == RootEvent::Reparented && display.processOf(event.window) == pid) {
            frameOf[event.newParent] = event.window;
        }
    }
    const auto isOurs = [&](xcb_window_t window) {
        return frameOf.count(window) != 0 || display.processOf(window) == pid;
    };
    Appearance appearance;
    std::map<xcb_window_t, QRect> geometry;
    xcb_window_t outer = XCB_NONE;
    for (const RootEvent& event : events) {
        if (event.kind == RootEvent::Placed) {
            geometry[event.window] = event.geometry;
            if (event.window == outer) {
                appearance.later.push_back(event.geometry);
            }
        } else if (event.kind == RootEvent::Mapped && outer == XCB_NONE && isOurs(event.window)) {
            outer = event.window;
            appearance.firstMapped = geometry[outer];
        }
    }
    return appearance;
}

bool centred(QRect outer) {
    const QPoint offset = QRect(QPoint(0, 0), kScreen).center() - outer.center();
    return offset.manhattanLength() <= 1;
}

QString describe(QRect rect) {
    return QStringLiteral("%1 x %2 at %3,%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y());
}

enum class Manager { Openbox, OpenboxWithoutFrameRequest, None, NeverAnswers };

} // namespace

Q_DECLARE_METATYPE(Manager)

class FirstFrameTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "openbox"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing; tools/deps.sh installs it")
                                    .arg(QString::fromLatin1(tool))));
        }
    }

    void firstAppearance_data() {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<bool>("appearsOnce");
        QTest::newRow("openbox") << Manager::Openbox << true;
        QTest::newRow("openbox without the frame request")
            << Manager::OpenboxWithoutFrameRequest << false;
        QTest::newRow("no window manager") << Manager::None << true;
        QTest::newRow("a window manager that never answers") << Manager::NeverAnswers << true;
    }
    void firstAppearance() {
        QFETCH(Manager, manager);
        QFETCH(bool, appearsOnce);
        OwnDisplay display;
        QVERIFY2(display.ready(), "no X server of the test's own");
        switch (manager) {
        case Manager::Openbox:
            QVERIFY2(display.startOpenbox(), "openbox did not start");
            break;
        case Manager::OpenboxWithoutFrameRequest:
            QVERIFY2(display.startOpenbox(), "openbox did not start");
            QVERIFY2(display.withdrawFrameRequest(), "the frame request is still listed");
            break;
        case Manager::None:
            break;
        case Manager::NeverAnswers:
            display.pretendManagerThatNeverAnswers();
            break;
        }
        display.takeEvents();

        // The program is killed at the end: whatever it may leave in its temporary folder goes
        // with a folder of the test's own.
        QTemporaryDir programTemporary;
        QVERIFY(programTemporary.isValid());
        QProcessEnvironment environment = display.environment();
        environment.insert(QStringLiteral("TMPDIR"), programTemporary.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(DAPPLEORB_PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });

        // Until the window has been mapped and nothing has moved for a second.
        std::vector<RootEvent> events;
        Appearance appearance;
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer quiet;
        quiet.start();
        while (waited.elapsed() < 20000 && (!appearance.firstMapped || quiet.elapsed() < 1000)) {
            QTest::qWait(20);
            std::vector<RootEvent> more = display.takeEvents();
            if (!more.empty()) {
                quiet.restart();
                events.insert(events.end(), more.begin(), more.end());
                appearance = appearanceOf(display, events, program.processId());
            }
        }
        QVERIFY2(appearance.firstMapped, "the program's window was never mapped");
        QVERIFY2(program.state() == QProcess::Running, "the program ended");

        const QRect last = appearance.last();
        QVERIFY2(last.size() == kOuterSize && centred(last),
                 qPrintable(QStringLiteral("the window ended at ") + describe(last)));
        if (appearsOnce) {
            const QRect first = *appearance.firstMapped;
            QVERIFY2(first.size() == kOuterSize && centred(first),
                     qPrintable(QStringLiteral("the window appeared at ") + describe(first)));
            for (const QRect& later : appearance.later) {
                QVERIFY2(later == first, qPrintable(QStringLiteral("the window moved from %1 to %2")
                                                        .arg(describe(first), describe(later))));
            }
        }
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(FirstFrameTest)
#include "first_frame_test.moc"
