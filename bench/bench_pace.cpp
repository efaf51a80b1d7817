// Benchmark at a desktop's pace: the real program in a process of its own, told of people coming and going
// one datagram at a time from this process at 1, 20 and 1,000 a second; CPU over all its threads, its
// wake-ups and the X server's CPU per datagram, shown and in the tray, with notifications on and off, beside
// a QLabel listing the names and a form of the program's own controls, run in turn; instructions per datagram
// at 20 a second, shown, beside the QLabel's, where callgrind is installed. Then a minute of idle: CPU and
// wake-ups of each with nothing attached, then another minute for their system calls, counted by strace.
// Usage: bench_pace [--quick] [--runs N] [--rates R,R...] [--idle SECONDS]
//                   <tavrin> <label yardstick> <controls form yardstick> <dbusdesk>
// (--rates: only these of 1, 20 and 1000 a second; --idle: the idle spell, 0 to leave it out)
#include "benchsupport.h"
#include "dbusdesktop.h"
#include "yardstick_udp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int Listed = 20;

// CPU time and voluntary context switches of every thread a process has had since begin(), threads that
// came and went included as far as they were seen; sample() now and then catches short-lived ones.
class ThreadCounters
{
public:
    explicit ThreadCounters(pid_t pid) : m_pid(pid) {}

    void begin()
    {
        m_first.clear();
        m_last.clear();
        read(&m_first);
        m_last = m_first;
    }
    void sample() { read(&m_last); }
    // Nanoseconds of CPU and wake-ups since begin().
    std::pair<double, double> since()
    {
        sample();
        double cpu = 0, wakeUps = 0;
        for (const auto &[tid, last] : m_last) {
            const auto first = m_first.find(tid);
            const Counts start = first == m_first.end() ? Counts{} : first->second;
            cpu += double(last.cpu - start.cpu);
            wakeUps += double(last.wakeUps - start.wakeUps);
        }
        return {cpu, wakeUps};
    }

private:
    struct Counts
    {
        quint64 cpu = 0, wakeUps = 0;
    };
    void read(std::map<int, Counts> *into) const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
        for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            Counts counts;
            QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
            if (!schedstat.open(QIODevice::ReadOnly))
                continue;
            counts.cpu = schedstat.readAll().split(' ').value(0).toULongLong();
            QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:"))
                    counts.wakeUps = line.mid(24).trimmed().toULongLong();
            }
            (*into)[tid.toInt()] = counts;
        }
    }

    pid_t m_pid;
    std::map<int, Counts> m_first, m_last;
};

// Nanoseconds of CPU the live threads of a process have used so far.
double processCpu(pid_t pid)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return total;
}

// A UDP port nobody holds now.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        Bench::fail(QStringLiteral("no free UDP port: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    return ntohs(address.sin_port);
}

bool portTaken(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0;
    ::close(fd);
    return taken;
}

void sleepUntil(double when)
{
    const double left = when - Bench::now();
    if (left <= 0)
        return;
    timespec span{time_t(left), long((left - double(time_t(left))) * 1e9)};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

// One program listening on a port of its own, started with folders of its own.
class Subject
{
public:
    Subject(const QString &name, const QString &work, const QString &program, QStringList arguments,
            bool notifications)
        : m_name(name), m_port(freePort())
    {
        const QString home =
            work + QLatin1Char('/') +
            QString(name).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
        for (const char *folder : {"/data/tavrin", "/config/tavrin", "/cache", "/runtime"})
            QDir().mkpath(home + QLatin1String(folder));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home + QStringLiteral("/config/tavrin/tavrin.conf"));
        if (!settings.open(QIODevice::WriteOnly))
            Bench::fail(QStringLiteral("cannot write %1").arg(settings.fileName()));
        settings.write(notifications ? "[General]\nnotifications=true\n"
                                     : "[General]\nnotifications=false\n");
        settings.close();
        const QString database = home + QStringLiteral("/contacts.db");
        Bench::writeContactFile(database, Listed);
        arguments.replaceInStrings(QStringLiteral("@DATABASE@"), database);
        arguments << QStringLiteral("--port") << QString::number(m_port);
        m_log = home + QStringLiteral("/output.log");

        std::vector<QByteArray> environment;
        for (const char *variable : {"XDG_DATA_HOME=/data", "XDG_CONFIG_HOME=/config",
                                     "XDG_CACHE_HOME=/cache", "XDG_RUNTIME_DIR=/runtime"}) {
            const QByteArray text(variable);
            const int equals = text.indexOf('=');
            environment.push_back(text.left(equals + 1) + QFile::encodeName(home) + text.mid(equals + 1));
        }
        for (char **entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "XDG_", 4) != 0)
                environment.emplace_back(*entry);
        }
        std::vector<char *> envp;
        for (QByteArray &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
        for (const QString &argument : std::as_const(arguments))
            argumentBytes.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &argument : argumentBytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray logPath = QFile::encodeName(m_log);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            Bench::fail(QStringLiteral("cannot start %1").arg(program));
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Subject() { stop(); }

    // Waits for the port to be taken and then for the program to fall quiet.
    void waitUntilReady()
    {
        // Long enough for a start under callgrind on a busy machine.
        const double deadline = Bench::now() + 120;
        while (!portTaken(m_port)) {
            checkAlive();
            if (Bench::now() > deadline)
                failWithLog(QStringLiteral("did not listen within 120 s"));
            ::usleep(20 * 1000);
        }
        settle();
    }

    // Waits until the program has used no CPU for a while (a quarter of a second), at most ten seconds.
    void settle()
    {
        double last = processCpu(m_pid), quietSince = Bench::now();
        const double deadline = quietSince + 10;
        while (Bench::now() - quietSince < 0.25 && Bench::now() < deadline) {
            ::usleep(25 * 1000);
            const double cpu = processCpu(m_pid);
            if (cpu != last) {
                last = cpu;
                quietSince = Bench::now();
            }
        }
        checkAlive();
    }

    void checkAlive()
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            failWithLog(QStringLiteral("ended unexpectedly"));
        }
    }

    [[noreturn]] void failWithLog(const QString &what)
    {
        QFile log(m_log);
        log.open(QIODevice::ReadOnly);
        Bench::fail(QStringLiteral("%1 %2; its output:\n%3")
                        .arg(m_name, what, QString::fromLocal8Bit(log.readAll())));
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Callgrind writes its figures while ending, which takes a while.
        for (int tries = 0; tries < 600 && ::waitpid(m_pid, &status, WNOHANG) != m_pid; ++tries)
            ::usleep(50 * 1000);
        if (::kill(m_pid, 0) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = 0;
    }

    const QString &name() const { return m_name; }
    pid_t pid() const { return m_pid; }
    quint16 port() const { return m_port; }

private:
    QString m_name;
    quint16 m_port;
    QString m_log;
    pid_t m_pid = 0;
};

QByteArray personName(int number)
{
    return " person " + QByteArray::number(number);
}

struct PerDatagram
{
    double cpuMicroseconds = 0, wakeUps = 0, serverMicroseconds = 0;
};

class Peer
{
public:
    explicit Peer(pid_t server) : m_server(server) {}

    // Lists every person in each subject's roster.
    void fill(const QList<Subject *> &subjects)
    {
        for (int person = 1; person <= Listed; ++person) {
            for (Subject *subject : subjects)
                m_sender.sendTo(1, subject->port(), "###" + personName(person));
            ::usleep(2000);
        }
        for (Subject *subject : subjects)
            subject->settle();
    }

    // `count` datagrams (an even number) at `rate` a second: one person leaves and comes back, a different
    // one each time, so every row of the list takes its turn and the roster ends as it began.
    PerDatagram run(Subject *subject, double rate, int count)
    {
        ThreadCounters program(subject->pid());
        std::optional<ThreadCounters> server;
        if (m_server > 0)
            server.emplace(m_server);
        program.begin();
        if (server)
            server->begin();
        const double start = Bench::now();
        double nextSample = start + 1;
        for (int i = 0; i < count; ++i) {
            sleepUntil(start + i / rate);
            const QByteArray name = personName((i / 2) % Listed + 1);
            m_sender.sendTo(1, subject->port(), (i % 2 ? "###" : "***") + name);
            if (Bench::now() > nextSample) {
                program.sample();
                if (server)
                    server->sample();
                nextSample += 1;
            }
        }
        subject->settle();
        const auto [cpu, wakeUps] = program.since();
        PerDatagram result;
        result.cpuMicroseconds = cpu / 1000 / count;
        result.wakeUps = wakeUps / count;
        result.serverMicroseconds = server ? server->since().first / 1000 / count : 0;
        return result;
    }

private:
    pid_t m_server;
    PlainUdpSocket m_sender;
};

// System calls of every thread of a process while it runs, counted by strace from outside.
class SyscallCounter
{
public:
    SyscallCounter(pid_t pid, const QString &output) : m_output(output)
    {
        const QByteArray path = QFile::encodeName(output);
        const QByteArray target = QByteArray::number(pid);
        const char *argv[] = {"strace",           "-f",   "-c", "-q", "-o", path.constData(), "-p",
                              target.constData(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "strace", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // The number of calls, or -1 when strace could not count them.
    double stop()
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGINT);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        QFile file(m_output);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // The summary's last line: "100.00 <seconds> <usecs/call> <calls> [errors] total"; no line when
        // nothing was called.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields.last() == "total")
                return fields.at(3).toDouble();
        }
        return 0;
    }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty(); }

private:
    QString m_output;
    pid_t m_pid = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Bench::Options options = Bench::parseOptions(argc, argv);
    QList<double> onlyRates;
    double idleSeconds = options.quick ? 0.5 : 60;
    for (int i = 0; i + 1 < options.rest.size();) {
        if (options.rest.at(i) == QLatin1String("--rates")) {
            for (const QString &rate : options.rest.at(i + 1).split(QLatin1Char(',')))
                onlyRates << rate.toDouble();
        } else if (options.rest.at(i) == QLatin1String("--idle")) {
            idleSeconds = options.rest.at(i + 1).toDouble();
        } else {
            ++i;
            continue;
        }
        options.rest.remove(i, 2);
    }
    if (options.rest.size() != 4)
        Bench::fail(QStringLiteral("usage: bench_pace [--quick] [--runs N] <tavrin> <label yardstick> "
                                   "<controls form yardstick> <dbusdesk>"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        Bench::cannotRun(QStringLiteral("needs an X server (run it through tests/support/with-desktop)"));
    QCoreApplication app(argc, argv);
    const QString program = options.rest.at(0), label = options.rest.at(1), form = options.rest.at(2);
    qputenv("TAVRIN_DBUSDESK", QFile::encodeName(options.rest.at(3)));
    if (!DBusDesktop::onPrivateBus())
        Bench::cannotRun(QStringLiteral("needs a private session bus (run it through with-session-bus)"));
    // The notification service; it also hosts the tray icons, for every case alike.
    DBusDesktop desk;
    QString error;
    if (!desk.start(&error))
        Bench::fail(error);

    QTemporaryDir work;
    if (!work.isValid())
        Bench::fail(QStringLiteral("no temporary folder"));
    const pid_t server = pid_t(qEnvironmentVariableIntValue("WITH_DESKTOP_XSERVER_PID"));

    const QString database = QStringLiteral("--database=@DATABASE@");
    std::vector<std::unique_ptr<Subject>> subjects;
    const auto add = [&](const QString &name, const QString &path, const QStringList &arguments,
                         bool notifications) {
        subjects.push_back(std::make_unique<Subject>(name, work.path(), path, arguments, notifications));
        return subjects.back().get();
    };
    Subject *yardstick = add(QStringLiteral("QLabel listing the names"), label, {}, false);
    Subject *controls = add(QStringLiteral("controls only form"), form, {}, false);
    const QList<Subject *> measured{
        add(QStringLiteral("shown, notifications off"), program, {database}, false),
        add(QStringLiteral("shown, notifications on"), program, {database}, true),
        add(QStringLiteral("in the tray, notifications off"), program, {database, QStringLiteral("--tray")},
            false),
        add(QStringLiteral("in the tray, notifications on"), program, {database, QStringLiteral("--tray")},
            true)};
    QList<Subject *> everyone{yardstick, controls};
    everyone << measured;

    // All start at once; each is measured only once every one has fallen quiet.
    for (Subject *subject : std::as_const(everyone))
        subject->waitUntilReady();
    Peer peer(server);
    peer.fill(everyone);

    struct Pace
    {
        double rate;
        int count;
    };
    // --quick leaves out the slowest rate: at a datagram a second even a short turn takes seconds.
    QList<Pace> paces =
        options.quick ? QList<Pace>{{20, 4}, {1000, 20}} : QList<Pace>{{1, 10}, {20, 100}, {1000, 2000}};
    if (!onlyRates.isEmpty())
        paces.removeIf([&](const Pace &pace) { return !onlyRates.contains(pace.rate); });
    // Every subject takes a turn per run, the order turning each run, so drift falls on all alike.
    const int runs = options.quick ? 1 : options.runsGiven ? options.runs : 5;
    for (const Pace &pace : paces) {
        QHash<Subject *, QVector<PerDatagram>> samples;
        for (int run = 0; run < runs; ++run) {
            for (int i = 0; i < everyone.size(); ++i) {
                Subject *subject = everyone.at((i + run) % everyone.size());
                samples[subject] << peer.run(subject, pace.rate, pace.count);
            }
        }
        const QString at = pace.rate < 2 ? QStringLiteral("At 1 datagram a second")
                                         : QStringLiteral("At %L1 datagrams a second").arg(pace.rate);
        for (Subject *subject : QList<Subject *>{controls} + measured) {
            const QString who =
                subject == controls ? subject->name() : QStringLiteral("TAVRIN ") + subject->name();
            Bench::Figure cpu{at + QStringLiteral(", CPU per datagram"),
                              who,
                              QStringLiteral("us"),
                              yardstick->name(),
                              {},
                              {}};
            Bench::Figure wakeUps{at + QStringLiteral(", wake-ups per datagram"),
                                  who,
                                  QStringLiteral("wake-ups"),
                                  yardstick->name(),
                                  {},
                                  {}};
            Bench::Figure x{at + QStringLiteral(", X server CPU per datagram"),
                            who,
                            QStringLiteral("us"),
                            yardstick->name(),
                            {},
                            {}};
            for (int run = 0; run < runs; ++run) {
                const PerDatagram &mine = samples[subject].at(run);
                const PerDatagram &theirs = samples[yardstick].at(run);
                cpu.measured << mine.cpuMicroseconds;
                cpu.reference << theirs.cpuMicroseconds;
                wakeUps.measured << mine.wakeUps;
                wakeUps.reference << theirs.wakeUps;
                x.measured << mine.serverMicroseconds;
                x.reference << theirs.serverMicroseconds;
            }
            Bench::report(cpu);
            Bench::report(wakeUps);
            if (server > 0)
                Bench::report(x);
        }
    }

    // Instructions per datagram at 20 a second, shown, counted by callgrind: exact where time on a shared
    // machine is not. A program takes long to start under callgrind, so not under --quick.
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    const QString control = QStandardPaths::findExecutable(QStringLiteral("callgrind_control"));
    if (options.quick || valgrind.isEmpty() || control.isEmpty()) {
        std::printf("Instructions per datagram: %s\n",
                    options.quick ? "left out under --quick" : "no valgrind (Debian package valgrind)");
    } else {
        const auto instructions = [&](const QString &name, const QString &path,
                                      const QStringList &arguments) {
            const QString output = work.path() + QStringLiteral("/callgrind-%1").arg(qHash(name));
            Subject subject(name + QStringLiteral(" under callgrind"), work.path(), valgrind,
                            QStringList{QStringLiteral("--tool=callgrind"),
                                        QStringLiteral("--instr-atstart=no"),
                                        QStringLiteral("--callgrind-out-file=") + output, path} +
                                arguments,
                            false);
            subject.waitUntilReady();
            peer.fill({&subject});
            const auto instrument = [&](const char *state) {
                QProcess process;
                process.start(control, {QStringLiteral("-i"), QString::fromLatin1(state),
                                        QString::number(subject.pid())});
                if (!process.waitForFinished(60000) || process.exitCode() != 0)
                    Bench::fail(QStringLiteral("callgrind_control could not switch %1").arg(name));
            };
            const int count = 40;
            instrument("on");
            peer.run(&subject, 20, count);
            instrument("off");
            subject.stop();
            QFile file(output);
            if (!file.open(QIODevice::ReadOnly))
                Bench::fail(QStringLiteral("no callgrind output for %1").arg(name));
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("totals:"))
                    return line.mid(7).trimmed().toDouble() / count;
            }
            Bench::fail(QStringLiteral("no totals in the callgrind output for %1").arg(name));
        };
        Bench::report({QStringLiteral("At 20 datagrams a second, instructions per datagram"),
                       QStringLiteral("TAVRIN shown, notifications off"),
                       QStringLiteral("instructions"),
                       yardstick->name(),
                       {instructions(QStringLiteral("TAVRIN"), program, {database})},
                       {instructions(yardstick->name(), label, {})}});
    }

    // Idle: all at once, in two spells of the same length. The first counts CPU and wake-ups with nothing
    // attached; the second counts system calls with strace attached from outside where it can be, since a
    // traced call stops the thread and would count as a wake-up of its own.
    if (idleSeconds <= 0)
        return 0;
    const auto idleSpell = [&](const std::function<void()> &sample) {
        // Sampled every second, so that a thread that ends meanwhile still counts.
        for (const double end = Bench::now() + idleSeconds; Bench::now() < end;) {
            sleepUntil(std::min(end, Bench::now() + 1));
            sample();
        }
    };
    std::vector<ThreadCounters> counters;
    for (Subject *subject : std::as_const(everyone))
        counters.emplace_back(subject->pid());
    for (ThreadCounters &counter : counters)
        counter.begin();
    idleSpell([&] {
        for (ThreadCounters &counter : counters)
            counter.sample();
    });
    QHash<Subject *, std::pair<double, double>> idle;
    for (int i = 0; i < everyone.size(); ++i)
        idle[everyone.at(i)] = counters[std::size_t(i)].since();

    const bool strace = SyscallCounter::available();
    QHash<Subject *, double> idleCalls;
    if (strace) {
        std::vector<std::unique_ptr<SyscallCounter>> calls;
        for (Subject *subject : std::as_const(everyone))
            calls.push_back(std::make_unique<SyscallCounter>(
                subject->pid(), work.path() + QStringLiteral("/strace-%1").arg(subject->pid())));
        idleSpell([] {});
        for (int i = 0; i < int(calls.size()); ++i)
            idleCalls[everyone.at(i)] = calls[std::size_t(i)]->stop();
    } else {
        std::fprintf(stderr, "no strace (Debian package strace): idle system calls are not counted\n");
    }
    const QString over =
        idleSeconds == 60 ? QStringLiteral("Idle, a minute") : QStringLiteral("Idle, %1 s").arg(idleSeconds);
    for (Subject *subject : QList<Subject *>{controls} + measured) {
        const QString who =
            subject == controls ? subject->name() : QStringLiteral("TAVRIN ") + subject->name();
        Bench::report({over + QStringLiteral(", CPU"),
                       who,
                       QStringLiteral("ms"),
                       yardstick->name(),
                       {idle[subject].first / 1e6},
                       {idle[yardstick].first / 1e6}});
        Bench::report({over + QStringLiteral(", wake-ups"),
                       who,
                       QStringLiteral("wake-ups"),
                       yardstick->name(),
                       {idle[subject].second},
                       {idle[yardstick].second}});
        if (strace)
            Bench::report({over + QStringLiteral(", system calls"),
                           who,
                           QStringLiteral("calls"),
                           yardstick->name(),
                           {idleCalls[subject]},
                           {idleCalls[yardstick]}});
    }
    for (Subject *subject : std::as_const(everyone))
        subject->checkAlive();
    return 0;
}
