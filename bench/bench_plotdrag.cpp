// Cursor drags on the Qt Quick plot host (1600 x 900, offscreen): one drag
// step, from a mouse move handed to the item to the composed image, against
// the widget's own full replot of the same plot (which the item composes
// alike: whether redrawing the cursor's layers alone pays off) and against
// one composition of the same plot; the same step at 4 x 4M points against
// 4 x 16k (a drag does not depend on the points); and how many redraws ten
// moves queued before the event loop turns give: exactly one, as none would
// be a drag never drawn.

#include "BenchTiming.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotItem.h"
#include "TarnCustomPlotTouch.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdio>
#include <memory>

namespace {

constexpr int C_Traces = 4;
constexpr int C_Runs = 41;
constexpr int C_WarmUp = 3;

// A delay-domain-like trace: a slow decay with reflections and noise, in dB.
QVector<float> trace(int n, int seed)
{
    QVector<float> v(n);
    quint32 state = 0x9e3779b9u * quint32(seed + 1);
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(state >> 8) / float(1u << 24) - 0.5f;
        const float reflection = (i % (n / 8)) < 40 ? 30.0f : 0.0f;
        v[i] = -20.0f - 40.0f * float(i) / float(n) + reflection + 3.0f * noise - 5.0f * float(seed);
    }
    return v;
}

// Opens the item's mouse handlers, as the window would call them.
class DragItem : public TarnCustomPlotItem {
public:
    using TarnCustomPlotItem::mouseMoveEvent;
    using TarnCustomPlotItem::mousePressEvent;
    using TarnCustomPlotItem::mouseReleaseEvent;
    explicit DragItem(TarnCustomPlotTouch* plot) : TarnCustomPlotItem(nullptr, plot) {}
};

QMouseEvent mouse(QEvent::Type type, QPointF at)
{
    return QMouseEvent(type, at, at, at, Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

// An item of four traces of n points, the single cursor at the middle and
// pressed, so that moves drag it.
struct Drag {
    TarnCustomPlotTouch* plot = new TarnCustomPlotTouch();
    DragItem item{plot};
    QPointF start;
    int step = 0;
    long replots = 0;

    explicit Drag(int n)
    {
        item.setSize(QSizeF(1600, 900));
        item.setVisible(true);
        for (int g = 0; g < C_Traces; ++g)
            item.newPlotData(0.0, 0.01, trace(n, g), g);
        // Replots of traces on screen for a while use their summaries.
        for (int g = 0; g < C_Traces; ++g)
            plot->backendGraph(g)->waitForMinMaxSummary();
        plot->rescale();
        item.setCursorType(TarnCustomPlotItem::SingleCursor);
        const QCPRange x = plot->xAxis->range();
        plot->setCursorPosition(x.center(), TarnCustomPlotItem::VerticalCursor1Index, true);
        QObject::connect(plot, &TarnCustomPlot::sig_replotComplete, [this] { ++replots; });
        start = QPointF(qRound(plot->xAxis->coordToPixel(x.center())), plot->axisRect()->center().y());
        QMouseEvent press = mouse(QEvent::MouseButtonPress, start);
        item.mousePressEvent(&press);
        QCoreApplication::processEvents();
    }
    ~Drag()
    {
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, start);
        item.mouseReleaseEvent(&release);
        QCoreApplication::processEvents();
    }
    // One move to the next of forty positions and its handling.
    void move(int moves = 1)
    {
        for (int i = 0; i < moves; ++i) {
            QMouseEvent ev = mouse(QEvent::MouseMove, start + QPointF(5 * (++step % 40), 0));
            item.mouseMoveEvent(&ev);
        }
        QCoreApplication::processEvents();
    }
    bool dragging() const { return plot->m_cursorDragging; }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Drag big(1 << 22);
    Drag small(1 << 14);
    if (!big.dragging() || !small.dragging()) {
        std::fprintf(stderr, "the press did not grab the cursor\n");
        return 1;
    }
    QImage composed;
    for (int i = 0; i < C_WarmUp; ++i) {
        big.move();
        small.move();
        big.plot->composeBuffers(composed);
    }

    zefbench::printLegend(C_Runs);
    const std::vector<zefbench::Stats> s =
        zefbench::interleave(C_Runs, {[&] { big.plot->composeBuffers(composed); }, [&] { big.move(); },
                                      [&] { small.move(); }, [&] { big.plot->replot(); }});
    const zefbench::Comparison vsCompose{s[0], s[1]};
    const zefbench::Comparison vsSmall{s[2], s[1]};
    const zefbench::Comparison vsReplot{s[3], s[1]};
    zefbench::printComparison("drag step 4 x 4M vs composition", vsCompose);
    zefbench::printComparison("drag step 4 x 4M vs 4 x 16k", vsSmall);
    zefbench::printComparison("drag step 4 x 4M vs full replot", vsReplot);
    std::printf("  drag step 4 x 4M: %.1f frames/s (median)\n", 1000.0 / vsCompose.subject.median);
    zefbench::report("plot_cursor_drag_4x4M_vs_compose", vsCompose.ratio(), 2.0, 4.0);
    zefbench::reportWithMinima("plot_cursor_drag_4x4M_vs_4x16k", vsSmall, zefbench::C_None, 1.3);
    zefbench::report("plot_cursor_drag_4x4M_vs_replot", vsReplot.ratio(), 0.2, 0.5);

    // Ten moves queued before the loop turns: the redraws they give.
    const long before = big.replots;
    const double ms = zefbench::elapsedMs([&] { big.move(10); });
    const long redraws = big.replots - before;
    std::printf("  10 queued moves: %ld redraws, last position shown after %.1f ms\n", redraws, ms);
    zefbench::reportExactly("plot_drag_coalesced_moves", double(redraws), 1.0);
    return zefbench::benchExitCode();
}
