#pragma once
// Holds a replot batch on the two plot widgets for one emission of plot
// data: whatever reacts to the emitted signals, each widget replots once,
// when the outermost batch closes. Closed however the scope ends.

#include <QPointer>

class TarnCustomPlot;

class ReplotBatch {
public:
    ReplotBatch(QPointer<TarnCustomPlot> const& first, QPointer<TarnCustomPlot> const& second);
    ~ReplotBatch();
    ReplotBatch(ReplotBatch const&) = delete;
    ReplotBatch& operator=(ReplotBatch const&) = delete;

private:
    QPointer<TarnCustomPlot> m_first;
    QPointer<TarnCustomPlot> m_second;
};
