// Benchmark of starting: from launching the program to its main window mapped and painted on the X server,
// beside a bare Qt Widgets window, one with a line of text and one with the program's own controls and none
// of its logic, and the memory each holds once started.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment; Starter::run copies it into each started program's environment.
extern char **environ;

namespace {

// The program under test binds the presence port; a network of its own keeps it from meeting anything.
QString enterPrivateNetwork()
{
    // Creating a network namespace directly needs CAP_SYS_ADMIN. Without it, creating a user
    // namespace alongside grants that capability inside it.
    if (::unshare(CLONE_NEWNET) == 0)
        return {};
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // The fallback creates both namespaces at once, and the message reports errno from this call.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return QStringLiteral("no private network namespace (needs root or user namespaces): %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    // Returns true only when the whole text reached the kernel's control file.
    const auto write = [](const char *path, const QByteArray &text) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // The kernel requires setgroups to be denied before an unprivileged process writes its
    // gid_map. Each map makes the caller's real uid or gid appear as 0 inside the namespace, one
    // id wide.
    if (!write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return QStringLiteral("cannot map the user into its own namespace");
    return {};
}

// Watches the X server for a window being mapped and then drawn into, through the DAMAGE extension on the
// root window, so that painting is seen from outside the program, the same way for every program.
class PaintWatcher
{
public:
    PaintWatcher()
    {
        // A null display name means $DISPLAY is used. xcb_connect always returns a connection
        // object, so failure is read from its error state rather than from null.
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            Bench::cannotRun(
                QStringLiteral("no X server at DISPLAY=%1").arg(qEnvironmentVariable("DISPLAY")));
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            Bench::cannotRun(QStringLiteral("the X server has no DAMAGE extension"));
        // DAMAGE events are numbered from a base the server assigns, so the notify code is that
        // base plus XCB_DAMAGE_NOTIFY; waitForPaintedWindow compares against this value.
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        // The protocol requires the client to state its DAMAGE version before creating a damage
        // object; the reply is only freed.
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                                 nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Substructure notification on the root reports a MapNotify for every top-level window
        // that any client maps.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // Raw-rectangle reporting on the root sends an event for every drawing anywhere on screen.
        // The damage id is not kept, since the server frees the object when the connection closes.
        xcb_damage_create(m_connection, xcb_generate_id(m_connection), m_root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        // Discards the events caused by this setup.
        drain();
    }
    ~PaintWatcher() { xcb_disconnect(m_connection); }

    // Forgets every event so far.
    void drain()
    {
        // This round trip ensures every event the server sent before now has arrived, so the loop
        // after it empties them all.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits for a normal window to be mapped and then painted; its id, or 0 when `alive` turns false or
    // the time runs out.
    xcb_window_t waitForPaintedWindow(const std::function<bool()> &alive, double seconds)
    {
        const double deadline = Bench::now() + seconds;
        xcb_window_t mapped = 0;
        // Waiting on the connection's socket for at most 20 ms avoids spinning while still
        // checking alive() and the deadline often.
        pollfd x{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Bench::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // Masks off the bit that marks events another client sent through SendEvent.
                const int type = event->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    // Override-redirect windows, such as menus or tooltips, are skipped, and only
                    // the first normal window mapped is kept.
                    if (!map->override_redirect && !mapped)
                        mapped = map->window;
                } else if (type == m_damageEvent && mapped) {
                    // The first damage event after that mapping counts as its painting; damage
                    // before any normal window was mapped is ignored.
                    std::free(event);
                    return mapped;
                }
                std::free(event);
            }
            // Checked after each batch of events, so a program that exits early ends the wait at
            // once instead of at the deadline.
            if (!alive())
                return 0;
            ::poll(&x, 1, 20);
        }
        return 0;
    }

    QByteArray title(xcb_window_t window)
    {
        // Reads WM_NAME of any type, up to 256 units of 32 bits; a failed request gives a null
        // reply and empty text.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr);
        if (!reply)
            return {};
        const QByteArray text(static_cast<const char *>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    int m_damageEvent;
};

// Holds one start's result: milliseconds from just before the spawn to the first painting of its
// window, and PSS in megabytes as Bench::pssMegabytes gives it.
struct Start
{
    double milliseconds;
    double pss;
};

class Starter
{
public:
    // The watcher is borrowed and must outlive the starter; work is the folder that receives every
    // run's runtime folder and log.
    Starter(PaintWatcher *watcher, const QString &work) : m_watcher(watcher), m_work(work) {}

    // Starts the program with its data in `dataHome`, waits for its window to be painted, lets it settle,
    // reads its memory and ends it.
    Start run(const QString &program, const QString &dataHome, const QByteArray &expectedTitle,
              const QList<QByteArray> &arguments = {})
    {
        // Each run gets a fresh runtime folder and log, numbered by m_count, and the folder is
        // readable only by its owner, as XDG runtime folders must be.
        const QString runtime = m_work + QStringLiteral("/runtime-%1").arg(++m_count);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString log = m_work + QStringLiteral("/output-%1.log").arg(m_count);

        // The two XDG variables come first and any inherited copies are dropped, so the started
        // program sees only this run's data and runtime folders.
        std::vector<QByteArray> environment{"XDG_DATA_HOME=" + QFile::encodeName(dataHome),
                                            "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime)};
        for (char **entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0 &&
                std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0)
                environment.emplace_back(*entry);
        }
        // envp and argv point into environment, path and words, which must stay alive until
        // posix_spawn returns. words is a copy because data() needs non-const arrays.
        std::vector<char *> envp;
        for (QByteArray &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        QByteArray path = QFile::encodeName(program);
        QList<QByteArray> words = arguments;
        std::vector<char *> argv{path.data()};
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray logPath = QFile::encodeName(log);
        // Standard output goes to the log, truncated each run, and standard error is duplicated
        // onto it, so a failure message can show both.
        posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);

        // Forgetting earlier events keeps a window or drawing from a previous start, or one still
        // closing, from being taken for this one.
        m_watcher->drain();
        pid_t pid = 0;
        // Timing starts before the spawn, so it covers process creation, loading and everything up
        // to the first painting.
        const double start = Bench::now();
        if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), envp.data()) != 0)
            Bench::fail(QStringLiteral("cannot start %1").arg(program));
        int status = 0;
        bool ended = false;
        // The alive check reaps the child with WNOHANG. Its result, kept in ended, stops the wait
        // and later skips the termination steps.
        const xcb_window_t window = m_watcher->waitForPaintedWindow(
            [&] { return !(ended = ::waitpid(pid, &status, WNOHANG) == pid); }, 60);
        const double painted = Bench::now();
        posix_spawn_file_actions_destroy(&actions);

        // Checks run in order: an early exit, then no painted window within 60 s, then a title
        // other than the expected one, so some other program's window is not timed.
        QString problem;
        if (ended)
            problem = QStringLiteral("%1 ended before its window was painted").arg(program);
        else if (!window)
            problem = QStringLiteral("%1 showed no painted window within a minute").arg(program);
        else if (m_watcher->title(window) != expectedTitle)
            problem = QStringLiteral("%1 showed \"%2\" instead of \"%3\"")
                          .arg(program, QString::fromUtf8(m_watcher->title(window)),
                               QString::fromUtf8(expectedTitle));
        double pss = -1;
        if (problem.isEmpty()) {
            // What the program still does right after its first frame belongs to its start.
            ::usleep(300 * 1000);
            pss = Bench::pssMegabytes(pid);
        }
        // SIGTERM first, then up to 100 polls 50 ms apart, about five seconds. kill with signal 0
        // then tests whether the pid still exists unreaped, and only then does SIGKILL follow with
        // a blocking wait.
        if (!ended) {
            ::kill(pid, SIGTERM);
            for (int tries = 0; tries < 100 && ::waitpid(pid, &status, WNOHANG) != pid; ++tries)
                ::usleep(50 * 1000);
            if (::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        // The program has ended by the time its log is read, so the output shown is complete.
        if (!problem.isEmpty()) {
            QFile output(log);
            output.open(QIODevice::ReadOnly);
            Bench::fail(problem + QStringLiteral("; its output:\n") +
                        QString::fromLocal8Bit(output.readAll()));
        }
        if (pss < 0)
            Bench::fail(QStringLiteral("cannot read the memory of %1").arg(program));
        // Converts seconds to milliseconds: a painting 0.182 s after the start gives 182.
        return {(painted - start) * 1000, pss};
    }

private:
    PaintWatcher *m_watcher;
    QString m_work;
    int m_count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Runs before options are parsed or Qt is set up, while the process is still single-threaded,
    // as the kernel requires for a new user namespace; any problem is reported only after parsing.
    const QString networkProblem = enterPrivateNetwork();
    const Bench::Options options = Bench::parseOptions(argc, argv);
    if (!networkProblem.isEmpty())
        Bench::cannotRun(networkProblem);
    if (options.rest.size() != 4)
        Bench::fail(QStringLiteral("usage: bench_startup [--quick] [--runs N] <tavrin> <bare window program> "
                                   "<window with text program> <controls-only form program>"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        Bench::cannotRun(QStringLiteral("needs an X server (run it through tests/support/with-desktop)"));
    QCoreApplication app(argc, argv);
    const QString program = options.rest.at(0), bare = options.rest.at(1), text = options.rest.at(2),
                  controls = options.rest.at(3);
    // The form listens where the program does, so that both bind the same port.
    const QList<QByteArray> controlsArguments{QByteArrayLiteral("--port"), QByteArrayLiteral("3216")};

    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));
    // The watcher listens from here on, so every start below is seen through the same connection.
    PaintWatcher watcher;
    Starter starter(&watcher, work.path());

    // Zero rows still writes a contact file, giving an empty table; --quick uses 1,000 rows
    // instead of 100,000.
    const QList<int> sizes = options.quick ? QList<int>{0, 20, 1000} : QList<int>{0, 20, 100000};
    const QString emptyHome = work.path() + QStringLiteral("/bare-data");
    // One start of each before measuring, so that every measured start finds the files in the cache.
    starter.run(bare, emptyHome, "Bare window");
    starter.run(text, emptyHome, "Window with text");
    starter.run(controls, emptyHome, "Controls form", controlsArguments);
    for (int rows : sizes) {
        const QString home = work.path() + QStringLiteral("/data-%1").arg(rows);
        // Each size has its own data home with the contact file at tavrin/tavrin.db beneath it.
        // The file is written once and reused by every measured start of that size, after this
        // warm-up start.
        Bench::writeContactFile(home + QStringLiteral("/tavrin/tavrin.db"), rows);
        starter.run(program, home, "I AM TAVRIN");
    }

    for (int rows : sizes) {
        const QString home = work.path() + QStringLiteral("/data-%1").arg(rows);
        // %L1 groups digits by locale, so 100000 shows as "100,000" in an English locale.
        const QString name = rows ? QStringLiteral("%L1 rows").arg(rows) : QStringLiteral("empty table");
        Bench::Figure time{QStringLiteral("Start to a painted main window"), name, QStringLiteral("ms"),
                           QStringLiteral("bare Qt Widgets window"),         {},   {}};
        Bench::Figure timeText{QStringLiteral("Start to a painted main window"), name, QStringLiteral("ms"),
                               QStringLiteral("window with a line of text"),     {},   {}};
        Bench::Figure timeControls{QStringLiteral("Start to a painted main window"),
                                   name,
                                   QStringLiteral("ms"),
                                   QStringLiteral("form with the program's controls, no logic"),
                                   {},
                                   {}};
        Bench::Figure memory{QStringLiteral("Memory (PSS) after start"), name, QStringLiteral("MB"),
                             QStringLiteral("bare Qt Widgets window"),   {},   {}};
        // The starts of a run take turns being first and last, so that drift falls on all alike.
        for (int run = 0; run < options.runs; ++run) {
            Start own{}, plain{}, withText{}, form{};
            const auto startOwn = [&] { own = starter.run(program, home, "I AM TAVRIN"); };
            const auto startPlain = [&] { plain = starter.run(bare, emptyHome, "Bare window"); };
            const auto startText = [&] { withText = starter.run(text, emptyHome, "Window with text"); };
            const auto startForm = [&] {
                form = starter.run(controls, emptyHome, "Controls form", controlsArguments);
            };
            // Even runs go own, form, bare, text and odd runs go in reverse, so the program is
            // first in one run and last in the next.
            if (run % 2 == 0) {
                startOwn();
                startForm();
                startPlain();
                startText();
            } else {
                startText();
                startPlain();
                startForm();
                startOwn();
            }
            // One start of the program supplies the measured side of all three time figures in a
            // run, each beside a different reference; memory is set only beside the bare window.
            time.measured << own.milliseconds;
            time.reference << plain.milliseconds;
            timeText.measured << own.milliseconds;
            timeText.reference << withText.milliseconds;
            timeControls.measured << own.milliseconds;
            timeControls.reference << form.milliseconds;
            memory.measured << own.pss;
            memory.reference << plain.pss;
        }
        Bench::report(time);
        Bench::report(timeText);
        Bench::report(timeControls);
        Bench::report(memory);
    }
    return 0;
}
