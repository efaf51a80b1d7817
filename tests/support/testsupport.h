// Helpers shared by the test programs: skipping where a test cannot run (failing under CI), texts as shown.
#pragma once

#include <QtTest>

namespace TestSupport {

inline bool underCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// The text as the user sees it: a single '&' marks the mnemonic and is not shown, "&&" shows one '&'.
inline QString shownText(const QString &text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

// The mnemonic letter of a text, in lower case, or a null character when it has none.
inline QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (text.at(i + 1) != QLatin1Char('&'))
                return text.at(i + 1).toLower();
            ++i;
        }
    }
    return QChar();
}

} // namespace TestSupport

// Skips the current test with a clear reason; with CI=true a skip is a failure.
#define TAVRIN_SKIP_UNLESS(condition, reason)                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (TestSupport::underCi())                                                                      \
                QFAIL(reason);                                                                               \
            QSKIP(reason);                                                                                   \
        }                                                                                                    \
    } while (false)

// Like QTEST_MAIN for widget tests, with QSettings writing into a temporary folder of this run, never the
// home.
#define TAVRIN_TEST_MAIN_PRIVATE_CONFIG(TestObject)                                                          \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        QTemporaryDir config;                                                                                \
        if (!config.isValid())                                                                               \
            qFatal("no temporary folder for the settings");                                                  \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));                                        \
        QApplication app(argc, argv);                                                                        \
        QApplication::setOrganizationName(QStringLiteral("tavrin"));                                         \
        QApplication::setApplicationName(QStringLiteral("tavrin"));                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
