// The events table over the real delay plot item and UI model: distances
// from the selected event, deselecting, an empty list, hovering, the double-click
// zoom, the markers, the trace combo's re-emission (by slot, so a copy shows
// its own events), the reselection after a name change, the events of a
// processed frame in the table's formats, and the replots a frame costs.

#include "LogCapture.h"
#include "PlotPanelScene.h"
#include "StringCodes.h"
#include "SyntheticFrame.h"

#include <QtTest>

namespace {
const QVector<double> C_Spikes_ns{2.0, 6.0, 10.0};
} // namespace

class tst_EventTable : public zeftest::PlotPanelSuite {
    Q_OBJECT

private slots:
    void hiddenUntilShown();
    void distancesSelectionAndEmptyList();
    void hoverAndDoubleClickZoom();
    void markersFollowTheBoxAndTheList();
    void activationReemitsTheChosenSlot();
    void refreshOfEverySlotKeepsTheChosenTrace_data();
    void refreshOfEverySlotKeepsTheChosenTrace();
    void nameChangeReselects_data();
    void nameChangeReselects();
    void processedFrameInTheTable_data();
    void processedFrameInTheTable();
    void replotsPerFrame_data();
    void replotsPerFrame();
    void cellsKeepApartInEveryUnit_data();
    void cellsKeepApartInEveryUnit();

private:
    // Events of slot 0 at the given delays, emitted by the UI model as a
    // processed reflection trace's are; in ns a reflection's locations are
    // halved.
    void emitEvents(QVector<float> const& locations_ns)
    {
        ITYPE_MeasurementSettings settings;
        settings.setAcquisitionType(0);
        settings.setGroupIndex(1.4682f);
        settings.setTimestamp(QStringLiteral("01/02/2024 03:04:05.678"));
        const QVector<float> rl(100, -40.0f);
        const QVector<float> il(100, 0.5f);
        m_scene.ui->newMeasurementData(0, QVector<float>(100, -80.0f), {}, {}, rl, il, locations_ns,
                                       QVector<int>(locations_ns.size(), 0), 0.0f, 0.25f, settings);
    }
    // A fibre with three reflective spikes at C_Spikes_ns, level before and
    // after its front panel (a step there would open one long event), and
    // an RL window a few samples wide, so each spike makes an event.
    void feed(int slot, QString const& timestamp, int acquisitionType = 0)
    {
        m_scene.ui->setRlWidth(0.005);
        zeftest::SyntheticFibre fibre;
        fibre.n = 2048;
        fibre.scanRange_GHz = 100.0f;
        fibre.beforeFrontPanel_pts = 100;
        fibre.noiseFloor_dB = fibre.backscatter_dB;
        for (double at : C_Spikes_ns)
            fibre.spikes.append({at, -40.0});
        fibre.timestamp = timestamp;
        fibre.acquisitionType = acquisitionType;
        const zeftest::SyntheticFrame frame = zeftest::makeSyntheticFrame(fibre);
        m_scene.ui->processFrame(slot, frame.spData, frame.settings, frame.ofdrData);
    }
    int rows() const { return m_scene.find("eventList")->property("count").toInt(); }
    QStringList locationTexts() const
    {
        QStringList texts;
        for (int i = 0; i < rows(); ++i)
            texts << m_scene.text(QStringLiteral("eventLocation_%1").arg(i));
        return texts;
    }
    QString fixed(double value, int decimals) const { return QString::number(value, 'f', decimals); }
    QString length(double value) const { return fixed(value, m_scene.ui->lengthPrecision()); }
    // Where a cell's text is drawn, in the row's coordinates: it may spill
    // out of the cell on the side its alignment leaves open.
    QPair<double, double> drawn(QString const& name) const
    {
        QQuickItem* cell = m_scene.item(name);
        const double text = cell->implicitWidth();
        const int alignment = cell->property("horizontalAlignment").toInt();
        double left = cell->x();
        if (alignment == Qt::AlignRight)
            left += cell->width() - text;
        else if (alignment == Qt::AlignHCenter)
            left += (cell->width() - text) / 2;
        return {left, left + text};
    }
    QCPItemLine* highlight() const { return m_scene.delay->plot()->locationHighlightLine(); }
};

void tst_EventTable::hiddenUntilShown()
{
    QQuickItem* table = m_scene.item("eventTable");
    QVERIFY(!table->isVisible());
    QCOMPARE(table->width(), 0.0);
    m_scene.ui->setShowEvents(true);
    QVERIFY(table->isVisible());
    QVERIFY(table->width() > 0);
    // The rows take the sizing row's width plus its spacing, the table five
    // more on each side of them but one.
    emitEvents({3.0f});
    QCOMPARE(m_scene.item("eventRow_0")->width() + 5, table->width());
    // Every header fits its column, so that neighbours never touch.
    for (const char* name : {"eventLocationHeader", "eventDistanceHeader"}) {
        QQuickItem* header = m_scene.item(name);
        QVERIFY2(header->implicitWidth() <= header->parentItem()->width(), name);
    }
    for (const char* name : {"eventTypeHeader", "eventLossHeader", "eventILHeader"}) {
        QQuickItem* header = m_scene.item(name);
        QVERIFY2(header->implicitWidth() <= header->width(), name);
    }
}

void tst_EventTable::distancesSelectionAndEmptyList()
{
    m_scene.ui->setDisplayUnits(StringCodes::Unit_ns);
    m_scene.ui->setShowEvents(true);
    emitEvents({3.0f, 6.0f, 14.5f});
    QObject* table = m_scene.find("eventTable");
    QCOMPARE(rows(), 3);
    QCOMPARE(locationTexts(), (QStringList{length(1.5), length(3.0), length(7.25)}));
    QVERIFY(m_scene.shown("eventLocationHeader"));

    m_scene.click("eventDistancesCheck");
    QVERIFY(m_scene.shown("eventDistanceHeader"));
    QVERIFY(!m_scene.shown("eventLocationHeader"));
    QCOMPARE(locationTexts(), (QStringList{length(0), length(1.5), length(5.75)}));

    // A selection highlights the event and measures from it.
    m_scene.click("eventRow_1");
    QCOMPARE(table->property("selectedRow").toInt(), 1);
    QCOMPARE(table->property("zeroLocation").toDouble(), 3.0);
    QCOMPARE(locationTexts(), (QStringList{length(-1.5), length(0), length(4.25)}));
    QVERIFY(highlight() && highlight()->visible());
    QCOMPARE(highlight()->start->coords().x(), 3.0);

    // Clicking it again deselects; the plot keeps its highlight.
    m_scene.click("eventRow_1");
    QCOMPARE(table->property("selectedRow").toInt(), -1);
    QVERIFY(highlight()->visible());
    QCOMPARE(table->property("zeroLocation").toDouble(), 3.0);

    // An empty list keeps the reference and clears the highlight.
    emitEvents({});
    QCOMPARE(rows(), 0);
    QCOMPARE(table->property("zeroLocation").toDouble(), 3.0);
    QVERIFY(!highlight()->visible());

    // A new list measures from its first event again.
    emitEvents({4.0f, 5.0f});
    QCOMPARE(table->property("zeroLocation").toDouble(), 2.0);
    QCOMPARE(locationTexts(), (QStringList{length(0), length(0.5)}));
}

void tst_EventTable::hoverAndDoubleClickZoom()
{
    m_scene.ui->setDisplayUnits(StringCodes::Unit_ns);
    m_scene.ui->setShowEvents(true);
    emitEvents({3.0f, 6.0f, 14.5f});
    const QCPRange before = m_scene.delay->plot()->xAxis->range();
    // The row under the mouse is lit.
    m_scene.settle();
    QQuickItem* row = m_scene.item("eventRow_2");
    QTest::mouseMove(m_scene.window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_COMPARE(row->property("color").value<QColor>(), QColor("floralwhite"));
    QCOMPARE(m_scene.item("eventRow_1")->property("color").value<QColor>(), QColor("white"));
    m_scene.click("eventRow_2", true);
    const QCPRange range = m_scene.delay->plot()->xAxis->range();
    // Centred on the event, 2 x IL width + RL width wide.
    QVERIFY(range != before);
    QVERIFY2(qAbs(range.center() - 7.25) < 1e-9, qPrintable(QString::number(range.center())));
    QVERIFY(qAbs(range.size() - (2 * m_scene.ui->ilWidth() + m_scene.ui->rlWidth())) < 1e-9);
}

void tst_EventTable::markersFollowTheBoxAndTheList()
{
    m_scene.ui->setShowEvents(true);
    emitEvents({3.0f, 6.0f, 14.5f});
    ZEFCustomPlot* widget = m_scene.delay->plot();
    QCOMPARE(widget->numLocationMarkers(), 0);
    m_scene.click("eventMarkersCheck");
    QVERIFY(m_scene.delay->showEventMarkers());
    QCOMPARE(widget->numLocationMarkers(), 3);
    emitEvents({3.0f});
    QCOMPARE(widget->numLocationMarkers(), 1);
    m_scene.click("eventMarkersCheck");
    QVERIFY(!m_scene.delay->showEventMarkers());
    QCOMPARE(widget->numLocationMarkers(), 0);

    // Shown again, the table hands its box to the plot.
    m_scene.click("eventMarkersCheck");
    m_scene.ui->setShowEvents(false);
    m_scene.delay->setShowEventMarkers(false);
    m_scene.ui->setShowEvents(true);
    QVERIFY(m_scene.delay->showEventMarkers());
}

void tst_EventTable::activationReemitsTheChosenSlot()
{
    feed(0, QStringLiteral("01/02/2024 03:04:05.678"));
    m_scene.ui->setShowEvents(true);
    QCOMPARE(m_scene.find("eventTraceCombo")->property("currentIndex").toInt(), 0);
    const QVariantList source = m_scene.ui->eventList();
    QCOMPARE(source.size(), C_Spikes_ns.size());

    // Choosing the entry already shown re-emits it.
    QSignalSpy emitted(m_scene.ui, &ZEFUI::sig_eventListChanged);
    m_scene.choose("eventTraceCombo", 0);
    m_scene.choose("eventTraceCombo", 0);
    QCOMPARE(emitted.count(), 2);

    // A copy bears its source's name; with other thresholds it finds other
    // events, and choosing its row shows them.
    m_scene.ui->copyOFDR(0);
    QCOMPARE(m_scene.ui->traceNameList().value(1), m_scene.ui->traceNameList().value(0));
    m_scene.ui->setRlIlThreshold(1, 1000.0, -1000.0);
    m_scene.ui->refreshTrace(1);
    QCoreApplication::processEvents();
    m_scene.choose("eventTraceCombo", 0);
    QCOMPARE(rows(), source.size());
    m_scene.choose("eventTraceCombo", 1);
    const QVariantList copy = m_scene.ui->eventList();
    QVERIFY(copy.size() != source.size());
    QCOMPARE(rows(), copy.size());
    QCOMPARE(m_scene.find("eventTraceCombo")->property("currentIndex").toInt(), 1);
}

void tst_EventTable::refreshOfEverySlotKeepsTheChosenTrace_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("unitChange"); // else the plot is refreshed
    for (int chosen : {0, 1}) {
        QTest::addRow("slot %d, display unit changed", chosen) << chosen << true;
        QTest::addRow("slot %d, plot refreshed", chosen) << chosen << false;
    }
}

// Every slot is reprocessed in order: the table keeps the events of the
// trace its combo names, not the last slot's.
void tst_EventTable::refreshOfEverySlotKeepsTheChosenTrace()
{
    QFETCH(int, chosen);
    QFETCH(bool, unitChange);
    feed(0, QStringLiteral("01/02/2024 03:04:05.678"));
    m_scene.ui->copyOFDR(0);
    m_scene.ui->setRlIlThreshold(1, 1000.0, -1000.0);
    m_scene.ui->refreshTrace(1);
    m_scene.ui->setShowEvents(true);
    m_scene.choose("eventTraceCombo", chosen);
    const int count = rows();
    m_scene.choose("eventTraceCombo", 1 - chosen);
    QVERIFY(rows() != count);
    m_scene.choose("eventTraceCombo", chosen);
    QCOMPARE(rows(), count);

    QSignalSpy emitted(m_scene.ui, &ZEFUI::sig_eventListChanged);
    if (unitChange)
        m_scene.ui->setDisplayUnits(StringCodes::Unit_ft);
    else
        m_scene.ui->refreshPlot();
    QCOMPARE(emitted.count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(m_scene.find("eventTraceCombo")->property("currentIndex").toInt(), chosen);
    const QStringList shown = locationTexts();
    QCOMPARE(shown.size(), count);
    // What choosing the trace again shows.
    m_scene.choose("eventTraceCombo", chosen);
    QCOMPARE(locationTexts(), shown);
}

void tst_EventTable::nameChangeReselects_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("emissions");
    QTest::newRow("single measurements: re-emitted") << false << 2;
    QTest::newRow("measuring continuously: only reselected") << true << 1;
}

void tst_EventTable::nameChangeReselects()
{
    QFETCH(bool, continuous);
    QFETCH(int, emissions);
    // Slot 0 stays empty: the first named row is slot 1's.
    feed(1, QStringLiteral("01/02/2024 03:04:05.678"));
    m_scene.ui->setShowEvents(true);
    QObject* combo = m_scene.find("eventTraceCombo");
    QCOMPARE(combo->property("currentIndex").toInt(), 1);
    m_scene.ui->setMeasuringContinuous(continuous);

    QSignalSpy emitted(m_scene.ui, &ZEFUI::sig_eventListChanged);
    feed(1, QStringLiteral("01/02/2024 03:04:06.678"));
    QCOMPARE(emitted.count(), 1);
    // The combo rebuilt its rows; the reselection waits for that.
    QCOMPARE(combo->property("currentIndex").toInt(), 0);
    QTRY_COMPARE(combo->property("currentIndex").toInt(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(emitted.count(), emissions);
}

void tst_EventTable::processedFrameInTheTable_data()
{
    QTest::addColumn<int>("acquisitionType");
    QTest::newRow("reflection") << 0;
    QTest::newRow("transmission") << 1;
}

void tst_EventTable::processedFrameInTheTable()
{
    QFETCH(int, acquisitionType);
    const bool reflection = acquisitionType == 0;
    m_scene.ui->setShowEvents(true);
    feed(0, QStringLiteral("01/02/2024 03:04:05.678"), acquisitionType);
    const QVariantList events = m_scene.ui->eventList();
    QVERIFY(!events.isEmpty());
    QCOMPARE(rows(), events.size());
    QCOMPARE(m_scene.text("eventLossHeader"),
             reflection ? QStringLiteral("RL (dB)") : QStringLiteral("IL (dB)"));
    QCOMPARE(m_scene.shown("eventILHeader"), reflection);

    // The spikes are reflective events at their locations.
    const double perNs =
        m_scene.ui->unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    const double step = 0.02 * perNs;
    QVector<double> spikes;
    for (double at : C_Spikes_ns)
        spikes << at * perNs;
    for (int i = 0; i < events.size(); ++i) {
        const QVariantMap event = events[i].toMap();
        const QString row = QString::number(i);
        QCOMPARE(m_scene.text("eventNumber_" + row), QString::number(i + 1));
        QCOMPARE(m_scene.text("eventLocation_" + row), length(event["location"].toDouble()));
        QCOMPARE(m_scene.text("eventType_" + row), event["type"].toString());
        QCOMPARE(m_scene.text("eventLoss_" + row), fixed(event[reflection ? "RL" : "IL"].toDouble(), 2));
        QCOMPARE(m_scene.shown("eventIL_" + row), reflection);
        QCOMPARE(m_scene.text("eventIL_" + row), fixed(event["IL"].toDouble(), 2));
        for (int s = spikes.size() - 1; s >= 0; --s) {
            if (event["type"].toString() == QLatin1String("RL") &&
                qAbs(event["location"].toDouble() - spikes[s]) <= step)
                spikes.remove(s);
        }
    }
    if (reflection)
        QVERIFY2(spikes.isEmpty(), qPrintable(QStringLiteral("%1 spike(s) not listed").arg(spikes.size())));
}

void tst_EventTable::replotsPerFrame_data()
{
    QTest::addColumn<bool>("tableShown");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("replots");
    QTest::newRow("table hidden") << false << false << 1;
    QTest::newRow("table shown: the re-emission adds one") << true << false << 2;
    QTest::newRow("table shown, measuring continuously") << true << true << 1;
}

void tst_EventTable::replotsPerFrame()
{
    QFETCH(bool, tableShown);
    QFETCH(bool, continuous);
    QFETCH(int, replots);
    feed(0, QStringLiteral("01/02/2024 03:04:05.678"));
    m_scene.ui->setShowEvents(tableShown);
    m_scene.ui->setMeasuringContinuous(continuous);
    m_scene.settle();

    QSignalSpy delayReplots(m_scene.delay->plot(), &QCustomPlot::afterReplot);
    QSignalSpy spectralReplots(m_scene.spectral->plot(), &QCustomPlot::afterReplot);
    feed(0, QStringLiteral("01/02/2024 03:04:06.678"));
    QTRY_COMPARE(delayReplots.count(), replots);
    m_scene.settle();
    QCOMPARE(delayReplots.count(), replots);
    QCOMPARE(spectralReplots.count(), 0);
}

void tst_EventTable::cellsKeepApartInEveryUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("m") << int(StringCodes::Unit_m);
    QTest::newRow("ft") << int(StringCodes::Unit_ft);
    QTest::newRow("in") << int(StringCodes::Unit_in);
    QTest::newRow("mm") << int(StringCodes::Unit_mm);
    QTest::newRow("ns") << int(StringCodes::Unit_ns);
}

void tst_EventTable::cellsKeepApartInEveryUnit()
{
    QFETCH(int, unit);
    m_scene.ui->setDisplayUnits(unit);
    m_scene.ui->setShowEvents(true);
    // About 6 m and 13 m, and one past 99 m, as a reflection's delays.
    emitEvents({61.0f, 131.0f, 2000.0f});
    QCOMPARE(rows(), 3);
    const QStringList cells{"eventNumber_", "eventLocation_", "eventType_", "eventLoss_", "eventIL_"};
    // Locations, then distances from the last event: the widest are negative.
    for (const bool distances : {false, true}) {
        if (distances) {
            m_scene.click("eventDistancesCheck");
            m_scene.click("eventRow_2");
        }
        m_scene.settle();
        for (int row = 0; row < rows(); ++row) {
            const QString index = QString::number(row);
            const QQuickItem* rowItem = m_scene.item("eventRow_" + index);
            for (int i = 0; i < cells.size(); ++i) {
                const QPair<double, double> cell = drawn(cells[i] + index);
                const QString where = cells[i] + index + ": " + m_scene.text(cells[i] + index);
                QVERIFY2(cell.first >= 0 && cell.second <= rowItem->width(), qPrintable(where));
                if (i > 0)
                    QVERIFY2(drawn(cells[i - 1] + index).second < cell.first, qPrintable(where));
            }
        }
    }
    QVERIFY(m_scene.text("eventLocation_0").startsWith("-"));
}

QTEST_MAIN(tst_EventTable)
#include "tst_eventtable.moc"
