// The seed of a test that draws random moments or states: the LINTAVO_TEST_SEED environment
// variable when it holds a number, so that a failing run can be drawn again, else a new one. The
// test names it in every failure:
//     const quint32 seed = TestSeed::seed();
//     SCOPED_TRACE(TestSeed::trace(seed));
//     QRandomGenerator random(seed);
// A test that kills processes at the drawn moments is replayed in its draws, not in its timing.
#pragma once

#include <QRandomGenerator>
#include <QString>

#include <string>

namespace TestSeed {

inline constexpr char kVariable[] = "LINTAVO_TEST_SEED";

inline quint32 seed()
{
    bool given = false;
    const quint32 value = qEnvironmentVariable(kVariable).toUInt(&given);
    return given ? value : QRandomGenerator::global()->generate();
}

inline std::string trace(quint32 seed)
{
    const std::string number = std::to_string(seed);
    return "seed " + number + " (" + kVariable + "=" + number + " draws it again)";
}

}  // namespace TestSeed
