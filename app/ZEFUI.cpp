// Construction, the plain setters and the trace-option operations.

#include "ZEFUI.h"

#include "AppConstants.h"
#include "ReplotBatch.h"
#include "TarnCustomPlot.h"

#include <QtQml>

#include <cmath>

ZEFUI::ZEFUI(QObject* parent) : QObject(parent), m_warmUp(this)
{
    registerMetaTypes();
    // The connection drops the signal's third argument, the preparing thread, which the model does
    // not use here.
    connect(&m_warmUp, &FrameWarmUp::prepared, this,
            [this](ReadOutBuffers::Set const& set, int points) { takePreparedSet(set, points); });
    // The display list can start as a copy of the metre list because the display unit starts as
    // metres.
    m_filterWidths_m = C_FilterWidths_m;
    m_gaussianFilterWidths_display = C_FilterWidths_m;
    m_displayUnits = StringCodes::Unit_m;

    setDisplayUnits(StringCodes::Unit_m);
    setRlWidth(0.05);
    setIlWidth(0.2);
    setSpectralCursorWidth(0.5);

    // The filter width is converted from the display unit, so this loop has to follow the unit's
    // setting above. An empty width list would give 0.
    const double firstWidth_m = C_FilterWidths_m.value(0).toDouble();
    for (int slot = 0; slot < C_MaxTraces; ++slot)
        applyGaussianFilter(slot, true, firstWidth_m);

    setTraceColors({"blue", "red", "darkgreen", "darkorange", "goldenrod", "gray", "magenta", "black"});

    setTraceHasData(QVector<bool>(C_MaxTraces, false));
    setSystemReady(true);
    setLengthPrecision(6);
    setShowEvents(false);
}

ZEFUI::~ZEFUI()
{
    // A late reply must not reach a half-destroyed model.
    dropPull();
}

void ZEFUI::registerQmlType()
{
    qmlRegisterType<ZEFUI>("ZEFUI", 1, 0, "ZEFUI");
}

// Queued connections made by signature look argument types up by these names. Registering a type
// again is harmless, so each constructor may call this.
void ZEFUI::registerMetaTypes()
{
    TraceOptions::registerMetaTypes();
    qRegisterMetaType<ITYPE_MeasurementSettings>("ITYPE_MeasurementSettings");
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
}

bool ZEFUI::fuzzyEqual(double a, double b)
{
    // The tolerance is relative, one part in 10^12 of the smaller magnitude. 1.5 and 1.500001
    // differ by 1e-6, which scales to about 1e6 and exceeds 1.5, so they are unequal. Zero equals
    // only zero, and NaN equals nothing, not even itself.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool ZEFUI::hasLoadedTraces() const
{
    return traceHasData().contains(true);
}

UiOfdrMeasurement* ZEFUI::trace(int slot)
{
    // Null for a slot out of range, so callers have to test the result. The pointer leads into the
    // model's own slot and is not to be deleted.
    return validSlot(slot) ? &m_slots[slot].trace : nullptr;
}

UnitConversion* ZEFUI::unitConverter(int slot)
{
    return validSlot(slot) ? &m_slots[slot].converter : nullptr;
}

// ---------------------------------------------------------------------------
// The per-slot lists

template <typename List, typename T>
List ZEFUI::slotList(SlotListShape<T> const& shape, T TraceSlot::*entry) const
{
    List list;
    // The length is that of the list last stored, not the number of slots. Entries beyond the
    // slots come from pastSlots: if C_MaxTraces were 4, entry 5 would be pastSlots[1].
    for (int i = 0; i < shape.size; ++i)
        list.append(i < C_MaxTraces ? m_slots[i].*entry : shape.pastSlots[i - C_MaxTraces]);
    return list;
}

template <typename List, typename T>
void ZEFUI::storeSlotList(SlotListShape<T>& shape, T TraceSlot::*entry, List const& list)
{
    // Splits a list so that slotList() puts the same one together again. The setters rely on this
    // when they compare the current list with a new one to detect a change.
    shape.size = int(list.size());
    shape.pastSlots.clear();
    for (int i = 0; i < shape.size; ++i) {
        if (i < C_MaxTraces)
            m_slots[i].*entry = list[i];
        else
            shape.pastSlots.append(list[i]);
    }
    // A slot the list does not reach reads as an empty entry.
    for (int i = shape.size; i < C_MaxTraces; ++i)
        m_slots[i].*entry = T();
}

QVector<bool> ZEFUI::traceHasData() const
{
    return slotList<QVector<bool>>(m_hasDataList, &TraceSlot::hasData);
}

QStringList ZEFUI::traceNameList() const
{
    return slotList<QStringList>(m_nameList, &TraceSlot::name);
}

QVector<TraceOptions> ZEFUI::traceOptions() const
{
    QVector<TraceOptions> options;
    // Unlike the name and data lists, this one has exactly one entry per slot.
    for (TraceSlot const& s : m_slots)
        options.append(s.options);
    return options;
}

ZEFUI::TraceColor& ZEFUI::colorEntry(int i)
{
    // The index is not checked: it must be below C_MaxTraces plus the length of m_colorsPastSlots.
    return i < C_MaxTraces ? m_slots[i].color : m_colorsPastSlots[i - C_MaxTraces];
}

ZEFUI::TraceColor const& ZEFUI::colorEntry(int i) const
{
    return i < C_MaxTraces ? m_slots[i].color : m_colorsPastSlots[i - C_MaxTraces];
}

void ZEFUI::setPlotWidgets(TarnCustomPlot* delayPlot, TarnCustomPlot* spectralPlot)
{
    // connectPlot() sets the same two pointers from its plot items; refreshSpectralAssignments()
    // batches its replots on them.
    m_delayPlotWidget = delayPlot;
    m_spectralPlotWidget = spectralPlot;
}

// ---------------------------------------------------------------------------
// Plain setters

void ZEFUI::setMeasurementStopping(bool stopping)
{
    // Like the setters below, this one stores before it emits, so a slot that reads the property
    // back sees the new value. An unchanged value emits nothing, which also ends loops between
    // two-way bindings.
    if (m_measurementStopping.load() == stopping)
        return;
    m_measurementStopping.store(stopping);
    emit sig_measurementStoppingChanged(stopping);
}

void ZEFUI::setMeasuringContinuous(bool isContinuous)
{
    if (m_measuringContinuous == isContinuous)
        return;
    m_measuringContinuous = isContinuous;
    emit sig_measuringContinuousChanged(isContinuous);
    // Starting a continuous run takes the ready state away. Stopping one does not give it back;
    // that takes a separate setSystemReady(true).
    if (isContinuous)
        setSystemReady(false);
}

void ZEFUI::setSystemReady(bool ready)
{
    if (m_systemReady == ready)
        return;
    m_systemReady = ready;
    // The zero timer puts closeMeasurementCycle() off until control is back in the event loop,
    // after the directly connected slots of the signal below have run. It is started only while
    // the measurement timer is valid.
    if (ready && m_measurementTimer.isValid())
        QTimer::singleShot(0, this, &ZEFUI::closeMeasurementCycle);
    emit sig_systemReadyChanged(ready);
}

void ZEFUI::setLengthPrecision(int precision)
{
    if (m_lengthPrecision == precision)
        return;
    m_lengthPrecision = precision;
    emit sig_lengthPrecisionChanged(precision);
}

void ZEFUI::setShowEvents(bool display)
{
    if (m_showEvents == display)
        return;
    m_showEvents = display;
    emit sig_showEventsChanged(display);
}

void ZEFUI::setMeasurementSettings(ITYPE_MeasurementSettings const& s)
{
    ITYPE_MeasurementSettings const& o = m_measurementSettings;
    // The fields are compared one by one, so a field missing from this list can change without
    // being stored or signalled. With the timestamp among them, a repeated measurement with the
    // same settings still counts as new.
    if (o.acquisitionMode_ns() == s.acquisitionMode_ns() && o.maxLength_ns() == s.maxLength_ns() &&
        o.focusLength_ns() == s.focusLength_ns() && o.groupIndex() == s.groupIndex() &&
        o.acquisitionType() == s.acquisitionType() && o.timestamp() == s.timestamp() &&
        o.fromInstrument() == s.fromInstrument())
        return;
    m_measurementSettings = s;
    emit sig_measurementSettingsChanged();
}

void ZEFUI::setTraceHasData(QVector<bool> const& hasData)
{
    // The whole list is compared, length included, so a longer list of the same leading values is
    // a change.
    if (traceHasData() == hasData)
        return;
    storeSlotList(m_hasDataList, &TraceSlot::hasData, hasData);
    emit sig_traceHasDataChanged();
    emit sig_hasLoadedTracesChanged();
    // Comes after the list is stored, because the refresh reads hasData from the slots. No rescale
    // is forced, so a trace that appears or goes can leave the user's zoom alone.
    refreshSpectralAssignments(false);
}

void ZEFUI::setTraceNameList(QStringList const& names)
{
    if (traceNameList() == names)
        return;
    storeSlotList(m_nameList, &TraceSlot::name, names);
    emit sig_traceNameListChanged();
}

// ---------------------------------------------------------------------------
// Trace options

void ZEFUI::updateGroupIndex(int traceIndex, double groupIndex)
{
    // validSlot() has to come first: it keeps the comparison from indexing outside the slots.
    if (!validSlot(traceIndex) || fuzzyEqual(m_slots[traceIndex].options.groupIndex, groupIndex))
        return;
    TraceSlot& s = m_slots[traceIndex];
    // The index lives in three places: the options shown, the trace and the slot's unit converter.
    // They have to change together, or lengths and results would rest on different indices.
    s.options.groupIndex = groupIndex;
    s.trace.setGroupIndex(groupIndex);
    s.converter.setTraceGroupIndex(groupIndex);
    emit sig_traceOptionsChanged();
}

void ZEFUI::applyGaussianFilter(ITYPE_GaussianFilter gausianFilter)
{
    // Always the instrument's slot: the controller's setting is for it.
    TraceOptions& o = m_slots[0].options;
    // The width arrives in nanoseconds and is stored without conversion, unlike in the overload
    // below. There is no comparison with the old values, so the signal is emitted on each call.
    o.applyGaussianFilter = gausianFilter.applyGaussianFilter();
    o.gaussianFilterWidth_ns = double(gausianFilter.gaussianFilterWidth_ns());
    m_slots[0].trace.setGaussianFilter(o.applyGaussianFilter, o.gaussianFilterWidth_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::applyGaussianFilter(int traceIndex, bool isApplied, double filterWidth_display)
{
    if (!validSlot(traceIndex))
        return;
    TraceSlot& s = m_slots[traceIndex];
    TraceOptions& o = s.options;
    o.applyGaussianFilter = isApplied;
    // Metres times 10 give nanoseconds of filter width.
    o.gaussianFilterWidth_ns =
        filterWidth_display *
        s.converter.unitConversion(StringCodes::E_STRING(m_displayUnits), StringCodes::Unit_m) * 10.0;
    s.trace.setGaussianFilter(isApplied, o.gaussianFilterWidth_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::setEventOptions(int traceIndex, ITYPE_EventOptions eventOptions)
{
    // Each of the two calls checks the slot and compares for itself, so one set of options can
    // emit sig_traceOptionsChanged twice, once or not at all.
    setEventLocations(traceIndex, double(eventOptions.minEventLocation_ns()),
                      double(eventOptions.maxEventLocation_ns()));
    setRlIlThreshold(traceIndex, double(eventOptions.rlThreshold()), double(eventOptions.ilThreshold()));
}

void ZEFUI::setEventLocations(int traceIndex, double minEventLocation_ns, double maxEventLocation_ns)
{
    if (!validSlot(traceIndex))
        return;
    TraceOptions& o = m_slots[traceIndex].options;
    // Skipped only when both limits are unchanged; otherwise the pair goes to the trace together.
    // As fuzzyEqual() is relative, any step away from a limit of 0 is noticed.
    if (fuzzyEqual(o.minEventLocation_ns, minEventLocation_ns) &&
        fuzzyEqual(o.maxEventLocation_ns, maxEventLocation_ns))
        return;
    o.minEventLocation_ns = minEventLocation_ns;
    o.maxEventLocation_ns = maxEventLocation_ns;
    m_slots[traceIndex].trace.setEventLocations(minEventLocation_ns, maxEventLocation_ns);
    emit sig_traceOptionsChanged();
}

void ZEFUI::setRlIlThreshold(int traceIndex, double rlThreshold, double ilThreshold)
{
    if (!validSlot(traceIndex))
        return;
    TraceOptions& o = m_slots[traceIndex].options;
    if (fuzzyEqual(o.rlThreshold_db, rlThreshold) && fuzzyEqual(o.ilThreshold_db, ilThreshold))
        return;
    o.rlThreshold_db = rlThreshold;
    o.ilThreshold_db = ilThreshold;
    // The trace gets the values as well as the options: the options are what traceOptions()
    // reports, the trace holds its own copy.
    m_slots[traceIndex].trace.setRlIlThreshold(rlThreshold, ilThreshold);
    emit sig_traceOptionsChanged();
}

// ---------------------------------------------------------------------------
// Plot wiring and spectral assignments

void ZEFUI::connectPlot(CustomPlotItem* plot)
{
    if (!plot)
        return;
    // Direct connections: plot data reaches the items from the GUI thread only.
    connect(this, &ZEFUI::sig_rescalePlot, plot, &TarnCustomPlotItem::rescale);
    plot->setYLabel(m_dictionary.getString(StringCodes::Amplitude));
    plot->setYUnits(m_dictionary.getString(StringCodes::Unit_dB));
    plot->setLegendVisibility(false);

    // A spectral plot gets its two data signals and returns early. What follows, from the cursor
    // widths to the replot timer, is for the delay plot alone.
    if (plot->domain() == TarnCustomPlotItem::SpectralDomain) {
        m_spectralPlotItem = plot;
        m_spectralPlotWidget = plot->plot();
        // newPlotData() has several overloads, so qOverload has to name the one meant: doubles for
        // the spectral data, floats for the group delay below.
        connect(this, &ZEFUI::sig_newSpectralDomainPlotData, plot,
                qOverload<QVector<double>, QVector<double>, int>(&TarnCustomPlotItem::newPlotData));
        connect(this, &ZEFUI::sig_newSpectralGroupDelayData, plot,
                qOverload<QVector<float>, QVector<float>, int>(&TarnCustomPlotItem::newPlotData));
        plot->setXLabel(tr("Wavelength"));
        plot->setXUnits(tr("nm"));
        plot->plot()->allowLegendSelect(false);
        return;
    }

    m_delayPlotItem = plot;
    m_delayPlotWidget = plot->plot();
    connect(this, &ZEFUI::sig_newTimeDomainPlotData, plot,
            qOverload<double, double, QVector<float>, int>(&TarnCustomPlotItem::newPlotData));
    connect(this, &ZEFUI::sig_newReturnLossInsertionLoss, plot,
            qOverload<QVector<float>, QVector<float>, int>(&TarnCustomPlotItem::newReturnLossInsertionLoss));
    connect(this, &ZEFUI::sig_rlWidthChanged, plot, &TarnCustomPlotItem::setRlWidth);
    connect(this, &ZEFUI::sig_ilWidthChanged, plot, &TarnCustomPlotItem::setIlWidth);
    connect(this, &ZEFUI::sig_spectralCursorWidthChanged, plot, &TarnCustomPlotItem::setSpectralWidth);
    connect(this, &ZEFUI::sig_displayPlotUnitsChanged, plot, &TarnCustomPlotItem::newXUnits);
    connect(this, &ZEFUI::sig_setIsReflection, plot, &CustomPlotItem::setIsReflection);
    // The cursor location runs both ways: this connection takes it to the plot, the next one
    // brings the user's moves back to the model.
    connect(this, &ZEFUI::sig_setNewSpectralCursorLocation, plot, &TarnCustomPlotItem::newCursorLocation);
    connect(plot, &TarnCustomPlotItem::spectralCursorLocationChanged, this,
            &ZEFUI::slot_setSpectralCursorLocation);
    plot->setXLabel(m_dictionary.getString(StringCodes::Length));
    plot->setXUnits(m_dictionary.getString(StringCodes::Unit_m));
    plot->connectToUI();

    // The values were set before this plot was connected, so they are emitted again for it to
    // catch up. That works only after the connections above, and other receivers of these signals
    // get the values once more.
    emit sig_displayUnitsChanged(m_displayUnits);
    emit sig_displayPlotUnitsChanged(m_dictionary.getString(StringCodes::E_STRING(m_displayUnits)));
    emit sig_rlWidthChanged(m_rlWidth);
    emit sig_ilWidthChanged(m_ilWidth);
    emit sig_spectralCursorWidthChanged(m_spectralCursorWidth);
    plot->setReplotTimer(&m_replotTimer, this);
}

// Works out which traces show loss and group delay, gives the two y axes their meaning and
// processes again only the traces that need it. The flags of the previous refresh, kept in the
// slots, tell what is new.
void ZEFUI::refreshSpectralAssignments(bool forceRescale)
{
    using T = SpectralTraceTypeEnums;

    QVector<bool> active(C_MaxTraces, false);
    QVector<bool> lossAssigned(C_MaxTraces, false);
    QVector<bool> gdAssigned(C_MaxTraces, false);
    bool anyActive = false;
    bool anyLoss = false;
    bool anyGroupDelay = false;
    for (int i = 0; i < C_MaxTraces; ++i) {
        TraceSlot const& s = m_slots[i];
        const bool loss = s.options.spectralShowLoss;
        const bool gd = s.options.spectralShowGroupDelay;
        // A flag on a slot without data counts for nothing, so an empty slot cannot claim an axis.
        active[i] = s.hasData && (loss || gd);
        lossAssigned[i] = active[i] && loss;
        gdAssigned[i] = active[i] && gd;
        anyActive = anyActive || active[i];
        anyLoss = anyLoss || lossAssigned[i];
        anyGroupDelay = anyGroupDelay || gdAssigned[i];
    }

    const auto oldY1 = m_spectralY1Trace;
    const auto oldY2 = m_spectralY2Trace;
    // Loss has the first axis whenever some trace shows it. Loss only gives Y1 loss and Y2 none;
    // group delay only gives Y1 group delay and Y2 none; both give Y1 loss and Y2 group delay,
    // even when trace 0 shows the one and trace 1 the other. With nothing shown, Y1 stays with
    // loss.
    m_spectralY1Trace = (anyGroupDelay && !anyLoss) ? T::GroupDelay : T::AmplitudeLoss;
    m_spectralY2Trace = (anyGroupDelay && anyLoss) ? T::GroupDelay : T::None;
    const bool y1Changed = m_spectralY1Trace != oldY1;
    const bool y2Changed = m_spectralY2Trace != oldY2;

    // The plot learns the assignments before the traces are processed, so data sent below meets
    // the new axes. It is told even while the spectral plot is hidden.
    if (m_spectralPlotItem)
        m_spectralPlotItem->setSpectralAssignments(lossAssigned, gdAssigned, m_spectralY1Trace,
                                                   m_spectralY2Trace);

    if (m_displaySpectralPlot && anyActive && m_spectralPlotItem) {
        // When an axis changes its meaning, curves already drawn may belong to the other axis, so
        // each active trace is processed again.
        const bool all = forceRescale || y1Changed || y2Changed;
        // Lives to the end of this block, so the loop's new data and the rescale after it end in
        // one replot per widget.
        const ReplotBatch batch(m_delayPlotWidget, m_spectralPlotWidget);
        for (int i = 0; i < C_MaxTraces; ++i) {
            if (!active[i])
                continue;
            // Otherwise only a trace that gained a curve since the last refresh is processed. One
            // that merely lost a curve needs no new data.
            if (all || (lossAssigned[i] && !m_slots[i].lossAssigned) ||
                (gdAssigned[i] && !m_slots[i].groupDelayAssigned))
                processSpectralMeasurement(i);
        }
        // m_spectralActive still holds the state before this call. The first trace to appear
        // therefore gets a full rescale, while later ones keep the zoom unless data would be
        // hidden.
        if (m_spectralActive && !forceRescale)
            m_spectralPlotItem->rescaleSpectralAxesIfDataHidden();
        else
            m_spectralPlotItem->rescale();
    }

    // Recorded even when the plot is hidden and nothing was processed. These flags therefore do
    // not prove that a curve was drawn, which is why setDisplaySpectralPlot() forces the refresh
    // when it shows the plot.
    m_spectralActive = anyActive;
    for (int i = 0; i < C_MaxTraces; ++i) {
        m_slots[i].lossAssigned = lossAssigned[i];
        m_slots[i].groupDelayAssigned = gdAssigned[i];
    }

    // Emitted last, so a slot that calls back into the model finds axes and slot flags already
    // updated.
    if (y1Changed)
        emit sig_spectralY1TraceChanged(m_spectralY1Trace);
    if (y2Changed)
        emit sig_spectralY2TraceChanged(m_spectralY2Trace);
}

void ZEFUI::setDisplaySpectralPlot(bool on)
{
    if (m_displaySpectralPlot == on)
        return;
    m_displaySpectralPlot = on;
    emit sig_displaySpectralPlotChanged(on);
    // The member is set first because the refresh tests it. Switching on forces all active traces
    // to be processed; switching off only updates the assignments.
    refreshSpectralAssignments(on);
}

void ZEFUI::setSpectralFlag(int traceIndex, bool TraceOptions::*flag, bool on)
{
    // The member pointer lets one function serve both flags. An unchanged flag returns here,
    // before a signal or a refresh.
    if (!validSlot(traceIndex) || m_slots[traceIndex].options.*flag == on)
        return;
    m_slots[traceIndex].options.*flag = on;
    emit sig_traceOptionsChanged();
    refreshSpectralAssignments(false);
}

void ZEFUI::setSpectralShowLoss(int traceIndex, bool on)
{
    // If only group delay was shown, turning loss on moves group delay from Y1 to Y2; both axes
    // change, so each active trace is processed again.
    setSpectralFlag(traceIndex, &TraceOptions::spectralShowLoss, on);
}

void ZEFUI::setSpectralShowGroupDelay(int traceIndex, bool on)
{
    // If loss is already shown, the first group delay turns Y2 from none to group delay. A second
    // trace's group delay then changes no axis, and only that trace is processed.
    setSpectralFlag(traceIndex, &TraceOptions::spectralShowGroupDelay, on);
}
