// Helpers shared by the test programs: skipping where a test cannot run, failing instead under CI.
#pragma once

#include <QtTest>

namespace TestSupport {

inline bool underCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

} // namespace TestSupport

// Skips the current test with a clear reason; with CI=true a skip is a failure.
#define TAVRIN_SKIP_UNLESS(condition, reason)                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            if (TestSupport::underCi())                                                                    \
                QFAIL(reason);                                                                             \
            QSKIP(reason);                                                                                 \
        }                                                                                                  \
    } while (false)
