#pragma once
// The cursor read-outs of one plot, shown by the cursor panels: positions
// and, per channel, the values under the cursors (NaN where a cursor lies
// outside the data). A value type: every field is a property the scene can
// read and write. A plot item's record keeps five entries per vector.

#include <QMetaType>
#include <QVector>

#include <array>
#include <limits>

struct CursorProperties {
    Q_GADGET
    Q_PROPERTY(double cursor1_X MEMBER cursor1_X)
    Q_PROPERTY(double cursor2_X MEMBER cursor2_X)
    Q_PROPERTY(double verticalCursors_diff MEMBER verticalCursors_diff)
    Q_PROPERTY(QVector<double> cursor1_Y MEMBER cursor1_Y)
    Q_PROPERTY(QVector<double> cursor1_RL MEMBER cursor1_RL)
    Q_PROPERTY(QVector<double> cursor1_IL MEMBER cursor1_IL)
    Q_PROPERTY(QVector<double> cursor2_Y MEMBER cursor2_Y)
    Q_PROPERTY(QVector<double> cursor2_RL MEMBER cursor2_RL)
    Q_PROPERTY(QVector<double> cursor2_IL MEMBER cursor2_IL)
    Q_PROPERTY(QVector<double> verticalCursors_IL MEMBER verticalCursors_IL)
    Q_PROPERTY(double horizontalCursor1_Y MEMBER horizontalCursor1_Y)
    Q_PROPERTY(double horizontalCursor2_Y MEMBER horizontalCursor2_Y)
    Q_PROPERTY(double horizontalCursors_diff MEMBER horizontalCursors_diff)
    Q_PROPERTY(double spectralCursor_X MEMBER spectralCursor_X)
    Q_PROPERTY(QVector<double> spectralCursor1_Y1 MEMBER spectralCursor1_Y1)
    Q_PROPERTY(QVector<double> spectralCursor1_Y2 MEMBER spectralCursor1_Y2)
    Q_PROPERTY(QVector<double> spectralCursor2_Y1 MEMBER spectralCursor2_Y1)
    Q_PROPERTY(QVector<double> spectralCursor2_Y2 MEMBER spectralCursor2_Y2)
    Q_PROPERTY(QVector<double> spectralCursorDiff_Y1 MEMBER spectralCursorDiff_Y1)
    Q_PROPERTY(QVector<double> spectralCursorDiff_Y2 MEMBER spectralCursorDiff_Y2)
    Q_PROPERTY(int spectralCursor_Y1Type MEMBER spectralCursor_Y1Type)
    Q_PROPERTY(int spectralCursor_Y2Type MEMBER spectralCursor_Y2Type)

public:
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
        for (QVector<double>* v : vectors())
            v->fill(0.0, n);
    }

    // Every vector exactly n entries, keeping the values it has: a shorter
    // one is padded with NaN (no value), a longer one cut. The computation
    // writes entries 0 to n - 1 in place, whatever the scene last wrote.
    void keepChannels(int n)
    {
        for (QVector<double>* v : vectors()) {
            if (v->size() == n)
                continue;
            const int old = v->size();
            v->resize(n);
            for (int i = old; i < n; ++i)
                (*v)[i] = std::numeric_limits<double>::quiet_NaN();
        }
    }

private:
    std::array<QVector<double>*, 13> vectors()
    {
        return {&cursor1_Y,
                &cursor1_RL,
                &cursor1_IL,
                &cursor2_Y,
                &cursor2_RL,
                &cursor2_IL,
                &verticalCursors_IL,
                &spectralCursor1_Y1,
                &spectralCursor1_Y2,
                &spectralCursor2_Y1,
                &spectralCursor2_Y2,
                &spectralCursorDiff_Y1,
                &spectralCursorDiff_Y2};
    }
};

Q_DECLARE_METATYPE(CursorProperties)
