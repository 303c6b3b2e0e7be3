// The UI model as the scene sees it: its meta-object (properties, signals,
// slots and invokables with their parameter names, in declaration order),
// the state of a fresh object read from QML, and slot indexes outside 0..3.

#include "LinkQmlTypes.h"
#include "SignalRecorder.h"
#include "ZEFUI.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

// Pins down what QML and other callers can see of the UI model. Three tests read the static
// meta-object and compare it with literal tables, so a member that is renamed, retyped, moved or
// added fails until its table follows. One test creates the object through a QML engine and reads
// its defaults back from script. The last calls the per-slot functions with indexes just outside
// the valid range and expects no signal and no changed state. The type registration in
// initTestCase has to come first, because the QML import depends on it.
class tst_ZefuiInterface : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void properties();
    void signalsInOrder();
    void slotsAndInvokables();
    void freshObjectFromQml();
    void invokablesIgnoreSlotsOutOfRange_data();
    void invokablesIgnoreSlotsOutOfRange();
};

namespace {

// Turns the class's own methods of one kind into readable text, in the order moc recorded them,
// such as "void refreshTrace(int traceIndex)". A default argument would add a second, shorter
// entry, because moc records a clone for each call form.
QStringList methodsOfType(QMetaObject const& mo, QMetaMethod::MethodType type)
{
    QStringList out;
    // Starting at methodOffset leaves out what QObject contributes, such as destroyed and
    // deleteLater; methodCount includes those inherited entries.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != type)
            continue;
        // Types and names are parallel lists, so one index serves both. A parameter without a name
        // in the declaration would leave a trailing space and fail the comparison.
        QStringList params;
        for (int j = 0; j < m.parameterCount(); ++j)
            params << QString::fromLatin1(m.parameterTypes().at(j) + ' ' + m.parameterNames().at(j));
        QString text = QString::fromLatin1(m.name()) + '(' + params.join(", ") + ')';
        // Only invokables carry their return type; the signal and slot tables list just name and
        // parameters.
        if (type == QMetaMethod::Method)
            text = QString::fromLatin1(m.typeName()) + ' ' + text;
        // Runs after the return type is put in front, so "private" is the first word of the entry.
        // In the tables below it marks processPendingMeasurement.
        if (m.access() == QMetaMethod::Private)
            text = "private " + text;
        out << text;
    }
    return out;
}

} // namespace

// Qt Test calls this once before the other slots, so the registrations hold for the whole run.
void tst_ZefuiInterface::initTestCase()
{
    registerLinkQmlTypes();
    // Needed before the QML test loads its text, where "import ZEFUI 1.0" resolves against this
    // registration.
    ZEFUI::registerQmlType();
    zeftest::registerSignalArgumentTypes();
}

void tst_ZefuiInterface::properties()
{
    struct Want {
        const char* name;
        const char* type;
        bool writable;
        const char* notify; // "" for a constant
    };
    // Row order is declaration order: row i is checked against the i-th property of the class. A
    // new property therefore needs its row at the same place, not at the end. Two properties may
    // share a signal, as eventList and eventListSlot do.
    const Want want[] = {
        {"isDebug", "bool", false, ""},
        {"measurementStopping", "bool", true, "sig_measurementStoppingChanged"},
        {"measuringContinuous", "bool", true, "sig_measuringContinuousChanged"},
        {"maxTraces", "int", false, ""},
        {"hasLoadedTraces", "bool", false, "sig_hasLoadedTracesChanged"},
        {"systemReady", "bool", true, "sig_systemReadyChanged"},
        {"lengthPrecision", "int", false, "sig_lengthPrecisionChanged"},
        {"displaySpectralPlot", "bool", true, "sig_displaySpectralPlotChanged"},
        {"systemType", "QString", false, "sig_systemTypeChanged"},
        {"spectralY1Trace", "SpectralTraceTypeEnums::E_SpectralTraceType", false,
         "sig_spectralY1TraceChanged"},
        {"spectralY2Trace", "SpectralTraceTypeEnums::E_SpectralTraceType", false,
         "sig_spectralY2TraceChanged"},
        {"showEvents", "bool", true, "sig_showEventsChanged"},
        {"eventList", "QVariantList", false, "sig_eventListChanged"},
        {"gaussianFilterWidths_display", "QStringList", true, "sig_gaussianFitlerWidths_displayChanged"},
        {"traceOptions", "QVector<TraceOptions>", false, "sig_traceOptionsChanged"},
        {"traceColors", "QStringList", true, "sig_traceColorsChanged"},
        {"secondaryTraceColors", "QStringList", false, "sig_secondaryTraceColorsChanged"},
        {"measurementSettings", "ITYPE_MeasurementSettings", true, "sig_measurementSettingsChanged"},
        {"traceHasData", "QVector<bool>", true, "sig_traceHasDataChanged"},
        {"traceNameList", "QStringList", true, "sig_traceNameListChanged"},
        {"displayUnits", "int", true, "sig_displayUnitsChanged"},
        {"rlWidth", "double", true, "sig_rlWidthChanged"},
        {"ilWidth", "double", true, "sig_ilWidthChanged"},
        {"spectralCursorWidth", "double", true, "sig_spectralCursorWidthChanged"},
        {"eventListSlot", "int", false, "sig_eventListChanged"},
    };
    const QMetaObject& mo = ZEFUI::staticMetaObject;
    // propertyCount includes the inherited objectName, hence the subtraction. A wrong count ends
    // the test here, before the loop pairs rows with the wrong properties.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), int(std::size(want)));
    for (int i = 0; i < int(std::size(want)); ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        // QCOMPARE compares the contents of two C strings, not their addresses.
        QCOMPARE(p.name(), want[i].name);
        QCOMPARE(p.typeName(), want[i].type);
        QVERIFY(p.isReadable());
        QCOMPARE(p.isWritable(), want[i].writable);
        // An empty notify name has to coincide with CONSTANT, as for isDebug and maxTraces. A
        // property that had neither a signal nor the constant mark would fail here, and QML
        // bindings could not follow it.
        QCOMPARE(p.isConstant(), QByteArray(want[i].notify).isEmpty());
        // Without a notify signal the left side becomes an empty array, which equals the "" of a
        // constant's row.
        QCOMPARE(p.hasNotifySignal() ? p.notifySignal().name() : QByteArray(), QByteArray(want[i].notify));
    }
}

// Signal parameter names are part of the check because a QML handler can refer to the arguments by
// these names, so renaming one can break a scene that still compiles.
void tst_ZefuiInterface::signalsInOrder()
{
    const QStringList want{
        "sig_error(int error, QString arg)",
        "sig_systemReadyChanged(bool systemReady)",
        "sig_lengthPrecisionChanged(int lengthPrecision)",
        "sig_displaySpectralPlotChanged(bool display)",
        "sig_systemTypeChanged(QString systemType)",
        "sig_spectralY1TraceChanged(SpectralTraceTypeEnums::E_SpectralTraceType trace)",
        "sig_spectralY2TraceChanged(SpectralTraceTypeEnums::E_SpectralTraceType trace)",
        "sig_showEventsChanged(bool display)",
        "sig_eventListChanged(QVariantList eventList)",
        "sig_isOkayToOverwrite(QString prompt)",
        "sig_measurementStoppingChanged(bool stopping)",
        "sig_measuringContinuousChanged(bool isContinuous)",
        "sig_traceOptionsChanged()",
        "sig_traceColorsChanged()",
        "sig_secondaryTraceColorsChanged()",
        "sig_measurementSettingsChanged()",
        "sig_traceHasDataChanged()",
        "sig_traceNameListChanged()",
        "sig_hasLoadedTracesChanged()",
        "sig_displayUnitsChanged(int displayUnits)",
        "sig_displayPlotUnitsChanged(QString displayUnits)",
        "sig_rlWidthChanged(double rlWidth_ns)",
        "sig_ilWidthChanged(double ilWidth)",
        "sig_spectralCursorWidthChanged(double spectralWidth)",
        "sig_readyToSaveFileChanged(bool readyToSaveFile)",
        "sig_gaussianFitlerWidths_displayChanged()",
        "sig_newTimeDomainPlotData(double xStart, double xInc, QVector<float> y, int traceIndex)",
        "sig_newReturnLossInsertionLoss(QVector<float> rl, QVector<float> il, int traceIndex)",
        "sig_newSpectralDomainPlotData(QVector<double> x, QVector<double> y, int traceIndex)",
        "sig_newSpectralGroupDelayData(QVector<float> x, QVector<float> y, int traceIndex)",
        "sig_setNewSpectralCursorLocation(double location)",
        "sig_rescalePlot()",
        "sig_setIsReflection(bool isReflection)",
    };
    // Comparing whole lists covers length, order and text together; a failure reports the first
    // index that differs.
    QCOMPARE(methodsOfType(ZEFUI::staticMetaObject, QMetaMethod::Signal), want);
}

void tst_ZefuiInterface::slotsAndInvokables()
{
    // Adjacent literals join into one string, so the first two lines form a single entry and the
    // list holds four slots. A comma added at the line break would split the entry.
    const QStringList wantSlots{
        "slot_newInstrumentMeasurementData(int traceIndex, ITYPE_spData spData, ITYPE_MeasurementSettings "
        "details, ITYPE_OfdrData ofdrData)",
        "onMeasurementFrameReady(int sequence)",
        "slot_setSpectralCursorLocation(double location)",
        "private processPendingMeasurement()",
    };
    QCOMPARE(methodsOfType(ZEFUI::staticMetaObject, QMetaMethod::Slot), wantSlots);

    // Overloads take one entry each, as with applyGaussianFilter and setMeasurementCursorOptions.
    // QML chooses between them by the arguments of the call, so both forms have to stay.
    const QStringList wantInvokables{
        "int getMatchingFilterWidthIndex(int traceIndex)",
        "void readOFDRFile(QString fileName, bool serverConnected)",
        "void saveFile(int traceIndex, QString filePath, bool saveMeasurementFile, bool saveTsvFile, bool "
        "isTsvOfdr, bool isTsvSpectral, bool isTsvEvents, bool saveOfdrSegment, double ofdrSegmentStart_m, "
        "double ofdrSegmentEnd_m, bool okToOverwrite)",
        "void connectPlot(CustomPlotItem* plot)",
        "void setIsReflection(int traceIndex, bool isReflection)",
        "double convertUnits(int traceIndex, double value, int fromUnits, int toUnits)",
        "double convertToDisplayUnits(int traceIndex, double value, int fromUnits)",
        "double displayToInternalNs(int traceIndex, double value, int fromDisplayUnits)",
        "double internalNsToDisplay(int traceIndex, double value_ns, int toDisplayUnits)",
        "void refreshPlot()",
        "void refreshTrace(int traceIndex)",
        "void reemitTraceData(int traceIndex)",
        "void clearOfdrData(int traceIndex)",
        "void copyOFDR(int fromIndex)",
        "void updateGroupIndex(int traceIndex, double groupIndex)",
        "void applyGaussianFilter(ITYPE_GaussianFilter gausianFilter)",
        "void applyGaussianFilter(int traceIndex, bool isApplied, double filterWidth_display)",
        "void setEventOptions(int traceIndex, ITYPE_EventOptions eventOptions)",
        "void setEventLocations(int traceIndex, double minEventLocation_ns, double maxEventLocation_ns)",
        "void setRlIlThreshold(int traceIndex, double rlThreshold, double ilThreshold)",
        "void setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions measurementCursorOptions)",
        "void setMeasurementCursorOptions(double rlWidth_ns, double ilWidth_ns, double "
        "spectralCursorWidth_ns, "
        "QString displayUnits)",
        "void setSystemInfo(ITYPE_SystemInfo systemInfo)",
        "void startMeasurementTimer()",
        "void resetMeasurementTiming()",
        "void setDisplaySpectralPlot(bool on)",
        "void setSpectralShowLoss(int traceIndex, bool on)",
        "void setSpectralShowGroupDelay(int traceIndex, bool on)",
        "void setTraceColor(int traceIndex, QString color)",
        "void setSecondaryTraceColor(int traceIndex, QString color, bool isCustom)",
        "QString defaultSecondaryColor(QString primary)",
        "QString dimmedColor(QString hex)",
    };
    QCOMPARE(methodsOfType(ZEFUI::staticMetaObject, QMetaMethod::Method), wantInvokables);
}

// Builds the object as a scene would and reads each default through the QML property system, which
// also proves that the value types can be read from script.
void tst_ZefuiInterface::freshObjectFromQml()
{
    // Declared before the component and the object, so it is destroyed after both of them.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The parentheses around the state literal make the braces an object instead of a code block.
    // Its keys are the names looked up below, and the array that options returns has the same
    // field order as the C++ list it is compared with.
    component.setData(R"(
import QtQml 2.15
import ZEFUI 1.0
ZEFUI {
    objectName: "zefId"
    function options(i) {
        var o = traceOptions[i];
        return [o.groupIndex, o.minEventLocation_ns, o.maxEventLocation_ns, o.rlThreshold_db,
                o.ilThreshold_db, o.applyGaussianFilter, o.gaussianFilterWidth_ns, o.focusLength_ns,
                o.acquisitionType, o.acquisitionLength_ns, o.isFromInstrument, o.isCopied,
                o.spectralShowLoss, o.spectralShowGroupDelay]
    }
    property var state: ({
        names: traceNameList.length, hasData: [traceHasData[0], traceHasData[1], traceHasData[2],
        traceHasData[3]], hasDataLength: traceHasData.length, loaded: hasLoadedTraces, ready: systemReady,
        units: displayUnits, rl: rlWidth, il: ilWidth, spectral: spectralCursorWidth, y1: spectralY1Trace,
        y2: spectralY2Trace, max: maxTraces, debug: isDebug, precision: lengthPrecision,
        stopping: measurementStopping, continuous: measuringContinuous, events: eventList.length,
        showEvents: showEvents, widths: gaussianFilterWidths_display, colors: traceColors,
        secondary: secondaryTraceColors, optionCount: traceOptions.length,
        maxLength: measurementSettings.maxLength_ns })
}
)",
                      QUrl());
    // create returns null when the text does not compile or a type is unknown; the next check then
    // prints the engine's error text.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // A key absent from the map reads as 0 or false, so the keys used below have to stay in step
    // with the literal in the QML text.
    const QVariantMap state = object->property("state").toMap();
    QCOMPARE(state["names"].toInt(), 0);
    // The two per-slot lists start out differently: the flags have an entry for each of the four
    // slots, while the name list is empty.
    QCOMPARE(state["hasDataLength"].toInt(), 4);
    QCOMPARE(state["hasData"].toList(), (QVariantList{false, false, false, false}));
    QCOMPARE(state["loaded"].toBool(), false);
    QCOMPARE(state["ready"].toBool(), true);
    // 259 is the unit code that the filter rows of the options test label m.
    QCOMPARE(state["units"].toInt(), 259);
    QCOMPARE(state["rl"].toDouble(), 0.05);
    QCOMPARE(state["il"].toDouble(), 0.2);
    QCOMPARE(state["spectral"].toDouble(), 0.5);
    // The left axis starts as loss (1) and the right axis as none (0).
    QCOMPARE(state["y1"].toInt(), 1);
    QCOMPARE(state["y2"].toInt(), 0);
    QCOMPARE(state["max"].toInt(), 4);
    QCOMPARE(state["debug"].toBool(), false);
    QCOMPARE(state["precision"].toInt(), 6);
    QCOMPARE(state["stopping"].toBool(), false);
    QCOMPARE(state["continuous"].toBool(), false);
    QCOMPARE(state["events"].toInt(), 0);
    QCOMPARE(state["showEvents"].toBool(), false);
    // Widths are strings in the display unit, each half the one before. The first matches the
    // default filter: 0.01024 m times 10 gives the 0.1024 ns expected in the options below.
    QCOMPARE(state["widths"].toStringList(),
             (QStringList{"0.01024", "0.00512", "0.00256", "0.00128", "0.00064", "0.00032", "0.00016"}));
    // There are eight colours for four slots, so index 4 is still valid for a colour although it
    // is out of range for a trace.
    QCOMPARE(state["colors"].toStringList(), (QStringList{"blue", "red", "darkgreen", "darkorange",
                                                          "goldenrod", "gray", "magenta", "black"}));
    // Only the first four values are fixed; for the rest the next check asks just that they exist.
    QCOMPARE(state["secondary"].toStringList().mid(0, 4),
             (QStringList{"#6a3d9a", "#17becf", "#e377c2", "#bcbd22"}));
    QCOMPARE(state["secondary"].toStringList().size(), 8);
    QCOMPARE(state["optionCount"].toInt(), 4);
    QCOMPARE(state["maxLength"].toInt(), 0);

    for (int i = 0; i < 4; ++i) {
        QVariant options;
        // An untyped QML function takes and returns QVariant, so the arguments have to be declared
        // as such or the call is not found.
        QVERIFY(QMetaObject::invokeMethod(object.data(), "options", Q_RETURN_ARG(QVariant, options),
                                          Q_ARG(QVariant, i)));
        // The JavaScript array arrives wrapped in a QJSValue and has to be unwrapped before it
        // becomes a list.
        const QVariantList o = options.value<QJSValue>().toVariant().toList();
        // Same order as the array built by options: group index, event range -10 to 200,
        // thresholds 4 and -2, filter on at 0.1024, then focus length, acquisition and origin
        // fields at zero or false, and finally loss shown and group delay hidden.
        const QVariantList want{1.4682, -10.0, 200.0, 4.0,   -2.0,  true, 0.1024,
                                0.0,    0,     0,     false, false, true, false};
        // Equal sizes keep the index into o valid in the loop.
        QCOMPARE(o.size(), want.size());
        // qFuzzyCompare is relative and unsuited to values at 0, so both sides are shifted by 1:
        // an expected 0 is compared as 1 with 1. Booleans pass through the same path as 0 and 1.
        for (int f = 0; f < want.size(); ++f)
            QVERIFY2(qFuzzyCompare(o[f].toDouble() + 1.0, want[f].toDouble() + 1.0),
                     qPrintable(QString("slot %1 field %2: %3").arg(i).arg(f).arg(o[f].toString())));
    }
}

// The two rows are the nearest indexes on either side of the valid 0 to 3.
void tst_ZefuiInterface::invokablesIgnoreSlotsOutOfRange_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("-1") << -1;
    QTest::newRow("4") << 4;
}

void tst_ZefuiInterface::invokablesIgnoreSlotsOutOfRange()
{
    QFETCH(int, slot);
    ZEFUI ui;
    // The state is copied before any call. These lists are values, so a later write in the model
    // leaves the copies as they were.
    const QVector<TraceOptions> options = ui.traceOptions();
    const QStringList colors = ui.traceColors();
    const QStringList secondary = ui.secondaryTraceColors();
    zeftest::SignalRecorder recorder(&ui);

    // The option values passed here differ from the defaults, for example 1.5 against 1.4682 or
    // loss off against on, so a write that got through would show in the comparison below.
    ui.updateGroupIndex(slot, 1.5);
    ui.applyGaussianFilter(slot, false, 0.00512);
    ui.setEventOptions(slot, ITYPE_EventOptions(1.0f, 2.0f, 3.0f, 4.0f));
    ui.setEventLocations(slot, 5.0, 6.0);
    ui.setRlIlThreshold(slot, 7.0, 8.0);
    ui.setIsReflection(slot, false);
    ui.refreshTrace(slot);
    ui.reemitTraceData(slot);
    ui.clearOfdrData(slot);
    ui.copyOFDR(slot);
    ui.setSpectralShowLoss(slot, false);
    ui.setSpectralShowGroupDelay(slot, true);
    // Colours have eight entries, so the upper row uses 8 here, the first index past them; the row
    // for -1 keeps -1.
    ui.setTraceColor(slot == 4 ? 8 : slot, "green");
    ui.setSecondaryTraceColor(slot == 4 ? 8 : slot, "green", true);
    // -1 tells the caller that no list entry matches.
    QCOMPARE(ui.getMatchingFilterWidthIndex(slot), -1);
    // The value comes back unconverted. From m to mm a real conversion would turn 2 into 2000.
    QCOMPARE(ui.convertUnits(slot, 2.0, 259, 260), 2.0);

    // An empty list means that none of the calls above emitted a signal.
    QCOMPARE(recorder.names(), QList<QByteArray>());
    QCOMPARE(ui.traceColors(), colors);
    QCOMPARE(ui.secondaryTraceColors(), secondary);
    // All four valid slots are compared, so an index that was clamped or wrapped onto a neighbour
    // would be noticed too.
    for (int i = 0; i < 4; ++i) {
        const TraceOptions a = ui.traceOptions()[i];
        const TraceOptions b = options[i];
        QCOMPARE(a.groupIndex, b.groupIndex);
        QCOMPARE(a.applyGaussianFilter, b.applyGaussianFilter);
        QCOMPARE(a.gaussianFilterWidth_ns, b.gaussianFilterWidth_ns);
        QCOMPARE(a.minEventLocation_ns, b.minEventLocation_ns);
        QCOMPARE(a.maxEventLocation_ns, b.maxEventLocation_ns);
        QCOMPARE(a.rlThreshold_db, b.rlThreshold_db);
        QCOMPARE(a.ilThreshold_db, b.ilThreshold_db);
        QCOMPARE(a.spectralShowLoss, b.spectralShowLoss);
        QCOMPARE(a.spectralShowGroupDelay, b.spectralShowGroupDelay);
    }
}

QTEST_MAIN(tst_ZefuiInterface)
#include "tst_zefuiinterface.moc"
