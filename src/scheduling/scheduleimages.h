#pragma once

#include <QImage>

// The booking window's 16 x 16 images, drawn at run time: 1 female professional, 2 free slot
// clock, 3 blocked slot clock, 4 male professional (see ScheduleImage). A null image for any
// other index.
QImage scheduleImage(int index);
