/*
 * Checks an annotation that keeps one text item on a plot and switches it between a short text and
 * its details. setPlot has to come before setText, which returns -1 and stores nothing without a
 * plot, and otherwise replaces the item. Switching changes the item's text at once but only queues
 * the replot, so the tests count afterReplot signals over turns of the event loop. The plot owns
 * the item while the annotation removes it, so either may be destroyed first.
 */
#include "PlotAnnotation.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <qcustomplot.h>

#include <memory>

class TstPlotAnnotation : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void textItem();
    void detailsWithQueuedReplot();
    void removedWithTheAnnotation();
    void highlight();
};

void TstPlotAnnotation::defaults()
{
    PlotAnnotation a;
    QCOMPARE(a.graphIndex(), -1);
    QVERIFY(!a.showHighlight());
    QCOMPARE(a.highlightCenter(), 0.0);
    QCOMPARE(a.highlightWidth(), 1.0);
    QVERIFY(!a.highlightColor().isValid());
    QVERIFY(!a.detailsShown());
    QCOMPARE(a.x(), 0.0);
    QCOMPARE(a.y(), 0.0);
    // Without a plot nothing is stored or drawn; toggling still works.
    QCOMPARE(a.setText("t", "d", 1, 2), -1);
    QCOMPARE(a.text(), QString());
    QCOMPARE(a.x(), 0.0);
    QVERIFY(!a.textItem());
    a.toggleDetails();
    QVERIFY(a.detailsShown());
    // The index is stored without a plot to look it up in.
    QCOMPARE(a.setGraphIndex(6), 0);
    QCOMPARE(a.graphIndex(), 6);
}

void TstPlotAnnotation::textItem()
{
    QCustomPlot plot;
    plot.setFont(QFont("DejaVu Sans", 9));
    PlotAnnotation a;
    QCOMPARE(a.setPlot(&plot), 0);
    QCOMPARE(a.setText("Splice", "Splice\n0.12 dB", 12.5, -30), 0);
    QCOMPARE(a.text(), QStringLiteral("Splice"));
    QCOMPARE(a.details(), QStringLiteral("Splice\n0.12 dB"));
    QCOMPARE(a.x(), 12.5);
    QCOMPARE(a.y(), -30.0);
    QCPItemText* item = a.textItem();
    QVERIFY(item);
    QCOMPARE(plot.itemCount(), 1);
    QCOMPARE(item->parentPlot(), &plot);
    QCOMPARE(item->text(), QStringLiteral("Splice"));
    QCOMPARE(item->positionAlignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    // Plot coordinates tie the item to the axes, so it stays at key 12.5 and value -30 when their
    // ranges change.
    QCOMPARE(item->position->type(), QCPItemPosition::ptPlotCoords);
    QCOMPARE(item->position->coords(), QPointF(12.5, -30));
    QCOMPARE(item->font().family(), QStringLiteral("DejaVu Sans"));
    // The item has the plot's font family but not its size of 9.
    QCOMPARE(item->font().pointSize(), 11);

    // A new text replaces the item and collapses the details.
    a.showDetails();
    QCOMPARE(a.setText("Connector", "", 1, 2), 0);
    QCOMPARE(plot.itemCount(), 1);
    QVERIFY(!a.detailsShown());
    QCOMPARE(a.textItem()->text(), QStringLiteral("Connector"));
}

void TstPlotAnnotation::detailsWithQueuedReplot()
{
    QCustomPlot plot;
    PlotAnnotation a;
    a.setPlot(&plot);
    a.setText("short", "long", 0, 0);
    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);

    a.toggleDetails();
    QVERIFY(a.detailsShown());
    QCOMPARE(a.textItem()->text(), QStringLiteral("long"));
    // Asked for, not run: the replot comes on the next loop turn, once.
    QCOMPARE(replots.size(), 0);
    a.toggleDetails();
    QCOMPARE(a.textItem()->text(), QStringLiteral("short"));
    // The macro runs the event loop until the count is reached. The extra turn after it would let
    // a second replot through if the two toggles had queued one each.
    QTRY_COMPARE(replots.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(replots.size(), 1);

    // Unlike toggling, showing twice leaves the details shown. These two calls and the hiding
    // share one replot, as no loop turn lies between them.
    a.showDetails();
    a.showDetails();
    QVERIFY(a.detailsShown());
    QCOMPARE(a.textItem()->text(), QStringLiteral("long"));
    a.hideDetails();
    QVERIFY(!a.detailsShown());
    QCOMPARE(a.textItem()->text(), QStringLiteral("short"));
    QTRY_COMPARE(replots.size(), 2);
}

void TstPlotAnnotation::removedWithTheAnnotation()
{
    QCustomPlot plot;
    auto a = std::make_unique<PlotAnnotation>();
    a->setPlot(&plot);
    a->setText("a", "b", 0, 0);
    auto b = std::make_unique<PlotAnnotation>();
    b->setPlot(&plot);
    b->setText("c", "d", 1, 1);
    QCOMPARE(plot.itemCount(), 2);
    a.reset();
    QCOMPARE(plot.itemCount(), 1);
    QCOMPARE(plot.item(0), b->textItem());

    // The plot cleared its items, or is gone: nothing left to remove.
    plot.clearItems();
    // clearItems has deleted b's item, so b must notice that it is gone; otherwise toggling and
    // then destroying b would reach a deleted object.
    b->toggleDetails();
    b.reset();
    auto other = std::make_unique<QCustomPlot>();
    PlotAnnotation c;
    c.setPlot(other.get());
    c.setText("e", "f", 0, 0);
    other.reset();
    c.toggleDetails();
    // A destroyed plot counts as no plot, so the result is the same as before any setPlot.
    QCOMPARE(c.setText("g", "h", 0, 0), -1);
}

void TstPlotAnnotation::highlight()
{
    PlotAnnotation a;
    a.setHighlight(120.5, 3.0, QColor(10, 20, 30, 40));
    QVERIFY(a.showHighlight());
    QCOMPARE(a.highlightCenter(), 120.5);
    QCOMPARE(a.highlightWidth(), 3.0);
    QCOMPARE(a.highlightColor(), QColor(10, 20, 30, 40));
}

QTEST_MAIN(TstPlotAnnotation)
#include "tst_plotannotation.moc"
