// Each plot widget replots once per processed frame, whatever reacts to the
// UI model's signals while it emits, and a widget that goes away during an
// emission is simply left out.

#include "AppTestSupport.h"
#include "SignalRecorder.h"
#include "TarnCustomPlot.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QtTest>

namespace {

zeftest::SyntheticFrame makeFrame(QString const& timestamp, int mode = 200)
{
    return zeftest::smallFrame(timestamp, 2048, mode);
}

} // namespace

// Each widget's sig_replotComplete is counted by a spy. The model's signals reach a widget through
// several handlers that ask for a replot, and one emission must still end in a single replot per
// widget.
class tst_ZefuiReplot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void init();
    void cleanup();
    void oneReplotPerEmission_data();
    void oneReplotPerEmission();
    void widgetGoneDuringEmission();

private:
    // Feeds the widgets as plot items would, each request a replot of its own.
    void wire(ZEFUI& ui);

    QScopedPointer<TarnCustomPlot> m_delay;
    QScopedPointer<TarnCustomPlot> m_spectral;
    QScopedPointer<QSignalSpy> m_delayReplots;
    QScopedPointer<QSignalSpy> m_spectralReplots;
};

// QtTest calls this before each test and each data row, so every row starts with new widgets and
// empty spies.
void tst_ZefuiReplot::init()
{
    m_delay.reset(new TarnCustomPlot);
    m_spectral.reset(new TarnCustomPlot);
    const QStringList names{"0", "1", "2", "3", "4", "5", "6", "7"};
    m_delay->setupGraph(names, "delay", "x", "y", TarnCustomPlot::Backend32);
    m_spectral->setupGraph(names, "spectral", "x", "y", TarnCustomPlot::Backend64);
    m_delay->resize(400, 300);
    m_spectral->resize(400, 300);
    m_delayReplots.reset(new QSignalSpy(m_delay.data(), &TarnCustomPlot::sig_replotComplete));
    m_spectralReplots.reset(new QSignalSpy(m_spectral.data(), &TarnCustomPlot::sig_replotComplete));
}

void tst_ZefuiReplot::cleanup()
{
    // The spies go before the widgets they watch. After widgetGoneDuringEmission the spectral pair
    // is already null, and resetting it again does nothing.
    m_delayReplots.reset();
    m_spectralReplots.reset();
    m_delay.reset();
    m_spectral.reset();
}

void tst_ZefuiReplot::wire(ZEFUI& ui)
{
    // The lambdas capture plain pointers. Each connection names its widget as the context object,
    // so Qt removes it when the widget is destroyed and the pointer is not used afterwards.
    TarnCustomPlot* delay = m_delay.data();
    TarnCustomPlot* spectral = m_spectral.data();
    connect(&ui, &ZEFUI::sig_newTimeDomainPlotData, delay,
            [delay](double start, double step, QVector<float> y, int trace) {
                delay->data_set_request(trace, start, step, y, true);
            });
    connect(&ui, &ZEFUI::sig_newReturnLossInsertionLoss, delay, [delay] { delay->replot_request(); });
    // This handler calls replot directly while others use replot_request; both kinds must merge
    // into the one replot.
    connect(&ui, &ZEFUI::sig_eventListChanged, delay, [delay] { delay->replot(); });
    connect(&ui, &ZEFUI::sig_newSpectralDomainPlotData, spectral,
            [spectral](QVector<double> x, QVector<double> y, int trace) {
                spectral->data_set_request(trace, x, y, true, true);
            });
    connect(&ui, &ZEFUI::sig_newSpectralGroupDelayData, spectral,
            [spectral](QVector<float> x, QVector<float> y, int trace) {
                spectral->data_set_request(trace, x, y, true, true);
            });
    connect(&ui, &ZEFUI::sig_rescalePlot, delay, [delay] { delay->rescale(); });
    connect(&ui, &ZEFUI::sig_rescalePlot, spectral, [spectral] { spectral->rescale(); });
    // Something else on the scene reacting to the bookkeeping signals.
    connect(&ui, &ZEFUI::sig_traceOptionsChanged, spectral, [spectral] { spectral->replot_request(); });
    connect(&ui, &ZEFUI::sig_traceNameListChanged, delay, [delay] { delay->replot_request(); });
    // Tells the model which widgets to hold together during an emission; without this the handlers
    // above would replot independently.
    ui.setPlotWidgets(delay, spectral);
}

void tst_ZefuiReplot::oneReplotPerEmission_data()
{
    // "first", "next" and "continuous" all end in the same processFrame call and differ only in
    // the preparation before it.
    QTest::addColumn<QString>("step");
    QTest::newRow("first frame, full path") << "first";
    QTest::newRow("next frame, full path") << "next";
    QTest::newRow("continuous path") << "continuous";
    QTest::newRow("refresh of two slots") << "refresh";
    QTest::newRow("display unit of two slots") << "units";
    QTest::newRow("cursor options of two slots") << "cursor";
}

void tst_ZefuiReplot::oneReplotPerEmission()
{
    QFETCH(QString, step);
    ZEFUI ui;
    // Brings the spectral widget into play too, with group delay as a second source of data for
    // slot 0.
    ui.setDisplaySpectralPlot(true);
    ui.setSpectralShowGroupDelay(0, true);
    for (int slot = 0; slot < 4; ++slot)
        ui.trace(slot)->setSpectralCursorLocation(4.0);
    wire(ui);
    const zeftest::SyntheticFrame a = makeFrame("a.000");
    const zeftest::SyntheticFrame b = makeFrame("b.000", 400);
    // Two loaded slots matter for the refresh, unit and cursor rows: a replot per trace would
    // count 2 instead of 1.
    if (step != "first") {
        ui.processFrame(0, a.spData, a.settings, a.ofdrData);
        ui.processFrame(1, b.spData, b.settings, b.ofdrData);
    }
    if (step == "continuous")
        ui.setMeasuringContinuous(true);
    // Drops the replots caused by the preparation, so the counts below belong to the step alone.
    m_delayReplots->clear();
    m_spectralReplots->clear();

    if (step == "refresh")
        ui.refreshPlot();
    else if (step == "units")
        ui.setDisplayUnits(StringCodes::Unit_ft);
    else if (step == "cursor")
        ui.setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(0.3f, 1.0f, 0.7f, "mm"));
    else
        ui.processFrame(0, a.spData, a.settings, a.ofdrData);

    // Exactly one is required: 0 would mean the plot was not updated, 2 that a request escaped the
    // batch.
    QCOMPARE(m_delayReplots->count(), 1);
    QCOMPARE(m_spectralReplots->count(), 1);
    // Depth 0 shows that each batch opened during the emission was closed again.
    QCOMPARE(m_delay->replotBatchDepth(), 0);
    QCOMPARE(m_spectral->replotBatchDepth(), 0);
    // Nothing was left queued for later.
    QCoreApplication::processEvents();
    QCOMPARE(m_delayReplots->count(), 1);
    QCOMPARE(m_spectralReplots->count(), 1);
}

void tst_ZefuiReplot::widgetGoneDuringEmission()
{
    ZEFUI ui;
    wire(ui);
    // Connected after wire, so the delay plot's handler for this signal runs first. The widget is
    // then deleted in the middle of the emission, its spy before it. When the second frame emits
    // the signal, both pointers are already null.
    connect(&ui, &ZEFUI::sig_eventListChanged, this, [this] {
        m_spectralReplots.reset();
        m_spectral.reset();
    });
    const zeftest::SyntheticFrame a = makeFrame("a.000");
    ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    QCOMPARE(m_delayReplots->count(), 1);
    QCOMPARE(m_delay->replotBatchDepth(), 0);
    // Later frames go on with the remaining widget.
    ui.processFrame(0, a.spData, a.settings, a.ofdrData);
    // The spy was not cleared, so 2 means one replot for each of the two frames.
    QCOMPARE(m_delayReplots->count(), 2);
}

// Plot widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_ZefuiReplot)
#include "tst_zefuireplot.moc"
