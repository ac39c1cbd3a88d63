// One main for every test program. The core suites get a QCoreApplication, for
// timers, queued signals and QSignalSpy; only the shell suite, which builds
// widgets, gets a QApplication, and the report suite, which lays out pages, a
// QGuiApplication (both offscreen unless told otherwise).
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#ifdef KAVEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#elif defined(KAVEL_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#if defined(KAVEL_TEST_WIDGETS) || defined(KAVEL_TEST_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The programs' data folder (the archive of configurations, the
    // firmware journal) is one of this run, never the user's; an archive the
    // user chose for kavelctl is not taken either.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qunsetenv("KAVEL_ARCHIVE");
    TestApplication app(argc, argv);
    // What the programs remember (the window's place, the last port ...)
    // goes to a folder of this run, never into the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
