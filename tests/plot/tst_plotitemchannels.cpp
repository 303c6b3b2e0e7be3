// The plot host's channel stores, data slots, lookups, cursor read-outs,
// cursor placement and highlight windows. The item is set up without a
// window: everything here runs on the GUI thread against the widget.

#include "LogCapture.h"
#include "MetaMethods.h"
#include "PlotTestValues.h"
#include "QCPBackendGraph.h"
#include "TarnCustomPlotItem.h"
#include "TarnCustomPlotTouch.h"

#include <QApplication>
#include <QMetaProperty>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using zeftest::LogCapture;
using zeftest::LogLine;
using zeftest::ramp;
using zeftest::sameDouble;
using zeftest::WantMethod;

namespace {

// Serves the data tables as a marker as well as an input: a hidden rectangle, a cursor that stays,
// a read-out with no sample behind it. NaN does not equal itself under ==, so the tests look for
// it with std::isnan or sameDouble.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Opens the protected drag width of the plot widget for reading, so that the rectangle tests can
// compare it with the widths set on the item.
class DragWidthPlot : public TarnCustomPlotTouch {
public:
    double dragWidth() const { return m_cursorDragWidth; }
};

// The using declarations make protected stores and flags of the item readable from the tests. The
// helpers below add a record of the annotation calls and read the plot's rectangles and cursors
// directly, past the item's own read-outs.
class TestItem : public TarnCustomPlotItem {
public:
    using TarnCustomPlotItem::m_channelIL;
    using TarnCustomPlotItem::m_channelRL;
    using TarnCustomPlotItem::m_channelXInc;
    using TarnCustomPlotItem::m_channelXStart;
    using TarnCustomPlotItem::m_cursorType;
    using TarnCustomPlotItem::m_rescalePending;

    // The default plot is a DragWidthPlot, and widget() depends on that. A test that passes in
    // another kind of plot must not call widget().
    explicit TestItem(TarnCustomPlotTouch* plot = new DragWidthPlot()) : TarnCustomPlotItem(nullptr, plot) {}

    // Channels in the order in which the item asked for their annotations. Repeats are kept, so
    // the list also tells how often each channel was drawn.
    QList<int> annotationChannels;
    // Replaces the base implementation: the call is noted and nothing is drawn for it.
    void drawAnnotationHighlights(int const& channel) override { annotationChannels << channel; }

    // An unchecked downcast, valid only while the item holds the default plot from the
    // constructor.
    DragWidthPlot* widget() const { return static_cast<DragWidthPlot*>(plot()); }
    QList<QCPItemRect*> rects() const
    {
        // The order is part of the contract with rectangles_data(), whose edge list holds a left
        // and a right x for each rectangle in this same sequence. Tests also index it directly,
        // with 2 and 3 as the IL bands before and after.
        return {m_rl1Rect, m_rl2Rect, m_ilBeforeRect, m_ilAfterRect, m_spectralRect};
    }
    double cursor(int index) const
    {
        // The position comes from the plot itself, so it can differ from cursorProperties() until
        // the item recalculates its read-outs.
        TarnCustomPlot::CustomPlotDescription d;
        plot()->getCursor(d, index);
        return d.position;
    }
};

// An item set up and shown, 400 x 300.
std::unique_ptr<TestItem> shownItem()
{
    // Showing the item is what sets it up: graphs and cursor operations work only after
    // setVisible(true). The size is given first, so the set-up already finds 400 x 300.
    auto item = std::make_unique<TestItem>();
    item->setSize(QSizeF(400, 300));
    item->setVisible(true);
    return item;
}

LogLine warning(QString text)
{
    // Expected log entries are built at warning level, so a message with the right text but
    // another severity does not match.
    return LogLine{QtWarningMsg, text};
}

QString plotAreaWarning(QString range)
{
    // The quote marks belong to the expected text: one opens after the signature and one closes at
    // the very end. The range is passed in ready formatted, as in "[-1:1]".
    return "void TarnCustomPlotItem::getPlotArea(double, double, QVector<double>&, QVector<double>&, const "
           "int&) \": ERROR plot item range " +
           range + " is outside the available data range.\"";
}

} // namespace

// Qt Test runs the private slots as test functions and feeds a slot such as readouts() from the
// rows of readouts_data(). The names must therefore stay in step, and a column name in a _data
// slot must match the QFETCH that reads it.
class TstPlotItemChannels : public QObject {
    Q_OBJECT
private slots:
    void metaObject();
    void cursorPropertiesFromQml();
    void xStartAndStep_data();
    void xStartAndStep();
    void drawingAndSharing();
    void hiddenItemKeepsStores();
    void channelsBeyondGraphsAndStores();
    void locationToIndex_data();
    void locationToIndex();
    void getPlotArea();
    void readouts_data();
    void readouts();
    void readoutSignals();
    void rectangles_data();
    void rectangles();
    void widthChangeMovesBothBands();
    void bandColourOnThePlot();
    void setCursorTypeBeforeSetUp();
    void bringIntoView();
    void broughtIntoViewIsDrawn_data();
    void broughtIntoViewIsDrawn();
    void highlightLocation();
    void snapCursorToPeak_data();
    void snapCursorToPeak();
    void eventList();
    void spectralCursorMoved();
};

void TstPlotItemChannels::metaObject()
{
    // The static meta-object is enough here, so no item is created. Scene bindings and
    // string-based connections find members through these names, which is why renaming a signal,
    // slot or parameter has to show up as a failure.
    const QMetaObject& mo = TarnCustomPlotItem::staticMetaObject;
    using M = QMetaMethod;
    // Each entry gives the kind, the normalized signature and the parameter names. Normalized
    // means that const references are written as plain values, so a slot taking const QString& is
    // listed as (QString).
    zeftest::compareOwnMethods(
        mo,
        {
            {M::Signal, "domainChanged(PlotDomain)", {"domain"}},
            {M::Signal, "xUnitsChanged(QString)", {"xUnits"}},
            {M::Signal, "yUnitsChanged(QString)", {"yUnits"}},
            {M::Signal, "xLabelChanged(QString)", {"xLabel"}},
            {M::Signal, "yLabelChanged(QString)", {"yLabel"}},
            {M::Signal, "showEventMarkersChanaged(bool)", {"showEventMarkers"}},
            {M::Signal, "cursorPropertiesChanged()", {}},
            {M::Signal, "graphVisibleChanged(QVector<bool>)", {"graphVisible"}},
            {M::Signal, "axisRectGeometryChanged(QRectF)", {"axisRectGeometry"}},
            {M::Signal, "spectralCursorLocationChanged(double)", {"location"}},
            {M::Signal, "spectralCursorMoveFinished(double)", {"location"}},
            {M::Slot, "setDomain(PlotDomain)", {"domain"}},
            {M::Slot, "setXUnits(QString)", {"xUnits"}},
            {M::Slot, "setYUnits(QString)", {"yUnits"}},
            {M::Slot, "setXLabel(QString)", {"xLabel"}},
            {M::Slot, "setYLabel(QString)", {"yLabel"}},
            {M::Slot, "cursorMoved(int,double,bool)", {"cursorIndex", "position", "stillMoving"}},
            {M::Slot, "snapCursorToPeak(int,double)", {"cursorIndex", "position"}},
            {M::Slot, "setVerticalCursor1(double)", {"verticalCursor1"}},
            {M::Slot, "setVerticalCursor2(double)", {"verticalCursor2"}},
            {M::Slot, "setHorizontalCursor1(double)", {"horizontalCursor1"}},
            {M::Slot, "setHorizontalCursor2(double)", {"horizontalCursor2"}},
            {M::Slot, "setSpectralCursor(double)", {"spectralCursor"}},
            {M::Slot, "setRlWidth(double)", {"rlWidth"}},
            {M::Slot, "setIlWidth(double)", {"ilWidth"}},
            {M::Slot, "setCursorProperties(CursorProperties)", {"newCursorProperties"}},
            {M::Slot, "setGraphVisible(QVector<bool>)", {"graphVisible"}},
            {M::Slot, "setGraphVisibility(int,bool)", {"graphNum", "visible"}},
            {M::Slot, "setLegendVisibility(bool)", {"visible"}},
            {M::Slot, "setSpectralWidth(double)", {"spectralWidth"}},
            {M::Slot, "setShowEventMarkers(bool)", {"showEventMarkers"}},
            {M::Slot, "rescale()", {}},
            {M::Slot, "newPlotData(QVector<double>,QVector<double>,int)", {"x", "y", "channel"}},
            {M::Slot, "newPlotData(QVector<float>,QVector<float>,int)", {"x", "y", "channel"}},
            {M::Slot, "newPlotData(double,double,QVector<float>,int)", {"xStart", "xInc", "y", "channel"}},
            {M::Slot, "newPlotLabel(QString,QString,int)", {"label", "details", "channel"}},
            {M::Slot,
             "newReturnLossInsertionLoss(QVector<double>,QVector<double>,int)",
             {"rl", "il", "channel"}},
            {M::Slot,
             "newReturnLossInsertionLoss(QVector<float>,QVector<float>,int)",
             {"rl", "il", "channel"}},
            {M::Slot, "newXUnits(QString)", {"units"}},
            {M::Slot, "newCursorLocation(double)", {"location"}},
            {M::Slot, "newEventList(QVariantList)", {"eventList"}},
            {M::Slot, "highlightLocation(int)", {"locationIndex"}},
            {M::Slot, "clearLocationHighlight()", {}},
            {M::Slot, "zoomToLocation(double,double)", {"location", "width"}},
            {M::Slot, "zoomToLocation(double)", {"location"}},
            {M::Slot, "graphClicked(QCPAbstractPlottable*)", {"plottable"}},
            {M::Slot, "onCustomReplot()", {}},
            {M::Slot, "updateCustomPlotSize()", {}},
            {M::Method, "initCustomPlot()", {}},
            {M::Method, "setCursorType(int)", {"cursorType"}},
            {M::Method, "setData(QVector<double>,QVector<double>)", {"x", "y"}},
            {M::Method, "setVisible(bool)", {"visible"}},
            {M::Method, "toggleLegendDetails()", {}},
        });
    // A failed check inside the helper returns only from the helper. Without this test the
    // function would carry on with a method table already known to be wrong.
    if (QTest::currentTestFailed())
        return;
    // The three protected slots come last among the slots; the width of
    // zoomToLocation is a default argument.
    const int own = mo.methodOffset();
    // Starting at methodOffset() leaves out what the item inherits, so the access check covers the
    // class's own signals, slots and invokable methods.
    for (int i = own; i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        const bool isProtected =
            m.name() == "graphClicked" || m.name() == "onCustomReplot" || m.name() == "updateCustomPlotSize";
        QCOMPARE(m.access(), isProtected ? QMetaMethod::Protected : QMetaMethod::Public);
    }
    // For a default argument moc registers a second, shorter method and marks it as cloned. This
    // lookup fails if the default is removed, or if it is replaced by a separate overload, which
    // would not carry the mark.
    const int cloned = mo.indexOfMethod("zoomToLocation(double)");
    QVERIFY(mo.method(cloned).attributes() & QMetaMethod::Cloned);

    struct Prop {
        const char* name;
        const char* type;
        const char* notify;
    };
    // The rows follow the declaration order of the properties, because the loop below pairs them
    // by position. A property inserted in the middle of the class needs its row at the same place.
    const Prop props[] = {
        {"domain", "PlotDomain", "domainChanged"},
        {"xUnits", "QString", "xUnitsChanged"},
        {"yUnits", "QString", "yUnitsChanged"},
        {"xLabel", "QString", "xLabelChanged"},
        {"yLabel", "QString", "yLabelChanged"},
        {"showEventMarkers", "bool", "showEventMarkersChanaged"},
        {"cursorProperties", "CursorProperties", "cursorPropertiesChanged"},
        {"graphVisible", "QVector<bool>", "graphVisibleChanged"},
    };
    // Nine is the eight writable properties of the table plus axisRectGeometry, which is checked
    // on its own because it has no setter.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 9);
    for (int i = 0; i < 8; ++i) {
        // Property indices count from the root base class, so the offset has to be added before
        // the table index.
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(p.name(), props[i].name);
        QCOMPARE(p.typeName(), props[i].type);
        QVERIFY(p.isReadable() && p.isWritable());
        QCOMPARE(p.notifySignal().name(), QByteArray(props[i].notify));
    }
    // Where the plot put its axis rect: the scene only reads it.
    const QMetaProperty axisRect = mo.property(mo.propertyOffset() + 8);
    QCOMPARE(axisRect.name(), "axisRectGeometry");
    QCOMPARE(axisRect.typeName(), "QRectF");
    QVERIFY(axisRect.isReadable() && !axisRect.isWritable());
    QCOMPARE(axisRect.notifySignal().name(), QByteArray("axisRectGeometryChanged"));

    QCOMPARE(mo.enumeratorCount() - mo.enumeratorOffset(), 2);
    const QMetaEnum domain = mo.enumerator(mo.indexOfEnumerator("PlotDomain"));
    QCOMPARE(domain.keyCount(), 2);
    QCOMPARE(domain.keyToValue("SpectralDomain"), 1);
    const QMetaEnum types = mo.enumerator(mo.indexOfEnumerator("CursorTypes"));
    const char* names[] = {"NoCursor", "SingleCursor", "VerticalCursors", "HorizontalCursors",
                           "SpectralCursor"};
    // The values are fixed as well as the names: rectangles_data() passes types as bare numbers, 1
    // for the single cursor up to 4 for the spectral one, and a reordered enumeration would
    // silently change what they select.
    QCOMPARE(types.keyCount(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(types.keyToValue(names[i]), i);
}

void TstPlotItemChannels::cursorPropertiesFromQml()
{
    const QMetaObject& mo = CursorProperties::staticMetaObject;
    // The position in this list matters beyond the name check. Index i is also the seed for the
    // value written to the field later, so 1 is cursor2_X and 3 is cursor1_Y.
    const char* names[] = {"cursor1_X",
                           "cursor2_X",
                           "verticalCursors_diff",
                           "cursor1_Y",
                           "cursor1_RL",
                           "cursor1_IL",
                           "cursor2_Y",
                           "cursor2_RL",
                           "cursor2_IL",
                           "verticalCursors_IL",
                           "horizontalCursor1_Y",
                           "horizontalCursor2_Y",
                           "horizontalCursors_diff",
                           "spectralCursor_X",
                           "spectralCursor1_Y1",
                           "spectralCursor1_Y2",
                           "spectralCursor2_Y1",
                           "spectralCursor2_Y2",
                           "spectralCursorDiff_Y1",
                           "spectralCursorDiff_Y2",
                           "spectralCursor_Y1Type",
                           "spectralCursor_Y2Type"};
    // No offset is subtracted, so the count holds for the whole gadget and a new field has to be
    // added to the list.
    QCOMPARE(mo.propertyCount(), 22);
    for (int i = 0; i < 22; ++i) {
        QCOMPARE(mo.property(i).name(), names[i]);
        QVERIFY(mo.property(i).isWritable());
    }

    TestItem item;
    // A fresh record already holds five zeros per vector, one for each channel, before any
    // calculation has run.
    QCOMPARE(item.cursorProperties().cursor1_Y, QVector<double>(5, 0.0));
    QSignalSpy changed(&item, &TarnCustomPlotItem::cursorPropertiesChanged);
    // The engine is declared after the item and so is destroyed before it. The context property is
    // a plain pointer to the item, which must outlive the context.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("plotItem", &item);

    // Each field written from the scene, through a copy and directly.
    QString script = "(function() { var p = plotItem.cursorProperties;";
    // The field at index i gets a value derived from i: a vector [i, i+1, ..., i+4], the integer
    // i, or i + 0.5. Fields of the same type thus differ from one another, and an accessor wired
    // to the wrong member is noticed when the record is read back.
    for (int i = 0; i < 22; ++i) {
        const QMetaProperty prop = mo.property(i);
        const QString value = prop.userType() == qMetaTypeId<QVector<double>>()
                                  ? QString("[%1, %1 + 1, %1 + 2, %1 + 3, %1 + 4]").arg(i)
                              : prop.userType() == QMetaType::Int ? QString::number(i)
                                                                  : QString::number(i + 0.5);
        script += QString(" p.%1 = %2;").arg(prop.name(), value);
    }
    // Assigning p stores cursor2_X as 1.5, its seed value; the direct write afterwards replaces it
    // with 42.25. The returned cursor1_Y[0] is the first entry of the vector seeded with 3.
    script += " plotItem.cursorProperties = p; plotItem.cursorProperties.cursor2_X = 42.25;"
              " return plotItem.cursorProperties.cursor1_Y[0]; })()";
    QQmlExpression expr(engine.rootContext(), nullptr, script);
    const QVariant result = expr.evaluate();
    // A script error would otherwise look like a wrong value, so the engine's message is reported
    // before the result is used.
    QVERIFY2(!expr.hasError(), qPrintable(expr.error().toString()));
    QCOMPARE(result.toDouble(), 3.0);
    // Every write from the scene stores the whole record (a field written
    // through a reference writes the record back at once).
    QVERIFY(changed.size() >= 2);

    // The second half of the round trip reads the fields in C++ through the gadget's properties,
    // with the same seeds as in the script.
    const CursorProperties p = item.cursorProperties();
    for (int i = 0; i < 22; ++i) {
        const QMetaProperty prop = mo.property(i);
        const QVariant got = prop.readOnGadget(&p);
        if (prop.userType() == qMetaTypeId<QVector<double>>())
            QCOMPARE(got.value<QVector<double>>(),
                     (QVector<double>{double(i), i + 1.0, i + 2.0, i + 3.0, i + 4.0}));
        else if (prop.userType() == QMetaType::Int)
            QCOMPARE(got.toInt(), i);
        else
            QCOMPARE(got.toDouble(), i == 1 ? 42.25 : i + 0.5);
    }

    // A vector of another length is kept at five entries.
    QQmlExpression shortVector(engine.rootContext(), nullptr,
                               "(function() { var p = plotItem.cursorProperties; p.cursor2_RL = [7, 8];"
                               " p.cursor2_IL = [1, 2, 3, 4, 5, 6, 7]; plotItem.cursorProperties = p;"
                               " return plotItem.cursorProperties.cursor2_RL.length; })()");
    // The length seen by the script is five although two values were assigned, so the padding is
    // already in place when the scene reads the vector back.
    QCOMPARE(shortVector.evaluate().toInt(), 5);
    QVERIFY(!shortVector.hasError());
    const QVector<double> rl = item.cursorProperties().cursor2_RL;
    // The given values keep their places from the front: [7, 8] becomes 7, 8, NaN, NaN, NaN. The
    // longer vector loses its tail, so [1 ... 7] ends at 5.
    QCOMPARE(rl.mid(0, 2), (QVector<double>{7, 8}));
    QVERIFY(std::isnan(rl[2]) && std::isnan(rl[3]) && std::isnan(rl[4]));
    QCOMPARE(item.cursorProperties().cursor2_IL, (QVector<double>{1, 2, 3, 4, 5}));
    // The computation still writes all five entries.
    item.calcCursorProperties();
    // The calculation must find five entries whatever the scene stored before, since it fills one
    // per channel.
    QCOMPARE(item.cursorProperties().cursor2_RL.size(), 5);

    // Writing the record unchanged still notifies.
    changed.clear();
    // There is no comparison with the old record, so a caller that sets an equal value still
    // causes one notification. A binding that writes the record in reply to this signal would have
    // to guard itself.
    item.setCursorProperties(item.cursorProperties());
    QCOMPARE(changed.size(), 1);
}

void TstPlotItemChannels::xStartAndStep_data()
{
    QTest::addColumn<int>("form"); // 0 double pair, 1 float pair
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::newRow("double, empty") << 0 << QVector<double>{} << 0.0 << 0.0;
    QTest::newRow("double, one value") << 0 << QVector<double>{1530.5} << 1530.5 << 0.0;
    // The step comes from the first two keys alone: 1.75 - 1.5 = 0.25. The third key, 9, does not
    // fit that step and has no influence.
    QTest::newRow("double, two values") << 0 << QVector<double>{1.5, 1.75, 9} << 1.5 << 0.25;
    QTest::newRow("float, empty") << 1 << QVector<double>{} << 0.0 << 0.0;
    QTest::newRow("float, one value") << 1 << QVector<double>{2.5} << 2.5 << 0.0;
    // For the float form the keys are narrowed before the start and the step are taken. Here both
    // keys are exact in single precision, so the result equals that of the double form.
    QTest::newRow("float, 1.5 and 1.75") << 1 << QVector<double>{1.5, 1.75} << 1.5 << 0.25;
    // 1e8 - 0.1 is 1e8 in single precision.
    QTest::newRow("float, single-precision step") << 1 << QVector<double>{0.1, 1e8} << double(0.1f) << 1e8;
}

void TstPlotItemChannels::xStartAndStep()
{
    QFETCH(int, form);
    QFETCH(QVector<double>, x);
    QFETCH(double, start);
    QFETCH(double, step);
    // The same expectations hold for an item that was never shown and for one that was, as filling
    // the stores does not depend on the set-up.
    for (bool shown : {false, true}) {
        TestItem item;
        if (shown)
            item.setVisible(true);
        // One y per key, with -3 chosen because single precision holds it exactly. The comparison
        // with the float store then needs no tolerance.
        QVector<double> y(x.size(), -3.0);
        if (form == 0) {
            item.newPlotData(x, y, 2);
        } else {
            QVector<float> xf, yf;
            for (double v : x)
                xf << float(v);
            for (double v : y)
                yf << float(v);
            item.newPlotData(xf, yf, 2);
        }
        // With fewer than two keys there is no difference to take, so the step is 0; with no key
        // at all the start is 0 as well.
        QCOMPARE(item.m_channelXStart.at(2), start);
        QCOMPARE(item.m_channelXInc.at(2), step);
        QCOMPARE(item.channelData(2), QVector<float>(x.size(), -3.0f));
    }
}

void TstPlotItemChannels::drawingAndSharing()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    QVERIFY(item->m_rescalePending);

    // Delay-domain floats: the channel store and the graph's formula store
    // keep the caller's buffer.
    const QVector<float> trace = ramp(1000, -50.0f, 0.01f);
    item->newPlotData(10.0, 0.5, trace, 1);
    // Equal pointers prove that the implicitly shared buffer was passed along without a deep copy.
    // Comparing the values would pass after a copy too. The trace is const, so nothing here
    // detaches it by accident.
    QCOMPARE(item->channelData(1).constData(), trace.constData());
    QCPBackendGraph* g1 = plot->backendGraph(1);
    QCOMPARE(g1->data32()->values().constData(), trace.constData());
    // An evenly spaced trace needs no key vector. The graph stores start and step and works out
    // the key of sample i as start + i * step.
    QCOMPARE(g1->data32()->start(), 10.0);
    QCOMPARE(g1->data32()->step(), 0.5);
    QCOMPARE(item->annotationChannels, QList<int>{1});
    // The first visible data rescaled all axes, once.
    QVERIFY(!item->m_rescalePending);
    // The last of 1000 samples lies at 10 + 999 * 0.5 = 509.5, so the axis ends there and not at
    // 510.
    QCOMPARE(plot->xAxis->range(), QCPRange(10.0, 10.0 + 999 * 0.5));
    // A range that no data here would produce. If it survives the next trace, no rescale took
    // place.
    plot->xAxis->setRange(0, 1);
    item->newPlotData(0.0, 1.0, ramp(10), 0);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 1));
    // A unit change asks for the next rescale.
    item->setYUnits("mV");
    item->newPlotData(0.0, 1.0, ramp(10), 0);
    // The rescale covers the graphs together: channel 0 now starts at 0, and channel 1 still ends
    // at 509.5.
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 499.5 + 10));

    // Float pairs: the channel store shares y; the graph its non-sequential store.
    const QVector<float> xs = ramp(100, 0, 0.5f), ys = ramp(100, -10.0f, 0.1f);
    item->newPlotData(xs, ys, 3);
    QCOMPARE(item->channelData(3).constData(), ys.constData());
    // Data handed over as pairs goes to the store with explicit keys even when, as here, the keys
    // are evenly spaced.
    QVERIFY(plot->backendGraph(3)->is32BitNSBackend());
    QCOMPARE(plot->backendGraph(3)->data32NS()->values().constData(), ys.constData());

    // Delay-domain pairs are trusted to be in key order; spectral ones are sorted.
    item->newPlotData(QVector<float>{3, 2, 1}, QVector<float>{30, 20, 10}, 2);
    QCOMPARE(plot->backendGraph(2)->data32NS()->keys(), (QVector<float>{3, 2, 1}));
    // Start and step are taken from the first two keys as they stand, so falling keys give a
    // negative step: 2 - 3 = -1.
    QCOMPARE(item->m_channelXStart.at(2), 3.0);
    QCOMPARE(item->m_channelXInc.at(2), -1.0);
    item->setDomain(TarnCustomPlotItem::SpectralDomain);
    item->newPlotData(QVector<float>{3, 2, 1}, QVector<float>{30, 20, 10}, 2);
    QCOMPARE(plot->backendGraph(2)->data32NS()->keys(), (QVector<float>{1, 2, 3}));
    QCOMPARE(plot->backendGraph(2)->data32NS()->values(), (QVector<float>{10, 20, 30}));
    // Sorting applies to the graph's copy. The channel store keeps the caller's order, so the same
    // index can mean different samples in the two.
    QCOMPARE(item->channelData(2), (QVector<float>{30, 20, 10}));
    item->setDomain(TarnCustomPlotItem::TimeDomain);
    // Drops the annotation calls of the two channel 2 traces, so that the list checked at the end
    // holds just the other channels.
    item->annotationChannels.removeAll(2);

    // Double pairs: single precision once in the store, doubles in the graph.
    const QVector<double> xd{1.0, 2.0, 3.0}, yd{0.1, 1e300, -1e300};
    item->newPlotData(xd, yd, 4);
    // 1e300 is beyond single precision and turns into infinity in the channel store, while the
    // graph still returns it unchanged as a double.
    QCOMPARE(item->channelData(4), (QVector<float>{0.1f, std::numeric_limits<float>::infinity(),
                                                   -std::numeric_limits<float>::infinity()}));
    QCOMPARE(plot->graph(4)->dataCount(), 3);
    QCOMPARE(plot->graph(4)->dataMainValue(1), 1e300);
    // One entry for each trace drawn in this test, channel 2 aside: channel 1, channel 0 twice,
    // then the float pairs and the double pairs.
    QCOMPARE(item->annotationChannels, (QList<int>{1, 0, 0, 3, 4}));
}

void TstPlotItemChannels::hiddenItemKeepsStores()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    // Hidden after the set-up, so the graphs exist and could take data. That they stay empty is
    // due to the visibility alone.
    item->setVisible(false);
    QSignalSpy readouts(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
    // The setter only stores the position. The single notification counted below therefore comes
    // from the data that follows.
    item->setVerticalCursor1(3);
    item->newPlotData(0.0, 1.0, ramp(10, 100), 0);
    QCOMPARE(item->channelData(0), ramp(10, 100));
    QCOMPARE(readouts.size(), 1);
    // Cursor 1 at 3 reads sample 3 of a ramp that starts at 100 and rises by 1, which is 103.
    // Read-outs are kept up to date even while nothing is drawn.
    QCOMPARE(item->cursorProperties().cursor1_Y[0], 103.0);
    item->newPlotData(QVector<float>{1, 2}, QVector<float>{5, 6}, 1);
    item->newPlotData(QVector<double>{1, 2}, QVector<double>{5, 6}, 2);
    QCOMPARE(readouts.size(), 3);
    for (int g = 0; g < plot->graphCount(); ++g)
        QCOMPARE(plot->graph(g)->dataCount(), 0);
    // Nothing was drawn, so the request to rescale is still open and waits for the first data that
    // arrives while the item is visible.
    QVERIFY(item->m_rescalePending);
    QVERIFY(item->annotationChannels.isEmpty());

    // Never shown: the same, without a set-up.
    TestItem never;
    never.newPlotData(0.0, 1.0, ramp(4), 0);
    QVERIFY(!never.isInitialized());
    // The graphs are made during the set-up, so there are none here, yet the channel store has
    // taken the samples.
    QCOMPARE(never.plot()->graphCount(), 0);
    QCOMPARE(never.channelData(0).size(), 4);
}

void TstPlotItemChannels::channelsBeyondGraphsAndStores()
{
    // Created before the item, so that the messages of the set-up and of every later call are
    // captured.
    LogCapture log;
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    QCOMPARE(item->channelCount(), 5);
    QCOMPARE(item->m_channelRL.size(), 5);

    // Channel 6 draws into graph 0 and keeps its own store; the stores grow together.
    const QVector<float> y = ramp(20, 1);
    // The channel number picks the store, growing it when needed, while the plot has five graphs
    // and falls back to graph 0. Growing to index 6 makes seven stores.
    item->newPlotData(5.0, 2.0, y, 6);
    QCOMPARE(item->channelCount(), 7);
    QCOMPARE(item->m_channelXStart.size(), 7);
    QCOMPARE(item->m_channelXInc.size(), 7);
    // Channel 5 was skipped over when the stores grew, so it exists with start 0 and no feed of
    // its own.
    QCOMPARE(item->m_channelXStart.at(5), 0.0);
    QCOMPARE(item->channelData(6).constData(), y.constData());
    QCOMPARE(item->m_channelXStart.at(6), 5.0);
    // Graph 0 now shows the samples of channel 6, but the store of channel 0 is untouched. Lookups
    // on channel 0 must not be taken as describing what graph 0 displays.
    QVERIFY(item->channelData(0).isEmpty());
    QCOMPARE(plot->backendGraph(0)->data32()->values().constData(), y.constData());
    QCOMPARE(item->annotationChannels, QList<int>{6});
    // A request for less than the current capacity is ignored. Shrinking would throw away samples
    // of higher channels.
    item->ensureChannelCapacity(3);
    QCOMPARE(item->channelCount(), 7);

    // RL and IL keep five channels: others are refused with a warning; a
    // negative data channel likewise.
    item->newReturnLossInsertionLoss(QVector<float>{1}, QVector<float>{2}, 5);
    item->newReturnLossInsertionLoss(QVector<double>{1}, QVector<double>{2}, -1);
    item->newPlotData(0.0, 1.0, y, -2);
    // The refused calls left the sizes as they were: the check on the channel comes before
    // anything is resized or written.
    QCOMPARE(item->m_channelRL.size(), 5);
    QCOMPARE(item->m_channelIL.size(), 5);
    QCOMPARE(item->channelCount(), 7);
    // Each message starts with the full signature of the function that refused the call, which
    // tells the float and the double overload apart.
    ZEF_EXPECT_LOG(
        log,
        {warning("void TarnCustomPlotItem::newReturnLossInsertionLoss(QVector<float>, QVector<float>, int) "
                 ": ERROR invalid channel: 5"),
         warning("void TarnCustomPlotItem::newReturnLossInsertionLoss(QVector<double>, QVector<double>, "
                 "int) : ERROR invalid channel: -1"),
         warning("void TarnCustomPlotItem::newPlotData(double, double, QVector<float>, int) : ERROR "
                 "invalid channel: -2")});

    // RL and IL: shared floats, converted doubles; read-outs only in the time domain.
    QSignalSpy readouts(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
    const QVector<float> rl = ramp(5, -40);
    // RL and IL may have different lengths; here five values go with two. Each is looked up later
    // against its own size.
    item->newReturnLossInsertionLoss(rl, QVector<float>{1, 2}, 4);
    QCOMPARE(item->m_channelRL.at(4).constData(), rl.constData());
    item->newReturnLossInsertionLoss(QVector<double>{-1.5, 2}, QVector<double>{3}, 2);
    QCOMPARE(item->m_channelRL.at(2), (QVector<float>{-1.5f, 2.0f}));
    QCOMPARE(item->m_channelIL.at(2), QVector<float>{3.0f});
    QCOMPARE(readouts.size(), 2);
    item->setDomain(TarnCustomPlotItem::SpectralDomain);
    item->newReturnLossInsertionLoss(rl, rl, 0);
    // Neither the change of domain nor the spectral data raised the count. The values are stored
    // all the same, as the next check shows.
    QCOMPARE(readouts.size(), 2);
    QCOMPARE(item->m_channelIL.at(0).constData(), rl.constData());
    ZEF_EXPECT_NO_LOG(log);
}

void TstPlotItemChannels::locationToIndex_data()
{
    QTest::addColumn<double>("location");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("flagBefore");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("outOfRange");
    // Channel 2: start 0, step 0.5, 10 samples; channel 0: start 100, step
    // 2, 4 samples; channel 1: step 0; channel 3: empty, step 1.
    QTest::newRow("inside") << 2.26 << 2 << false << 4 << false;
    // -0.1 / 0.5 = -0.2, and truncation toward zero gives 0, so positions less than one step
    // before the start still count as the first sample.
    QTest::newRow("just before, truncated") << -0.1 << 2 << false << 0 << false;
    // -0.6 / 0.5 = -1.2 truncates to -1. The index is clamped to 0 and the flag reports that the
    // location was outside.
    QTest::newRow("before") << -0.6 << 2 << false << 0 << true;
    // 7.0 / 0.5 = 14 is past the last index 9. The result is clamped, so callers that need to know
    // must look at the flag.
    QTest::newRow("beyond the end") << 7.0 << 2 << false << 9 << true;
    QTest::newRow("last sample") << 4.5 << 2 << false << 9 << false;
    QTest::newRow("flag cleared when inside") << 1.0 << 2 << true << 2 << false;
    // Channel 9 has no store, so channel 0 supplies start and step: (103 - 100) / 2 = 1.5,
    // truncated to 1.
    QTest::newRow("channel beyond the stores uses channel 0") << 103.0 << 9 << false << 1 << false;
    QTest::newRow("channel 9, before channel 0's samples") << 2.26 << 9 << false << 0 << true;
    QTest::newRow("negative channel uses channel 0") << 104.0 << -1 << false << 2 << false;
    // A cursor on a sample, a few ulp off after a unit conversion, reads
    // that sample; a real fraction still truncates.
    QTest::newRow("sample a few ulp short") << 106.0 - 1e-13 << 0 << false << 3 << false;
    // The counterpart of the row before, where (106 - 1e-13 - 100) / 2 lies just under 3 and plain
    // truncation would give 2. Here the quotient is just over 3 and either way yields 3.
    QTest::newRow("sample a few ulp beyond") << 106.0 + 1e-13 << 0 << false << 3 << false;
    // (105.8 - 100) / 2 = 2.9 is a true fraction of a step, far more than rounding noise, and so
    // it truncates to 2.
    QTest::newRow("a tenth of a step short") << 105.8 << 0 << false << 2 << false;
    // With a step of 0 there is no quotient to use: 5 / 0 is infinite, and 0 / 0 in the next row
    // is NaN. Both end as index 0 with the flag set.
    QTest::newRow("step 0") << 5.0 << 1 << false << 0 << true;
    QTest::newRow("step 0 at the start") << 0.0 << 1 << false << 0 << true;
    QTest::newRow("NaN location") << NaN << 2 << false << 0 << true;
    // An infinite location is not clamped to the end of the channel. It gives index 0, like the
    // other quotients that no int can hold.
    QTest::newRow("infinite location") << std::numeric_limits<double>::infinity() << 2 << false << 0 << true;
    QTest::newRow("huge location") << 1e300 << 2 << false << 0 << true;
    QTest::newRow("huge negative location") << -1e300 << 2 << false << 0 << true;
    // 1073741824 / 0.5 = 2147483648 is one more than the largest int. Converting such a value is
    // undefined behaviour in C++, so the range has to be checked before the conversion. The next
    // row gives 2147483646, which fits, and is clamped to 9.
    QTest::newRow("just beyond the int range") << 1073741824.0 << 2 << false << 0 << true;
    QTest::newRow("int range, clamped to the end") << 1073741823.0 << 2 << false << 9 << true;
    // The quotient 2 / 1 = 2 is a valid number, but the channel has no last sample to clamp to, so
    // the answer is 0 with the flag set.
    QTest::newRow("empty channel") << 2.0 << 3 << false << 0 << true;
    QTest::newRow("empty channel, before") << -2.0 << 3 << false << 0 << true;
}

void TstPlotItemChannels::locationToIndex()
{
    QFETCH(double, location);
    QFETCH(int, channel);
    QFETCH(bool, flagBefore);
    QFETCH(int, index);
    QFETCH(bool, outOfRange);
    TestItem item;
    item.newPlotData(0.0, 0.5, ramp(10), 2);
    item.newPlotData(100.0, 2.0, ramp(4), 0);
    item.newPlotData(0.0, 0.0, ramp(3), 1);
    item.newPlotData(0.0, 1.0, QVector<float>(), 3);
    // The flag starts at the row's own value. One row presets it to true for a location inside, to
    // show that the lookup clears it and does not only set it.
    bool flag = flagBefore;
    QCOMPARE(item.locationToIndex(location, channel, flag), index);
    QCOMPARE(flag, outOfRange);
    // The form without a flag must return the same index, clamping included, so its result alone
    // cannot tell a hit from a miss.
    QCOMPARE(item.locationToIndex(location, channel), index);
}

void TstPlotItemChannels::getPlotArea()
{
    LogCapture log;
    TestItem item;
    item.newPlotData(0.0, 0.5, ramp(10, 20), 2);
    item.newPlotData(0.0, 1.0, ramp(5), 0);
    // The reverse of locationToIndex(): 0 + 4 * 0.5 = 2.0.
    QCOMPARE(item.indexToLocation(4, 2), 2.0);
    QCOMPARE(item.indexToLocation(4, 9), 4.0); // channel 0's start and step
    QCOMPARE(item.indexToLocation(3, 1), 0.0); // never fed: start 0, step 0

    // Filled with leftovers of unequal length, to show that the call replaces the contents and
    // does not append.
    QVector<double> x{99}, y{99, 98};
    // The window runs from 1.5 to 2.5, which is index 3 to 5 with both ends included. On a ramp
    // from 20 that reads 23, 24 and 25.
    item.getPlotArea(2.0, 1.0, x, y, 2);
    QCOMPARE(x, (QVector<double>{1.5, 2.0, 2.5}));
    QCOMPARE(y, (QVector<double>{23, 24, 25}));
    // A width of 0 still yields one sample. 2.25 / 0.5 = 4.5 truncates to index 4, and the
    // returned x is that sample's own place, 2.0, not the requested centre.
    item.getPlotArea(2.25, 0.0, x, y, 2);
    QCOMPARE(x, QVector<double>{2.0});
    ZEF_EXPECT_NO_LOG(log);

    // Outside on either side, a channel without samples or without a store:
    // empty vectors and the warning with the window's ends.
    struct Case {
        double center, width;
        int channel;
        QString range;
    };
    // One end outside is enough to refuse the whole window. In the second row 4 is inside, but 5 /
    // 0.5 = 10 is past index 9. The expected text shows the ends with six significant digits, so
    // 1234567.891 reads 1.23457e+06.
    const Case cases[] = {
        {0.0, 2.0, 2, "[-1:1]"},
        {4.5, 1.0, 2, "[4:5]"},
        {1234567.891, 0.0, 2, "[1.23457e+06:1.23457e+06]"},
        {0.0000123456789, 0.0, 3, "[1.23457e-05:1.23457e-05]"},
        {1.0, 1.0, 3, "[0.5:1.5]"},
        {1.0, 1.0, 9, "[0.5:1.5]"},
        {1.0, 1.0, -1, "[0.5:1.5]"},
    };
    for (Case const& c : cases) {
        // Refilled for every case, as the vectors are already empty after the first one and would
        // prove nothing later.
        x = {1, 2};
        y = {3};
        // Channels 9 and -1 are refused here, though indexToLocation() falls back to channel 0 for
        // such numbers, and channel 0 does hold samples from 0.5 to 1.5.
        item.getPlotArea(c.center, c.width, x, y, c.channel);
        QVERIFY(x.isEmpty() && y.isEmpty());
        // Checked inside the loop, so that a missing or extra message is tied to the case that
        // caused it.
        ZEF_EXPECT_LOG(log, {warning(plotAreaWarning(c.range))});
    }
}

void TstPlotItemChannels::readouts_data()
{
    QTest::addColumn<double>("c1");
    QTest::addColumn<double>("c2");
    // Channel 1's values at the two cursors: Y, RL, IL.
    QTest::addColumn<QVector<double>>("at1");
    QTest::addColumn<QVector<double>>("at2");
    // Half the RL at cursor 2 less the RL at cursor 1. It is NaN as soon as either cursor has no
    // RL sample.
    QTest::addColumn<double>("vilDiff");
    // Channel 1: 100 samples from 0, step 1, sample i = -i; RL 60 samples
    // (-40 at 10, -41 at 20, else -i / 2); IL 80 samples, i / 10.
    QTest::newRow("inside and beyond the data")
        << 50.4 << 120.0 << QVector<double>{-50, -25, 5} << QVector<double>{NaN, NaN, NaN} << NaN;
    // -0.4 truncates to index 0 for data, RL and IL alike. The last value is (-40 - 0) / 2 = -20.
    QTest::newRow("just before the start, truncated")
        << -0.4 << 10.0 << QVector<double>{0, 0, 0} << QVector<double>{-10, -40, 1} << -20.0;
    // -1.5 truncates to -1, which is outside, so cursor 1 reads NaN and not the clamped first
    // sample. Cursor 2 at 0 is unaffected.
    QTest::newRow("before the start")
        << -1.5 << 0.0 << QVector<double>{NaN, NaN, NaN} << QVector<double>{0, 0, 0} << NaN;
    // The three traces end at different places. Index 70 is past the 60 RL samples but within the
    // 80 of IL, and index 85 is left with the data alone.
    QTest::newRow("beyond RL, inside IL and data")
        << 70.0 << 85.0 << QVector<double>{-70, NaN, 7} << QVector<double>{-85, NaN, NaN} << NaN;
    // 20.9 truncates to 20. The last value is (-41 + 40) / 2 = -0.5.
    QTest::newRow("RL -40 and -41") << 10.0 << 20.9 << QVector<double>{-10, -40, 1}
                                    << QVector<double>{-20, -41, 2} << -0.5;
    QTest::newRow("NaN cursor") << NaN << 20.0 << QVector<double>{NaN, NaN, NaN}
                                << QVector<double>{-20, -41, 2} << NaN;
}

void TstPlotItemChannels::readouts()
{
    QFETCH(double, c1);
    QFETCH(double, c2);
    QFETCH(QVector<double>, at1);
    QFETCH(QVector<double>, at2);
    QFETCH(double, vilDiff);
    TestItem item;
    item.newPlotData(0.0, 1.0, ramp(100, 0, -1), 1);
    QVector<float> rl(60), il = ramp(80, 0, 0.1f);
    for (int i = 0; i < rl.size(); ++i)
        rl[i] = -i / 2.0f;
    // Two planted values that break the even slope. Reading a neighbour by mistake gives a clearly
    // different number, such as -5.5 at index 11.
    rl[10] = -40;
    rl[20] = -41;
    item.newReturnLossInsertionLoss(rl, il, 1);
    // Another channel with a short trace, to show channels stay apart.
    item.newPlotData(0.0, 1.0, ramp(3, 7), 3);
    item.setVerticalCursor1(c1);
    item.setVerticalCursor2(c2);
    item.setHorizontalCursor1(-3);
    item.setHorizontalCursor2(-10.5);
    item.setSpectralCursor(1550);
    // Created after the setters, and the count of one then belongs to the calculation alone: one
    // notification however many fields change.
    QSignalSpy changed(&item, &TarnCustomPlotItem::cursorPropertiesChanged);
    item.calcCursorProperties();
    QCOMPARE(changed.size(), 1);

    const CursorProperties p = item.cursorProperties();
    QVERIFY(sameDouble(p.cursor1_X, c1));
    QCOMPARE(p.cursor2_X, c2);
    // Signed, cursor 2 less cursor 1, so it is negative when the cursors are crossed. With a NaN
    // cursor both sides of the comparison are NaN.
    QVERIFY(sameDouble(p.verticalCursors_diff, c2 - c1));
    // Index 1 picks the channel. The field number k then means Y, RL and IL in the order of the
    // table's columns.
    const double got1[] = {p.cursor1_Y[1], p.cursor1_RL[1], p.cursor1_IL[1]};
    const double got2[] = {p.cursor2_Y[1], p.cursor2_RL[1], p.cursor2_IL[1]};
    for (int k = 0; k < 3; ++k) {
        QVERIFY2(sameDouble(got1[k], at1[k]),
                 qPrintable(QString("cursor 1, field %1: %2").arg(k).arg(got1[k])));
        QVERIFY2(sameDouble(got2[k], at2[k]),
                 qPrintable(QString("cursor 2, field %1: %2").arg(k).arg(got2[k])));
    }
    QVERIFY(sameDouble(p.verticalCursors_IL[1], vilDiff));
    // Channels without data or RL give NaN; channel 3 holds 7, 8, 9.
    for (int c : {0, 2, 4}) {
        QVERIFY(std::isnan(p.cursor1_Y[c]) && std::isnan(p.cursor2_Y[c]));
        QVERIFY(std::isnan(p.cursor1_RL[c]) && std::isnan(p.verticalCursors_IL[c]));
    }
    // Channel 3 has three samples, and truncation stretches the accepted range down to just above
    // -1. For -0.4 the expected value is 7 + 0; for a NaN cursor both comparisons are false, so
    // NaN is expected.
    const bool c1Inside = c1 > -1 && c1 < 3;
    QVERIFY(sameDouble(p.cursor1_Y[3], c1Inside ? 7 + int(c1) : NaN));
    QVERIFY(std::isnan(p.cursor1_RL[3]));
    QCOMPARE(p.horizontalCursor1_Y, -3.0);
    QCOMPARE(p.horizontalCursor2_Y, -10.5);
    // Also cursor 2 less cursor 1: -10.5 - (-3) = -7.5.
    QCOMPARE(p.horizontalCursors_diff, -7.5);
    QCOMPARE(p.spectralCursor_X, 1550.0);
    // The delay plot leaves the spectral fields alone.
    QCOMPARE(p.spectralCursor1_Y1, QVector<double>(5, 0.0));
    QCOMPARE(p.spectralCursorDiff_Y2, QVector<double>(5, 0.0));
    QCOMPARE(p.spectralCursor_Y1Type, 0);
    QCOMPARE(p.spectralCursor_Y2Type, 0);
    for (QVector<double> const* v : {&p.cursor1_Y, &p.cursor2_IL, &p.verticalCursors_IL})
        QCOMPARE(v->size(), 5);
}

void TstPlotItemChannels::readoutSignals()
{
    auto item = shownItem();
    QSignalSpy changed(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
    item->newPlotData(0.0, 1.0, ramp(10), 0);
    QCOMPARE(changed.size(), 1);
    // A reported move updates the item's stored position and the read-outs in one step. 4.2
    // truncates to sample 4, whose value is 4.
    item->cursorMoved(TarnCustomPlotItem::VerticalCursor1Index, 4.2, false);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(item->cursorProperties().cursor1_Y[0], 4.0);
    // A move still in progress refreshes the read-outs too, so they follow a drag.
    item->cursorMoved(TarnCustomPlotItem::HorizontalCursor2Index, -7, true);
    QCOMPARE(item->cursorProperties().horizontalCursor2_Y, -7.0);
    QCOMPARE(changed.size(), 3);
    // The setters only store.
    item->setVerticalCursor1(9);
    item->setRlWidth(3);
    QCOMPARE(changed.size(), 3);
    // The record still shows 4.2 from the last calculation although the stored position is already
    // 9. Choosing a cursor type is what brings the two together below.
    QCOMPARE(item->cursorProperties().cursor1_X, 4.2);
    item->setCursorType(TarnCustomPlotItem::SingleCursor);
    QCOMPARE(changed.size(), 4);
    QCOMPARE(item->cursorProperties().cursor1_X, 9.0);
}

void TstPlotItemChannels::rectangles_data()
{
    QTest::addColumn<int>("type");
    // Left and right x of rl1, rl2, IL before, IL after, spectral; NaN: hidden.
    QTest::addColumn<QVector<double>>("edges");
    QTest::addColumn<double>("dragWidth");
    const double h = NaN;
    // The RL band of width 2 is centred on 100, from 99 to 101. The IL bands of width 10 adjoin it
    // on the outside, 89 to 99 and 101 to 111. The drag width is RL plus one IL width, 2 + 10 =
    // 12.
    QTest::newRow("single") << 1 << QVector<double>{99, 101, h, h, 89, 99, 101, 111, h, h} << 12.0;
    // With two vertical cursors each carries an RL band and the IL bands are hidden, so the drag
    // width is the RL width alone.
    QTest::newRow("vertical") << 2 << QVector<double>{99, 101, 129, 131, h, h, h, h, h, h} << 2.0;
    QTest::newRow("horizontal") << 3 << QVector<double>(10, h) << 0.0;
    // The spectral band is centred on its cursor as well: 50 - 2 to 50 + 2.
    QTest::newRow("spectral") << 4 << QVector<double>{h, h, h, h, h, h, h, h, 48, 52} << 4.0;
    QTest::newRow("none") << 0 << QVector<double>(10, h) << 0.0;
    // A type outside the enumeration hides every band and sets the drag width to 0, just as no
    // cursor does.
    QTest::newRow("unknown") << 9 << QVector<double>(10, h) << 0.0;
}

void TstPlotItemChannels::rectangles()
{
    QFETCH(int, type);
    QFETCH(QVector<double>, edges);
    QFETCH(double, dragWidth);
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    // The range has to hold all the positions set below. Choosing a pair of cursors moves those
    // that lie outside the axis, and the expected edges would no longer fit.
    plot->xAxis->setRange(0, 200);
    plot->setCursorPosition(100, TarnCustomPlotItem::VerticalCursor1Index, false);
    plot->setCursorPosition(130, TarnCustomPlotItem::VerticalCursor2Index, false);
    plot->setCursorPosition(50, TarnCustomPlotItem::SpectralCursorIndex, false);
    item->setRlWidth(2);
    item->setIlWidth(10);
    item->setSpectralWidth(4);
    // The bands of the previous type are hidden by the new one.
    item->setCursorType(TarnCustomPlotItem::SingleCursor);
    // Reached from the single type, which shows three bands. A row that expects a hidden rectangle
    // therefore tests that it was really switched off.
    item->setCursorType(type);
    QCOMPARE(item->m_cursorType, type);

    const QList<QCPItemRect*> rects = item->rects();
    for (int r = 0; r < 5; ++r) {
        // Looking at the left edge is enough, as the table sets both edges of a hidden rectangle
        // to NaN.
        const bool shown = !std::isnan(edges[2 * r]);
        QCOMPARE(rects[r]->visible(), shown);
        if (!shown)
            continue;
        // The bands reach from 50000 to -50000 in plot coordinates, so they fill the height of the
        // plot for the y ranges used here.
        QCOMPARE(rects[r]->topLeft->coords(), QPointF(edges[2 * r], 50000));
        QCOMPARE(rects[r]->bottomRight->coords(), QPointF(edges[2 * r + 1], -50000));
    }
    QCOMPARE(item->widget()->dragWidth(), dragWidth);
    // The cursors of the type, and no other, are enabled.
    const QVector<QVector<int>> enabled{{}, {0}, {0, 1}, {2, 3}, {4}};
    for (int c = 0; c < 5; ++c) {
        TarnCustomPlot::CustomPlotDescription d;
        plot->getCursor(d, c);
        // The bound on the type is tested first: for the unknown type 9 there is no entry in the
        // table, and every cursor must be off.
        QCOMPARE(d.visible, type < 5 && enabled[type].contains(c));
    }
}

void TstPlotItemChannels::widthChangeMovesBothBands()
{
    auto item = shownItem();
    item->plot()->xAxis->setRange(0, 200);
    item->plot()->setCursorPosition(100, 0, false);
    item->setRlWidth(2);
    item->setIlWidth(10);
    item->setCursorType(TarnCustomPlotItem::SingleCursor);
    // Changed after the type was chosen, so the visible bands have to be recalculated at once.
    // Both IL bands shrink from the outside and keep touching the RL band at 99 and 101.
    item->setIlWidth(5);
    const QList<QCPItemRect*> r = item->rects();
    QCOMPARE(r[2]->topLeft->coords().x(), 94.0);
    QCOMPARE(r[2]->bottomRight->coords().x(), 99.0);
    QCOMPARE(r[3]->topLeft->coords().x(), 101.0);
    QCOMPARE(r[3]->bottomRight->coords().x(), 106.0);
    QCOMPARE(item->widget()->dragWidth(), 7.0);
    // A cursor move carries the bands along.
    item->plot()->setCursorPosition(50, 0, false);
    // After the move to 50 the widths are still 2 and 5: the RL band starts at 50 - 1, the first
    // IL band 5 before that, and the second ends at 51 + 5.
    QCOMPARE(r[0]->topLeft->coords().x(), 49.0);
    QCOMPARE(r[2]->topLeft->coords().x(), 44.0);
    QCOMPARE(r[3]->bottomRight->coords().x(), 56.0);
}

void TstPlotItemChannels::bandColourOnThePlot()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    plot->xAxis->setRange(0, 200);
    plot->yAxis->setRange(-60, 0);
    plot->setCursorPosition(50, 0, false);
    plot->setCursorPosition(150, 1, false);
    // Bands of width 40 reach from 30 to 70 around the first cursor and from 130 to 170 around the
    // second. The columns sampled below depend on these numbers.
    item->setRlWidth(40);
    item->setCursorType(TarnCustomPlotItem::VerticalCursors);
    // The legend could cover part of a sampled column and lower the share of matching pixels.
    item->setLegendVisibility(false);
    plot->replot();

    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    // Black lies outside every expected colour, so an area that paint() leaves out cannot pass for
    // the white of the plot.
    image.fill(Qt::black);
    QPainter painter(&image);
    item->paint(&painter);
    // Painting has to be finished before the image is read.
    painter.end();

    // Most pixels of a column inside a band have the band's colour blended
    // over the white plot; a column between the bands stays white.
    const auto blended = [](QColor band) {
        const double a = band.alpha() / 255.0;
        // For the red band alpha is 40 / 255, about 0.157. Red becomes 180 * 0.157 + 255 * 0.843,
        // which rounds to 243, and green and blue become 215.
        return QColor(qRound(band.red() * a + 255 * (1 - a)), qRound(band.green() * a + 255 * (1 - a)),
                      qRound(band.blue() * a + 255 * (1 - a)));
    };
    // Returns the part of a pixel column that has the wanted colour. A share is used, not every
    // pixel, as grid lines may cross the column.
    const auto share = [&](double x, QColor want) {
        const int px = qRound(plot->xAxis->coordToPixel(x));
        // Two pixels are cut off at the top and at the bottom, to keep the frame of the axis rect
        // out of the count.
        const QRect area = plot->axisRect()->rect().adjusted(0, 2, 0, -2);
        int hits = 0;
        for (int py = area.top(); py <= area.bottom(); ++py) {
            const QColor got = image.pixelColor(px, py);
            // A difference of 2 per colour channel allows for rounding in the blending. It is far
            // smaller than the gap between white and a band, which is 40 in one channel.
            hits += qAbs(got.red() - want.red()) <= 2 && qAbs(got.green() - want.green()) <= 2 &&
                    qAbs(got.blue() - want.blue()) <= 2;
        }
        return double(hits) / area.height();
    };
    // 63 and 137 lie inside the bands but well away from the cursor lines at 50 and 150. 110 lies
    // between the bands.
    QVERIFY(share(63, blended(QColor(180, 0, 0, 40))) > 0.8);
    QVERIFY(share(137, blended(QColor(0, 180, 0, 40))) > 0.8);
    QVERIFY(share(110, QColor(Qt::white)) > 0.8);
}

void TstPlotItemChannels::setCursorTypeBeforeSetUp()
{
    TestItem item;
    item.setCursorType(TarnCustomPlotItem::VerticalCursors);
    // The call is dropped, not remembered: the type is still NoCursor, and after the set-up it has
    // to be chosen again.
    QCOMPARE(item.cursorType(), int(TarnCustomPlotItem::NoCursor));
    // The other cursor operations wait for the set-up as well.
    item.newCursorLocation(5);
    item.highlightLocation(0);
    item.snapCursorToPeak(0, 1);
    item.setVisible(true);
    // The location 5 given before the set-up was not kept for later, so the cursor starts at 0.
    QCOMPARE(item.cursor(0), 0.0);
    item.setCursorType(TarnCustomPlotItem::VerticalCursors);
    QCOMPARE(item.cursorType(), int(TarnCustomPlotItem::VerticalCursors));
}

void TstPlotItemChannels::bringIntoView()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(-60, 0);

    plot->setCursorPosition(150, 0, false);
    plot->setCursorPosition(40, 1, false);
    item->setCursorType(TarnCustomPlotItem::VerticalCursors);
    // 150 is off the axis, so the first cursor goes to a quarter of the range, 0 + 0.25 * 100. The
    // second, at 40, is already in view and keeps its place.
    QCOMPARE(item->cursor(0), 25.0);
    QCOMPARE(item->cursor(1), 40.0);
    // The read-outs must describe the new place. Calculated before the move, they would still say
    // 150.
    QCOMPARE(item->cursorProperties().cursor1_X, 25.0);

    plot->setCursorPosition(10, 2, false);
    plot->setCursorPosition(20, 3, false);
    item->setCursorType(TarnCustomPlotItem::HorizontalCursors);
    // For horizontal cursors the y axis counts: a quarter of the way from -60 to 0 is -45 and
    // three quarters is -15.
    QCOMPARE(item->cursor(2), -45.0);
    QCOMPARE(item->cursor(3), -15.0);
    QCOMPARE(item->cursorProperties().horizontalCursors_diff, 30.0);

    // A NaN position stays; only the pair of the type moves.
    plot->setCursorPosition(NaN, 0, false);
    // Only the second cursor can be corrected here. It goes to three quarters of the range, 75,
    // whatever the first one holds.
    plot->setCursorPosition(-5, 1, false);
    plot->setCursorPosition(500, 4, false);
    item->setCursorType(TarnCustomPlotItem::VerticalCursors);
    QVERIFY(std::isnan(item->cursor(0)));
    QCOMPARE(item->cursor(1), 75.0);
    item->setCursorType(TarnCustomPlotItem::SpectralCursor);
    // A spectral cursor outside the axis is left where it is, as its position is not adjusted when
    // the type is chosen.
    QCOMPARE(item->cursor(4), 500.0);
}

void TstPlotItemChannels::broughtIntoViewIsDrawn_data()
{
    QTest::addColumn<int>("type");
    // The pairs have consecutive indices, so first + 1 is the second cursor of either type.
    QTest::addColumn<int>("first"); // the first cursor of the type's pair
    QTest::addColumn<double>("wantFirst");
    QTest::newRow("vertical") << int(TarnCustomPlotItem::VerticalCursors)
                              << int(TarnCustomPlotItem::VerticalCursor1Index) << 25.0;
    QTest::newRow("horizontal") << int(TarnCustomPlotItem::HorizontalCursors)
                                << int(TarnCustomPlotItem::HorizontalCursor1Index) << -45.0;
}

// The item shows the cursors where the read-outs put them as soon as the type
// is chosen, not only after the next replot.
void TstPlotItemChannels::broughtIntoViewIsDrawn()
{
    QFETCH(int, type);
    QFETCH(int, first);
    QFETCH(double, wantFirst);
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(-60, 0);
    // 500 and -500 lie outside both axis ranges, so the same two lines serve the vertical and the
    // horizontal rows.
    plot->setCursorPosition(500, first, false);
    plot->setCursorPosition(-500, first + 1, false);
    plot->replot();
    // Paints the item as it stands and asks for no replot, so the image shows what the scene would
    // get at that moment.
    const auto painted = [&] {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        item->paint(&painter);
        return image;
    };
    const QImage before = painted();

    item->setCursorType(type);
    QCOMPARE(item->cursor(first), wantFirst);
    const QImage chosen = painted();
    // Guards against a pass in which nothing was drawn at all, since two equal empty images would
    // satisfy the last comparison.
    QVERIFY(chosen != before);
    plot->replot();
    // A further replot changes nothing, so the image taken right after the choice was already
    // complete.
    QCOMPARE(chosen, painted());
}

void TstPlotItemChannels::highlightLocation()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    plot->xAxis->setRange(0, 100);
    // The index given to highlightLocation() counts these entries: 20, 15, NaN and 90.
    item->newEventList({QVariantMap{{"location", 20.0}}, QVariantMap{{"location", 15.0}},
                        QVariantMap{{"location", NaN}}, QVariantMap{{"location", 90.0}}});
    QSignalSpy finished(item.get(), &TarnCustomPlotItem::spectralCursorMoveFinished);

    // Vertical cursors at 10 and 30: the nearer moves; a tie and NaN go to cursor 1.
    struct Case {
        int event;
        double c1, c2;
        int moved;
    };
    // The field moved is a cursor index, 0 or 1. Event 0 at 20 is 10 away from both cursors and
    // moves index 1; event 1 at 15 is 5 and 15 away and moves index 0. In the last row it is a
    // cursor that is NaN, and index 1 moves again.
    const Case cases[] = {{0, 10, 30, 1}, {1, 10, 30, 0}, {2, 10, 30, 1}, {3, 10, 30, 1}, {1, NaN, 30, 1}};
    item->setCursorType(TarnCustomPlotItem::VerticalCursors);
    for (Case const& c : cases) {
        // Both cursors are put back for each case, as the previous one has moved one of them.
        plot->setCursorPosition(c.c1, 0, false);
        plot->setCursorPosition(c.c2, 1, false);
        item->highlightLocation(c.event);
        const double want = item->eventLocations().at(c.event);
        QVERIFY(sameDouble(item->cursor(c.moved), want));
        // 1 - moved is the other cursor of the pair, which has to keep its starting position.
        QVERIFY(sameDouble(item->cursor(1 - c.moved), c.moved == 0 ? c.c2 : c.c1));
    }

    item->setCursorType(TarnCustomPlotItem::SingleCursor);
    item->highlightLocation(3);
    QCOMPARE(item->cursor(0), 90.0);

    item->setCursorType(TarnCustomPlotItem::SpectralCursor);
    item->highlightLocation(1);
    QCOMPARE(item->cursor(4), 15.0);
    // One signal in all so far, so the moves of the vertical and the single cursor raised none.
    // The signal belongs to the spectral type.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toDouble(), 15.0);

    // Other types: the widget's highlight line; a bad index only clears it.
    item->setCursorType(TarnCustomPlotItem::HorizontalCursors);
    item->highlightLocation(0);
    // Fetched after the highlight has been asked for. The same pointer is then used to follow the
    // line as it is hidden and shown.
    QCPItemLine* line = plot->locationHighlightLine();
    QVERIFY(line && line->visible());
    QCOMPARE(line->start->coords().x(), 20.0);
    for (int bad : {-1, 4}) {
        // Shown again before each bad index, so that the hidden line is a result of the call under
        // test. The bad index 4 is one past the last event.
        item->highlightLocation(0);
        item->highlightLocation(bad);
        QVERIFY(!line->visible());
    }
    QCOMPARE(finished.size(), 1);
}

void TstPlotItemChannels::snapCursorToPeak_data()
{
    QTest::addColumn<QVector<QVector<float>>>("channels"); // start 0, step 1 each
    QTest::addColumn<QVector<bool>>("visible");            // graphs 0 to 4
    QTest::addColumn<int>("cursorIndex");
    // The centre of the search window, independent of where the cursor is at the time.
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("moved"); // NaN: the cursor stays
    const float n = std::numeric_limits<float>::quiet_NaN();
    // All graphs visible. In the first row below, the window around 3 runs from 0 to 6, so the 9
    // at sample 7 is outside and the peak is the 5 at sample 2.
    const QVector<bool> all(5, true);
    // Window: RL width 4 + 2 x IL width 1 = 6 (spectral width 2) around the position.
    QTest::newRow("single channel") << QVector<QVector<float>>{{0, 1, 5, 2, 1, 0, 0, 9}} << all << 0 << 3.0
                                    << 2.0;
    // Both channels peak at 5, at sample 2 and at sample 3. A later channel has to be strictly
    // higher to take over, so the cursor goes to 2.
    QTest::newRow("equal peaks keep the first channel")
        << QVector<QVector<float>>{{0, 1, 5, 2}, {0, 0, 0, 5}} << all << 0 << 3.0 << 2.0;
    // The same rule holds within a channel: of the 5 at sample 1 and the 5 at sample 3, the first
    // is kept. This row uses cursor 1.
    QTest::newRow("first of equal maxima") << QVector<QVector<float>>{{0, 5, 1, 5}} << all << 1 << 3.0 << 1.0;
    QTest::newRow("higher later channel")
        << QVector<QVector<float>>{{0, 1, 5}, {0, 0, 0, 6}} << all << 0 << 3.0 << 3.0;
    // Very low values still have a peak: -1.5e5 at sample 2. A search that starts from a fixed
    // floor above them would find nothing.
    QTest::newRow("all below the start value")
        << QVector<QVector<float>>{{-3e5f, -2e5f, -1.5e5f, -4e5f}} << all << 0 << 3.0 << 2.0;
    // The 9s belong to a graph that is switched off, so the peak is the 1 at sample 1 of the
    // second channel.
    QTest::newRow("hidden channel skipped")
        << QVector<QVector<float>>{{9, 9, 9}, {0, 1}} << QVector<bool>{false, true, true, true, true} << 0
        << 3.0 << 1.0;
    QTest::newRow("empty channel skipped") << QVector<QVector<float>>{{}, {0, 1}} << all << 0 << 3.0 << 1.0;
    // A comparison with NaN is false, so a search that takes the first sample as its starting
    // maximum would stay stuck on it. The expected peak is the 3 at sample 2.
    QTest::newRow("NaN at the window's start")
        << QVector<QVector<float>>{{n, 1, 3, 2}} << all << 0 << 3.0 << 2.0;
    QTest::newRow("NaN inside never wins") << QVector<QVector<float>>{{1, n, 3, n}} << all << 0 << 3.0 << 2.0;
    // The window from -2 to 4 is cut to the samples there are, and its first one, at 0, is used
    // when no number is found.
    QTest::newRow("NaN only: the window's start")
        << QVector<QVector<float>>{{n, n, n}} << all << 0 << 1.0 << 0.0;
    // The fallback of the row before is the weakest result. Any real number in a later channel
    // replaces it, here -3 at sample 1.
    QTest::newRow("NaN-only channel gives way")
        << QVector<QVector<float>>{{n, n, n}, {-7, -3, -5}} << all << 0 << 1.0 << 1.0;
    QTest::newRow("no visible channel: stays")
        << QVector<QVector<float>>{{1, 2}} << QVector<bool>{false, true, true, true, true} << 0 << 3.0 << NaN;
    QTest::newRow("no samples: stays") << QVector<QVector<float>>{} << all << 0 << 3.0 << NaN;
    // The eighth store has 100s, but there is no graph with its index whose visibility could be
    // asked for. The search stays with the 4 in channel 0.
    QTest::newRow("more stores than graphs")
        << QVector<QVector<float>>{{0, 4}, {}, {}, {}, {}, {}, {}, {100, 100}} << all << 0 << 1.0 << 1.0;
    // Cursor 4 uses the spectral width alone: from 0 to 2 around position 1. The 9 at sample 3 is
    // just outside, so the 2 at sample 2 wins.
    QTest::newRow("spectral width") << QVector<QVector<float>>{{0, 1, 2, 9, 3}} << all << 4 << 1.0 << 2.0;
}

void TstPlotItemChannels::snapCursorToPeak()
{
    QFETCH(QVector<QVector<float>>, channels);
    QFETCH(QVector<bool>, visible);
    QFETCH(int, cursorIndex);
    QFETCH(double, position);
    QFETCH(double, moved);
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    item->setRlWidth(4);
    item->setIlWidth(1);
    item->setSpectralWidth(2);
    // The channel number is the position in the row, so an empty entry still takes up a channel
    // and feeds it an empty trace.
    for (int c = 0; c < channels.size(); ++c)
        item->newPlotData(0.0, 1.0, channels[c], c);
    item->setGraphVisible(visible);
    // A start far from all samples makes any move visible. It is set before the spy exists, so
    // this placement is not counted.
    plot->setCursorPosition(-100, cursorIndex, false);
    QSignalSpy cursorMoved(plot, &TarnCustomPlot::cursorMoved);

    item->snapCursorToPeak(cursorIndex, position);
    if (std::isnan(moved)) {
        // No signal and an unchanged position together show that the cursor was not moved at all,
        // not even to where it already was.
        QCOMPARE(cursorMoved.size(), 0);
        QCOMPARE(item->cursor(cursorIndex), -100.0);
    } else {
        // One move for the whole search, however many channels were compared on the way.
        QCOMPARE(cursorMoved.size(), 1);
        QCOMPARE(item->cursor(cursorIndex), moved);
    }
}

void TstPlotItemChannels::eventList()
{
    auto item = shownItem();
    TarnCustomPlotTouch* plot = item->plot();
    QSignalSpy markers(item.get(), &TarnCustomPlotItem::showEventMarkersChanaged);

    // The bare 3 is not a map, and the next entry has no location, so both are left out. The hash
    // is accepted like a map. The text "x" does not convert to a number and counts as 0, which
    // leaves 12.5, 7 and 0.
    const QVariantList events{QVariantMap{{"location", 12.5}}, 3, QVariantMap{{"type", 1}},
                              QVariantHash{{"location", 7}}, QVariantMap{{"location", "x"}}};
    item->newEventList(events);
    QCOMPARE(item->eventLocations(), (QVector<double>{12.5, 7, 0}));
    // The locations are kept while the markers are switched off, so switching them on needs no new
    // list.
    QCOMPARE(plot->numLocationMarkers(), 0);

    item->setShowEventMarkers(true);
    QCOMPARE(plot->numLocationMarkers(), 3);
    // Setting the same value again is silent: the count is still one.
    item->setShowEventMarkers(true);
    QCOMPARE(markers.size(), 1);
    item->newEventList({QVariantMap{{"location", 1.0}}});
    // The new list replaces the old markers; added to them, the count would be four.
    QCOMPARE(plot->numLocationMarkers(), 1);
    item->setShowEventMarkers(false);
    QCOMPARE(plot->numLocationMarkers(), 0);
    QCOMPARE(markers.size(), 2);
    QCOMPARE(markers[1][0].toBool(), false);
    item->setShowEventMarkers(true);
    item->newEventList({});
    QVERIFY(item->eventLocations().isEmpty());
    QCOMPARE(plot->numLocationMarkers(), 0);
    item->setShowEventMarkers(false);
    // With the markers off again, a new list is stored and draws nothing.
    item->newEventList(events);
    QCOMPARE(plot->numLocationMarkers(), 0);
}

void TstPlotItemChannels::spectralCursorMoved()
{
    auto item = shownItem();
    // Both signals write into one list, which shows their order. Two separate spies could only
    // count them.
    QStringList order;
    connect(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged, [&] { order << "read-outs"; });
    connect(item.get(), &TarnCustomPlotItem::spectralCursorLocationChanged, [&](double location) {
        order << QString("location %1 read-out %2")
                     .arg(location)
                     .arg(item->cursorProperties().spectralCursor_X);
    });
    item->cursorMoved(TarnCustomPlotItem::SpectralCursorIndex, 1550.5, true);
    // The read-outs come first, so a handler of the location signal already finds the new position
    // in the record. The second entry reads the record inside the handler to prove it.
    QCOMPARE(order, (QStringList{"read-outs", "location 1550.5 read-out 1550.5"}));
    order.clear();
    item->cursorMoved(TarnCustomPlotItem::VerticalCursor2Index, 3, false);
    // A move of another cursor refreshes the read-outs but does not announce a spectral location.
    QCOMPARE(order, QStringList{"read-outs"});

    // The UI model's location moves the spectral cursor in spectral mode, else cursor 0.
    order.clear();
    item->setCursorType(TarnCustomPlotItem::SpectralCursor);
    item->newCursorLocation(1549);
    QCOMPARE(item->cursor(TarnCustomPlotItem::SpectralCursorIndex), 1549.0);
    // Only the last entry is compared, as choosing the type has already added to the list.
    QCOMPARE(order.last(), QStringLiteral("location 1549 read-out 1549"));
    item->setCursorType(TarnCustomPlotItem::SingleCursor);
    item->newCursorLocation(12);
    QCOMPARE(item->cursor(TarnCustomPlotItem::VerticalCursor1Index), 12.0);
    QCOMPARE(item->cursorProperties().cursor1_X, 12.0);
    // The location sent in single-cursor mode went to cursor 0 alone, and the spectral cursor
    // keeps its earlier place.
    QCOMPARE(item->cursor(TarnCustomPlotItem::SpectralCursorIndex), 1549.0);
}

// Supplies main() and the application object that the plot widget needs. The moc output is
// included below because the test class, with its Q_OBJECT macro, is defined in this source file
// and not in a header.
QTEST_MAIN(TstPlotItemChannels)
#include "tst_plotitemchannels.moc"
