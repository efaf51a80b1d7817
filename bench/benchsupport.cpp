// What every benchmark program shares: options, samples side by side with a yardstick, the figures file.
#include "benchsupport.h"

#include "core/contacts/peopledatabase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Bench {

Options parseOptions(int argc, char **argv)
{
    // Programs on a desktop want a runtime folder of their own; the X test harness gives none.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Static, so the folder lasts past this call until the process exits, when its destructor
        // removes it.
        static QTemporaryDir runtime;
        if (runtime.isValid()) {
            // Owner-only permissions, as a runtime folder is expected to have.
            QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
    }
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            options.quick = true;
            // Options are applied in order, so "--quick --runs 5" gives 5 runs and "--runs 5
            // --quick" gives 2.
            options.runs = 2;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // A value that is zero, negative or not a number gives 1 run; a trailing --runs with
            // no value falls to the else branch and lands in rest.
            options.runs = std::max(1, std::atoi(argv[++i]));
            options.runsGiven = true;
        } else {
            // Everything not recognised is kept in order, so each program reads its own arguments
            // from rest.
            options.rest << QString::fromLocal8Bit(argv[i]);
        }
    }
    return options;
}

void interleave(int runs, const std::function<double()> &measure, const std::function<double()> &yardstick,
                Figure *figure)
{
    for (int run = 0; run < runs; ++run) {
        // The side that goes first alternates: with runs = 3 the order is yardstick, measure;
        // measure, yardstick; yardstick, measure. Both vectors grow by exactly runs samples.
        if (run % 2 == 0) {
            figure->reference << yardstick();
            figure->measured << measure();
        } else {
            figure->measured << measure();
            figure->reference << yardstick();
        }
    }
}

// Takes the samples by value, so sorting leaves the caller's vector untouched. [3, 1, 2] gives 2;
// [4, 1, 3, 2] gives (2 + 3) / 2 = 2.5; no samples gives 0.
double median(QVector<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const int n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

namespace {

QJsonObject summary(const QVector<double> &samples)
{
    QJsonArray all;
    for (double sample : samples)
        all.append(sample);
    // On an empty vector both iterators are end(), so they are only dereferenced behind the
    // isEmpty checks below.
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return QJsonObject{{QStringLiteral("median"), median(samples)},
                       {QStringLiteral("min"), samples.isEmpty() ? 0 : *low},
                       {QStringLiteral("max"), samples.isEmpty() ? 0 : *high},
                       {QStringLiteral("samples"), all}};
}

} // namespace

void report(const Figure &figure)
{
    // The printed ratio compares medians: 12 ms measured against 8 ms on the yardstick prints
    // 1.50x, and a reference median of 0 prints 0.00x instead of dividing.
    const double measured = median(figure.measured), reference = median(figure.reference);
    std::printf("%-40s %-22s %10.3f %s  against %10.3f %s (%s): %.2fx\n", qPrintable(figure.group),
                qPrintable(figure.name), measured, qPrintable(figure.unit), reference,
                qPrintable(figure.unit), qPrintable(figure.yardstick),
                reference > 0 ? measured / reference : 0.0);
    // Flushed so the line appears at once even when stdout is a pipe.
    std::fflush(stdout);

    const QString path = qEnvironmentVariable("TAVRIN_BENCH_FIGURES");
    if (path.isEmpty())
        return;
    const QJsonObject line{{QStringLiteral("group"), figure.group},
                           {QStringLiteral("name"), figure.name},
                           {QStringLiteral("unit"), figure.unit},
                           {QStringLiteral("yardstick"), figure.yardstick},
                           {QStringLiteral("measured"), summary(figure.measured)},
                           {QStringLiteral("reference"), summary(figure.reference)}};
    // Opened for appending, so figures from several programs accumulate, one compact JSON object
    // per line; a file that cannot be opened ends the program with status 1.
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        fail(QStringLiteral("cannot write the figures to %1: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

double pssMegabytes(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Pss is given in kB, so "Pss: 20480 kB" gives 20.0 MB; no Pss line, or a process that is
    // gone, gives -1.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void writeContactFile(const QString &path, int rows, const QString &ownName)
{
    QString error;
    if (!PeopleDatabase::ensure(path, &error))
        fail(error);
    const QString connection = QStringLiteral("bench-contact-file");
    {
        // The handle lives in its own block, so it is destroyed before removeDatabase runs for the
        // connection name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // All rows go in one transaction, committed once at the end.
        if (!db.open() || !db.transaction())
            fail(QStringLiteral("cannot fill %1: %2").arg(path, db.lastError().text()));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO people (Person, Ip, NotifyName) VALUES (?, ?, ?)"));
        for (int row = 0; row < rows; ++row) {
            const QString address = row < 20 ? QStringLiteral("127.0.0.%1").arg(row + 1)
                                             : QStringLiteral("10.%1.%2.%3")
                                                   .arg(row / 65536 % 256)
                                                   .arg(row / 256 % 256)
                                                   .arg(row % 256);
            // Zero-padded to six digits, so row 0 is "Person 000001" and names sort in row order.
            insert.addBindValue(QStringLiteral("Person %1").arg(row + 1, 6, 10, QLatin1Char('0')));
            insert.addBindValue(address);
            // Only the first row gets the own name; every other NotifyName is stored as NULL.
            insert.addBindValue(row == 0 ? QVariant(ownName) : QVariant());
            if (!insert.exec())
                fail(QStringLiteral("cannot fill %1: %2").arg(path, insert.lastError().text()));
        }
        if (!db.commit())
            fail(QStringLiteral("cannot fill %1: %2").arg(path, db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

double now()
{
    // The epoch of steady_clock is unspecified, so only differences between two calls mean
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void cannotRun(const QString &why)
{
    std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
    // 77 marks the run as skipped; with CI set to exactly "true" the missing prerequisite counts
    // as a failure instead.
    std::exit(qEnvironmentVariable("CI") == QLatin1String("true") ? 1 : 77);
}

void fail(const QString &why)
{
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(why));
    std::exit(1);
}

} // namespace Bench
