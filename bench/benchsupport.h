// What every benchmark program shares: options, samples side by side with a yardstick, the figures file.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <sys/types.h>

namespace Bench {

// --quick: small counts and two runs, only to prove the benchmark still works; --runs N: runs per figure.
// Call it first: it also gives the process a private runtime folder when it has none.
struct Options
{
    bool quick = false;
    int runs = 15;
    bool runsGiven = false;
    QStringList rest;
};
Options parseOptions(int argc, char **argv);

// A number measured on TAVRIN beside the same number measured on its yardstick, run for run.
struct Figure
{
    QString group;     // what is measured, e.g. "Start to a painted window"
    QString name;      // the case, e.g. "20 rows"
    QString unit;      // "ms", "us" or "MB"
    QString yardstick; // what TAVRIN is compared with
    QVector<double> measured;
    QVector<double> reference;
};

// Runs measure() and yardstick() `runs` times each, interleaved and in alternating order so that drift
// on a busy machine falls on both alike; each call returns one sample.
void interleave(int runs, const std::function<double()> &measure, const std::function<double()> &yardstick,
                Figure *figure);

double median(QVector<double> samples);

// Prints the figure as a line and appends it as one JSON object to the file named by $TAVRIN_BENCH_FIGURES.
void report(const Figure &figure);

// Proportional set size of a process in MB, from /proc/<pid>/smaps_rollup; -1 when it cannot be read.
double pssMegabytes(pid_t pid);

// A contact file of `rows` contacts made with the program's own table set-up; the first twenty addresses
// are 127.0.0.1 to 127.0.0.20, later ones are addresses nobody is told; the first row holds the own name.
void writeContactFile(const QString &path, int rows, const QString &ownName = QStringLiteral("Bench"));

// Seconds on a monotonic clock.
double now();

// Ends the program with a message: status 77 (skipped) or, when CI=true, 1.
[[noreturn]] void cannotRun(const QString &why);
[[noreturn]] void fail(const QString &why);

} // namespace Bench
