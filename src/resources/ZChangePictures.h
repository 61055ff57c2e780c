#pragma once
// The task window's pictures, drawn once on first use and kept by id (ResourceIds.h).
#include "ResourceIds.h"
#include <QPixmap>
#include <QString>

namespace zcres {

// Registers every picture of the task window with the platform's picture registry (done when
// the module loads; calling it again does nothing).
void RegisterPictures();
// The picture of that id; a null pixmap for an unknown id. UI thread only.
QPixmap GetPicture(int id);
bool HasPicture(int id);

// The caption drawn on a step's pictures, "\n" between its two lines ("Benchmark\nBefore").
QString StepCaption(int step);

} // namespace zcres
