// What the data-preparation tools share when they show their results.
#ifndef FENK_TOOLRESULTS_H
#define FENK_TOOLRESULTS_H

#include <QtGlobal>

// Above this many cells a result is not loaded into a table window: the
// window holds one item per cell and would take gigabytes and minutes.
constexpr qint64 kMaxTableCells = 1000000;

#endif
