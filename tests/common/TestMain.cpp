#include "ScriptedAnswerer.h"
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // Tests never need a display; a developer may still override it to watch a window.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Local-time tests are written for a zone with daylight saving: UTC+1 winter, UTC+2 summer.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A question nobody scripted fails the test that asked it instead of the whole run.
    ui::ScriptedAnswerer::SetDefaultFailureHandler(
        [](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    QApplication::setApplicationName("ZChange");
    return RUN_ALL_TESTS();
}
