#pragma once

#include <QString>
#include <QStringList>

// Helpers shared by the tests.
namespace testsupport {

// Puts QStandardPaths in test mode and gives the test an identity of its own, so that
// settings, the data folder and the log never touch the user's.
void initTestEnvironment();

// Absolute path of a file in tests/fixtures/.
QString fixturePath(const QString &name);

// Copies a fixture into dir (under newName when given) and returns the copy's path; the copy
// is writable. Fails the calling test (QVERIFY) through an empty result.
QString copyFixture(const QString &name, const QString &dir, const QString &newName = QString());

// One fixture per supported suffix, e.g. "sample.mp3", ..., "sample.aif".
QStringList audioFixtures();

} // namespace testsupport
