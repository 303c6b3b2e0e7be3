#pragma once
// One annotation handed to the trace plot item: a labelled point with an
// optional highlight band. The item reads the text, the anchor and the band;
// the other fields travel with the record for its senders.

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVector>

struct Annotation {
    QString source;
    int kind = 0;
    QString text;
    QString details;
    double x = 0; // anchor, plot coordinates
    double y = 0;
    bool hasRange = false;
    double rangeStart = 0;
    double rangeEnd = 0;
    bool showHighlight = false;
    double highlightCenter = 0;  // metres
    double highlightWidth = 1.0; // metres
    QColor highlightColor;
    bool pinned = false;
};

Q_DECLARE_METATYPE(Annotation)
