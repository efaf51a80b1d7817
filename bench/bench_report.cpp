// Turns the figures the benchmark programs wrote into one table for a person and one JSON file for comparing
// commits; with --compare, beside the ratios of an earlier JSON file.
// Usage: bench_report <figures.jsonl> <result.json> [--label TEXT] [--compare earlier.json]
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QString number(double value)
{
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals);
}

// Renders one side of a figure as median, unit and range: median 12.3, min 11 and max 14 in µs
// give "12.3 µs (11.0–14.0)". A missing field reads as 0.
QString summary(const QJsonObject &figures, const QString &unit)
{
    return QStringLiteral("%1 %2 (%3–%4)")
        .arg(number(figures[QLatin1String("median")].toDouble()), unit,
             number(figures[QLatin1String("min")].toDouble()),
             number(figures[QLatin1String("max")].toDouble()));
}

// Divides the measured median by the reference median, so 150 against 100 gives 1.50. A reference
// median that is zero, missing or negative yields 0 rather than a division.
double ratio(const QJsonObject &figure)
{
    const double reference = figure[QLatin1String("reference")][QLatin1String("median")].toDouble();
    return reference > 0 ? figure[QLatin1String("measured")][QLatin1String("median")].toDouble() / reference
                         : 0;
}

// What is measured against which yardstick: figures of one group may be set beside different yardsticks.
QString heading(const QJsonValue &figure)
{
    return QStringLiteral("%1 (yardstick: %2)")
        .arg(figure[QLatin1String("group")].toString(), figure[QLatin1String("yardstick")].toString());
}

// Joins heading and name with a newline, so a figure matches across files only when group,
// yardstick and name all agree.
QString key(const QJsonObject &figure)
{
    return heading(figure) + QLatin1Char('\n') + figure[QLatin1String("name")].toString();
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program's own path, leaving only what the user passed.
    QStringList arguments = app.arguments().mid(1);
    QString label, comparePath;
    // Each option and its value are removed in place, and i stays put after a removal so the item
    // sliding into slot i is checked too: "a b --label x" leaves [a, b]. Because of the bound i +
    // 1 < size, a trailing option with no value stays as a positional argument and the count check
    // rejects it.
    for (int i = 0; i + 1 < arguments.size();) {
        if (arguments[i] == QLatin1String("--label"))
            label = arguments.takeAt(i + 1);
        else if (arguments[i] == QLatin1String("--compare"))
            comparePath = arguments.takeAt(i + 1);
        else {
            ++i;
            continue;
        }
        arguments.removeAt(i);
    }
    // Exit code 2 means wrong usage; 1 means a file could not be read or written.
    if (arguments.size() != 2) {
        std::fprintf(
            stderr,
            "usage: bench_report <figures.jsonl> <result.json> [--label TEXT] [--compare earlier.json]\n");
        return 2;
    }

    QFile input(arguments[0]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_report: cannot read %s\n", qPrintable(arguments[0]));
        return 1;
    }
    QJsonArray figures;
    // Each non-blank line holds one JSON object. A line that is not a JSON object still adds an
    // empty object, whose fields then read as empty text and zeros.
    for (const QByteArray &line : input.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            figures.append(QJsonDocument::fromJson(line).object());
    }

    QHash<QString, double> earlier;
    if (!comparePath.isEmpty()) {
        QFile file(comparePath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_report: cannot read %s\n", qPrintable(comparePath));
            return 1;
        }
        // Ratios are recomputed from the medians stored in the earlier result. When two figures
        // share a key, the later one wins.
        const QJsonArray old =
            QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("figures")].toArray();
        for (const QJsonValue &figure : old)
            earlier.insert(key(figure.toObject()), ratio(figure.toObject()));
    }

    print(QString());
    print(QStringLiteral(
              "TAVRIN benchmarks %1: median (min–max) over interleaved runs, TAVRIN beside its yardstick")
              .arg(label));
    // Negative widths left-align the name and both summaries, while the ratio is right-aligned in
    // six columns. Each row below uses the same widths, so its columns line up under this header.
    QString header = QStringLiteral("  %1 %2 %3 %4")
                         .arg(QString(), -22)
                         .arg(QStringLiteral("TAVRIN"), -28)
                         .arg(QStringLiteral("yardstick"), -28)
                         .arg(QStringLiteral("ratio"), 6);
    if (!earlier.isEmpty())
        header += QStringLiteral("  before");
    // Figures of one group and yardstick together, in the order they first came.
    QStringList groups;
    // The grouping is stable. Figures keep their input order within a heading, headings come in
    // order of first appearance, and all figures are scanned once per heading.
    for (const QJsonValue &value : std::as_const(figures)) {
        if (!groups.contains(heading(value)))
            groups << heading(value);
    }
    QJsonArray ordered;
    for (const QString &name : std::as_const(groups)) {
        for (const QJsonValue &value : std::as_const(figures)) {
            if (heading(value) == name)
                ordered.append(value);
        }
    }
    // After this replacement, the JSON written at the end keeps the grouped order too, not just
    // the table.
    figures = ordered;

    QString group;
    for (const QJsonValue &value : std::as_const(figures)) {
        const QJsonObject figure = value.toObject();
        const QString unit = figure[QLatin1String("unit")].toString();
        // With figures grouped, each heading starts once, printing a blank line, the heading and
        // the column header before its first row.
        if (heading(figure) != group) {
            group = heading(figure);
            print(QString());
            print(group);
            print(header);
        }
        QString line = QStringLiteral("  %1 %2 %3 %4")
                           .arg(figure[QLatin1String("name")].toString(), -22)
                           .arg(summary(figure[QLatin1String("measured")].toObject(), unit), -28)
                           .arg(summary(figure[QLatin1String("reference")].toObject(), unit), -28)
                           .arg(QStringLiteral("%1×").arg(ratio(figure), 0, 'f', 2), 6);
        // Only figures whose key was in the compared file get a "before" column.
        if (earlier.contains(key(figure)))
            line += QStringLiteral("  %1×").arg(earlier.value(key(figure)), 0, 'f', 2);
        print(line);
    }
    print(QString());

    QFile output(arguments[1]);
    const QJsonObject result{{QStringLiteral("label"), label}, {QStringLiteral("figures"), figures}};
    // Opening or writing can fail and make the program exit with 1, but the table is already
    // printed by then.
    if (!output.open(QIODevice::WriteOnly) || output.write(QJsonDocument(result).toJson()) < 0) {
        std::fprintf(stderr, "bench_report: cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    print(QStringLiteral("Figures written to %1").arg(arguments[1]));
    return 0;
}
