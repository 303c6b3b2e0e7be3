#pragma once
// The cursor read-outs of one plot, shown by the cursor panels: positions
// and, per channel, the values under the cursors (NaN where a cursor lies
// outside the data). A plot item's record keeps five entries per vector.

#include <QVector>

struct CursorProperties {
    double cursor1_X = 0;
    double cursor2_X = 0;
    double verticalCursors_diff = 0;
    QVector<double> cursor1_Y;
    QVector<double> cursor1_RL;
    QVector<double> cursor1_IL;
    QVector<double> cursor2_Y;
    QVector<double> cursor2_RL;
    QVector<double> cursor2_IL;
    QVector<double> verticalCursors_IL;
    double horizontalCursor1_Y = 0;
    double horizontalCursor2_Y = 0;
    double horizontalCursors_diff = 0;
    double spectralCursor_X = 0;
    QVector<double> spectralCursor1_Y1;
    QVector<double> spectralCursor1_Y2;
    QVector<double> spectralCursor2_Y1;
    QVector<double> spectralCursor2_Y2;
    QVector<double> spectralCursorDiff_Y1;
    QVector<double> spectralCursorDiff_Y2;
    int spectralCursor_Y1Type = 0;
    int spectralCursor_Y2Type = 0;

    // Every vector n zeros, as a plot item holds it from construction.
    void resizeChannels(int n)
    {
        for (QVector<double>* v :
             {&cursor1_Y, &cursor1_RL, &cursor1_IL, &cursor2_Y, &cursor2_RL, &cursor2_IL, &verticalCursors_IL,
              &spectralCursor1_Y1, &spectralCursor1_Y2, &spectralCursor2_Y1, &spectralCursor2_Y2,
              &spectralCursorDiff_Y1, &spectralCursorDiff_Y2})
            v->fill(0.0, n);
    }
};
