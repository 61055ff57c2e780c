#pragma once
// A walk through the main paths of the program on a real display, saving a picture of the
// whole screen after each step (scripts/screenshots.sh runs it under Xvfb against the demo
// lab). It drives the same windows a user does; questions are answered by a scripted answerer
// and passwords come from ZCHANGE_TOUR_PASSWORD (the demo lab's published password).
#include <QString>

class MainWindow;

// Starts the tour once the event loop runs; the application quits when it is done (exit code
// 0, or 1 when a picture could not be written).
void StartScreenshotTour(MainWindow& main, const QString& outputFolder);
