#pragma once

#include <qcustomplot.h>

// What operator-> hands out: the point by value, so generic code can write
// it->key and it->value for every store as for the library's own points.
struct QCPDataPointProxy {
    QCPGraphData point;
    const QCPGraphData* operator->() const { return &point; }
};
