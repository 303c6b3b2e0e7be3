#pragma once
// The UI model behind the whole scene: four trace slots with their options,
// names, has-data flags and colours, the display unit and cursor widths, the
// busy gate, measurement delivery (push and pull) and the plot feed.

#include "CustomPlotItem.h"
#include "Dictionary.h"
#include "FrameWarmUp.h"
#include "KeptFrameSizes.h"
#include "LinkRecords.h"
#include "ReadOutBuffers.h"
#include "SpectralTraceTypeEnums.h"
#include "TraceOptions.h"
#include "UiOfdrMeasurement.h"
#include "UnitConversion.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRemoteObjectPendingCallWatcher>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <array>
#include <atomic>
#include <optional>

class TarnCustomPlot;

class ZEFUI : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool isDebug READ isDebug CONSTANT)
    Q_PROPERTY(bool measurementStopping READ measurementStopping WRITE setMeasurementStopping NOTIFY
                   sig_measurementStoppingChanged)
    Q_PROPERTY(bool measuringContinuous READ measuringContinuous WRITE setMeasuringContinuous NOTIFY
                   sig_measuringContinuousChanged)
    Q_PROPERTY(int maxTraces READ maxTraces CONSTANT)
    Q_PROPERTY(bool hasLoadedTraces READ hasLoadedTraces NOTIFY sig_hasLoadedTracesChanged)
    Q_PROPERTY(bool systemReady READ systemReady WRITE setSystemReady NOTIFY sig_systemReadyChanged)
    Q_PROPERTY(int lengthPrecision READ lengthPrecision NOTIFY sig_lengthPrecisionChanged)
    Q_PROPERTY(bool displaySpectralPlot READ displaySpectralPlot WRITE setDisplaySpectralPlot NOTIFY
                   sig_displaySpectralPlotChanged)
    Q_PROPERTY(QString systemType READ systemType NOTIFY sig_systemTypeChanged)
    Q_PROPERTY(SpectralTraceTypeEnums::E_SpectralTraceType spectralY1Trace READ spectralY1Trace NOTIFY
                   sig_spectralY1TraceChanged)
    Q_PROPERTY(SpectralTraceTypeEnums::E_SpectralTraceType spectralY2Trace READ spectralY2Trace NOTIFY
                   sig_spectralY2TraceChanged)
    Q_PROPERTY(bool showEvents READ showEvents WRITE setShowEvents NOTIFY sig_showEventsChanged)
    Q_PROPERTY(QVariantList eventList READ eventList NOTIFY sig_eventListChanged)
    Q_PROPERTY(QStringList gaussianFilterWidths_display READ gaussianFilterWidths_display WRITE
                   setGaussianFilterWidths_display NOTIFY sig_gaussianFitlerWidths_displayChanged)
    Q_PROPERTY(QVector<TraceOptions> traceOptions READ traceOptions NOTIFY sig_traceOptionsChanged)
    Q_PROPERTY(QStringList traceColors READ traceColors WRITE setTraceColors NOTIFY sig_traceColorsChanged)
    Q_PROPERTY(
        QStringList secondaryTraceColors READ secondaryTraceColors NOTIFY sig_secondaryTraceColorsChanged)
    Q_PROPERTY(ITYPE_MeasurementSettings measurementSettings READ measurementSettings WRITE
                   setMeasurementSettings NOTIFY sig_measurementSettingsChanged)
    Q_PROPERTY(
        QVector<bool> traceHasData READ traceHasData WRITE setTraceHasData NOTIFY sig_traceHasDataChanged)
    Q_PROPERTY(
        QStringList traceNameList READ traceNameList WRITE setTraceNameList NOTIFY sig_traceNameListChanged)
    Q_PROPERTY(int displayUnits READ displayUnits WRITE setDisplayUnits NOTIFY sig_displayUnitsChanged)
    Q_PROPERTY(double rlWidth READ rlWidth WRITE setRlWidth NOTIFY sig_rlWidthChanged)
    Q_PROPERTY(double ilWidth READ ilWidth WRITE setIlWidth NOTIFY sig_ilWidthChanged)
    Q_PROPERTY(double spectralCursorWidth READ spectralCursorWidth WRITE setSpectralCursorWidth NOTIFY
                   sig_spectralCursorWidthChanged)
    // The slot whose events eventList holds: a refresh of every slot emits
    // each slot's list in turn.
    Q_PROPERTY(int eventListSlot READ eventListSlot NOTIFY sig_eventListChanged)

public:
    static constexpr int C_MaxTraces = 4;

    // One pushed measurement waiting for the GUI thread.
    struct PendingMeasurement {
        int portIndex = 0;
        ITYPE_spData spData;
        ITYPE_MeasurementSettings settings;
        ITYPE_OfdrData ofdrData;
        bool hasValue = false;
    };

    explicit ZEFUI(QObject* parent = nullptr);
    ~ZEFUI() override;

    // Module "ZEFUI" 1.0, type "ZEFUI".
    static void registerQmlType();
    // The records the scene reads field by field; safe to call again.
    static void registerMetaTypes();

    // Doubles of the model are equal when |a - b| x 1e12 is at most the
    // smaller magnitude: two zeros are equal, zero and a tiny value are not.
    static bool fuzzyEqual(double a, double b);

    // Property reads.
    bool isDebug() const { return false; }
    bool measurementStopping() const { return m_measurementStopping.load(); }
    bool measuringContinuous() const { return m_measuringContinuous; }
    int maxTraces() const { return C_MaxTraces; }
    bool hasLoadedTraces() const;
    bool systemReady() const { return m_systemReady; }
    int lengthPrecision() const { return m_lengthPrecision; }
    bool displaySpectralPlot() const { return m_displaySpectralPlot; }
    QString systemType() const { return m_systemType; }
    SpectralTraceTypeEnums::E_SpectralTraceType spectralY1Trace() const { return m_spectralY1Trace; }
    SpectralTraceTypeEnums::E_SpectralTraceType spectralY2Trace() const { return m_spectralY2Trace; }
    bool showEvents() const { return m_showEvents; }
    QVariantList eventList() const { return m_eventList; }
    int eventListSlot() const { return m_eventListSlot; }
    QStringList gaussianFilterWidths_display() const { return m_gaussianFilterWidths_display; }
    QVector<TraceOptions> traceOptions() const;
    QStringList traceColors() const;
    QStringList secondaryTraceColors() const;
    ITYPE_MeasurementSettings measurementSettings() const { return m_measurementSettings; }
    QVector<bool> traceHasData() const;
    QStringList traceNameList() const;
    int displayUnits() const { return m_displayUnits; }
    double rlWidth() const { return m_rlWidth; }
    double ilWidth() const { return m_ilWidth; }
    double spectralCursorWidth() const { return m_spectralCursorWidth; }
    // In the display unit.
    double spectralCursorLocation() const { return m_spectralCursorLocation; }

    // Plain setters behind the properties: nothing happens for the stored value.
    void setMeasurementStopping(bool stopping);
    void setMeasuringContinuous(bool isContinuous);
    void setSystemReady(bool ready);
    void setLengthPrecision(int precision);
    void setShowEvents(bool display);
    void setMeasurementSettings(ITYPE_MeasurementSettings const& settings);
    void setTraceHasData(QVector<bool> const& hasData);
    void setTraceNameList(QStringList const& names);

    // Units, widths and colours.
    void setDisplayUnits(int const& units);
    void setRlWidth(double const& width);
    void setIlWidth(double const& width);
    void setSpectralCursorWidth(double const& width);
    // The argument is in metres, whoever calls it.
    void setGaussianFilterWidths_display(QStringList widths_m);
    void setTraceColors(QStringList const& colors);

    // Delivery. Not owned; the replica may go away at any time.
    void setReplica(ZEFInterfaceReplica* replica);
    ZEFInterfaceReplica* replica() const { return m_replica.data(); }
    bool isPulling() const { return m_pulling; }
    int lastPulledSequence() const { return m_lastPulledSequence; }
    double averageMeasurementTime_ms() const;
    qint64 lastCycleTime_ms() const { return m_lastCycleTime_ms; }
    int cycleCount() const { return m_cycleCount; }
    // The read-out set for the next frames is being prepared off this thread.
    bool preparingFrames() const { return m_warmUp.running(); }

    // The plot widgets whose replots are batched over one emission; either
    // may be null, and either may go away at any time.
    void setPlotWidgets(TarnCustomPlot* delayPlot, TarnCustomPlot* spectralPlot);

    // Processing chain (GUI thread).
    void processFrame(int portIndex, ITYPE_spData const& spData, ITYPE_MeasurementSettings const& settings,
                      ITYPE_OfdrData const& ofdrData);
    void processData(int const& slot, ITYPE_spData const& spData, ITYPE_MeasurementSettings const& settings,
                     ITYPE_OfdrData const& ofdrData, bool const& isFromInstrument);
    void processMeasurement(int const& slot);
    void processSpectralMeasurement(int const& slot);
    // Emits a slot's results in their fixed order: loss traces, event list,
    // spectral level, group delay, delay-domain amplitude, rescale.
    void newMeasurementData(int const& slot, QVector<float> const& amplitude, QVector<float> const& level,
                            QVector<float> const& wavelength, QVector<float> const& rl,
                            QVector<float> const& il, QVector<float> const& eventLocations,
                            QVector<int> const& eventTypes, float const& xStart, float const& xInc,
                            ITYPE_MeasurementSettings const& settings);
    // The lean path of continuous measuring: the slot's options, flag,
    // settings and converter stay as they are.
    void newContinuousMeasurementData(int const& slot, ITYPE_spData const& spData,
                                      ITYPE_MeasurementSettings const& settings,
                                      ITYPE_OfdrData const& ofdrData);
    void newMeasurementSettings(int const& slot, ITYPE_MeasurementSettings const& settings);
    void emitGroupDelayIfActive(int slot);
    void refreshSpectralAssignments(bool forceRescale);

    // The memory line's source; /proc/self/status unless a test says otherwise.
    void setProcStatusPath(QString const& path) { m_procStatusPath = path; }
    // The file of kept frame sizes; KeptFrameSizes::defaultPath() unless a
    // test says otherwise.
    void setKeptSizesPath(QString const& path) { m_keptSizesPath = path; }
    // Second field of the first "VmRSS:" line of a status file; a null
    // string when the file cannot be read or has no such line.
    static QString vmRssField(QString const& statusPath);

    UiOfdrMeasurement* trace(int slot);
    UnitConversion* unitConverter(int slot);

    Q_INVOKABLE int getMatchingFilterWidthIndex(int traceIndex);
    Q_INVOKABLE void readOFDRFile(QString fileName, bool serverConnected);
    Q_INVOKABLE void saveFile(int traceIndex, QString filePath, bool saveMeasurementFile, bool saveTsvFile,
                              bool isTsvOfdr, bool isTsvSpectral, bool isTsvEvents, bool saveOfdrSegment,
                              double ofdrSegmentStart_m, double ofdrSegmentEnd_m, bool okToOverwrite);
    Q_INVOKABLE void connectPlot(CustomPlotItem* plot);
    Q_INVOKABLE void setIsReflection(int traceIndex, bool isReflection);
    Q_INVOKABLE double convertUnits(int traceIndex, double value, int fromUnits, int toUnits);
    Q_INVOKABLE double convertToDisplayUnits(int traceIndex, double value, int fromUnits);
    Q_INVOKABLE double displayToInternalNs(int traceIndex, double value, int fromDisplayUnits);
    Q_INVOKABLE double internalNsToDisplay(int traceIndex, double value_ns, int toDisplayUnits);
    Q_INVOKABLE void refreshPlot();
    Q_INVOKABLE void refreshTrace(int traceIndex);
    Q_INVOKABLE void reemitTraceData(int traceIndex);
    Q_INVOKABLE void clearOfdrData(int traceIndex);
    Q_INVOKABLE void copyOFDR(int fromIndex);
    Q_INVOKABLE void updateGroupIndex(int traceIndex, double groupIndex);
    Q_INVOKABLE void applyGaussianFilter(ITYPE_GaussianFilter gausianFilter);
    Q_INVOKABLE void applyGaussianFilter(int traceIndex, bool isApplied, double filterWidth_display);
    Q_INVOKABLE void setEventOptions(int traceIndex, ITYPE_EventOptions eventOptions);
    Q_INVOKABLE void setEventLocations(int traceIndex, double minEventLocation_ns,
                                       double maxEventLocation_ns);
    Q_INVOKABLE void setRlIlThreshold(int traceIndex, double rlThreshold, double ilThreshold);
    Q_INVOKABLE void setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions measurementCursorOptions);
    Q_INVOKABLE void setMeasurementCursorOptions(double rlWidth_ns, double ilWidth_ns,
                                                 double spectralCursorWidth_ns, QString displayUnits);
    Q_INVOKABLE void setSystemInfo(ITYPE_SystemInfo systemInfo);
    Q_INVOKABLE void startMeasurementTimer();
    Q_INVOKABLE void resetMeasurementTiming();
    Q_INVOKABLE void setDisplaySpectralPlot(bool on);
    Q_INVOKABLE void setSpectralShowLoss(int traceIndex, bool on);
    Q_INVOKABLE void setSpectralShowGroupDelay(int traceIndex, bool on);
    Q_INVOKABLE void setTraceColor(int traceIndex, QString color);
    Q_INVOKABLE void setSecondaryTraceColor(int traceIndex, QString color, bool isCustom);
    Q_INVOKABLE QString defaultSecondaryColor(QString primary);
    Q_INVOKABLE QString dimmedColor(QString hex);

signals:
    // A failure as a StringCodes code and the text for its "%1" (the file
    // concerned where the text has none; empty when there is nothing to name).
    void sig_error(int error, QString arg);
    void sig_systemReadyChanged(bool systemReady);
    void sig_lengthPrecisionChanged(int lengthPrecision);
    void sig_displaySpectralPlotChanged(bool display);
    void sig_systemTypeChanged(QString systemType);
    void sig_spectralY1TraceChanged(SpectralTraceTypeEnums::E_SpectralTraceType trace);
    void sig_spectralY2TraceChanged(SpectralTraceTypeEnums::E_SpectralTraceType trace);
    void sig_showEventsChanged(bool display);
    void sig_eventListChanged(QVariantList eventList);
    void sig_isOkayToOverwrite(QString prompt);
    void sig_measurementStoppingChanged(bool stopping);
    void sig_measuringContinuousChanged(bool isContinuous);
    void sig_traceOptionsChanged();
    void sig_traceColorsChanged();
    void sig_secondaryTraceColorsChanged();
    void sig_measurementSettingsChanged();
    void sig_traceHasDataChanged();
    void sig_traceNameListChanged();
    void sig_hasLoadedTracesChanged();
    void sig_displayUnitsChanged(int displayUnits);
    void sig_displayPlotUnitsChanged(QString displayUnits);
    void sig_rlWidthChanged(double rlWidth_ns);
    void sig_ilWidthChanged(double ilWidth);
    void sig_spectralCursorWidthChanged(double spectralWidth);
    // Part of the scene's interface; nothing emits it.
    void sig_readyToSaveFileChanged(bool readyToSaveFile);
    void sig_gaussianFitlerWidths_displayChanged();
    void sig_newTimeDomainPlotData(double xStart, double xInc, QVector<float> y, int traceIndex);
    void sig_newReturnLossInsertionLoss(QVector<float> rl, QVector<float> il, int traceIndex);
    void sig_newSpectralDomainPlotData(QVector<double> x, QVector<double> y, int traceIndex);
    void sig_newSpectralGroupDelayData(QVector<float> x, QVector<float> y, int traceIndex);
    void sig_setNewSpectralCursorLocation(double location);
    void sig_rescalePlot();
    void sig_setIsReflection(bool isReflection);

public slots:
    // Push delivery; may be called from any thread.
    void slot_newInstrumentMeasurementData(int traceIndex, ITYPE_spData spData,
                                           ITYPE_MeasurementSettings details, ITYPE_OfdrData ofdrData);
    // Pull delivery: frame number sequence is available at the controller.
    void onMeasurementFrameReady(int sequence);
    void slot_setSpectralCursorLocation(double location);

protected:
    // Processes the pulled frame (posted at low priority by onPullFinished).
    void customEvent(QEvent* event) override;

private slots:
    void processPendingMeasurement();

private:
    // Before a delivered frame is processed: has the plots' window show it
    // before the next frame is processed.
    void askForPlotsFrame();

    // One entry of the colour lists.
    struct TraceColor {
        QString primary;
        // The group-delay graph's colour; a custom one stays through primary changes.
        QString secondary;
        bool secondaryCustom = false;
    };

    // One trace slot: its trace and converter and its entries of the
    // scene's per-slot lists.
    struct TraceSlot {
        UiOfdrMeasurement trace;
        UnitConversion converter;
        TraceOptions options;
        // The scene's flag: a cleared trace still holds its last samples.
        bool hasData = false;
        // Empty while the slot holds no trace.
        QString name;
        TraceColor color;
        // The spectral graphs assigned at the last refresh.
        bool lossAssigned = false;
        bool groupDelayAssigned = false;
    };

    // The scene may write a per-slot list at any length: besides the slots'
    // own entries such a list keeps its length and its entries past the slots.
    template <typename T> struct SlotListShape {
        int size = 0;
        QVector<T> pastSlots;
    };

    // What a slot's trace reads out for the plots: getData's vectors and,
    // while the spectral plot shows, the spectral level.
    struct ReadOut {
        QVector<float> amplitude;
        QVector<float> rl;
        QVector<float> il;
        QVector<float> eventLocations;
        QVector<int> eventTypes;
        float xStart = 0.0f;
        float xInc = 0.0f;
        ITYPE_MeasurementSettings settings;
        QVector<float> level;
        QVector<float> wavelength;
    };

    // The steps that hand a result to the scene; each path has its order.
    enum class ResultStep {
        BuildEventList,
        LossTraces,
        EventList,
        SpectralLevel,
        GroupDelay,
        DelayAmplitude
    };
    using ResultOrder = std::array<ResultStep, 6>;
    static constexpr ResultOrder C_FullPathOrder{ResultStep::BuildEventList, ResultStep::LossTraces,
                                                 ResultStep::EventList,      ResultStep::SpectralLevel,
                                                 ResultStep::GroupDelay,     ResultStep::DelayAmplitude};
    // Continuous measuring shows the spectral graphs first.
    static constexpr ResultOrder C_ContinuousPathOrder{ResultStep::SpectralLevel, ResultStep::GroupDelay,
                                                       ResultStep::LossTraces,    ResultStep::BuildEventList,
                                                       ResultStep::EventList,     ResultStep::DelayAmplitude};

    // The spectral plot keeps the slots' loss graphs first, then their
    // group-delay graphs in slot order.
    static int groupDelayGraph(int slot) { return C_MaxTraces + slot; }

    static bool validSlot(int slot) { return slot >= 0 && slot < C_MaxTraces; }

    // A per-slot list as the scene sees it, and its store.
    template <typename List, typename T>
    List slotList(SlotListShape<T> const& shape, T TraceSlot::*entry) const;
    template <typename List, typename T>
    void storeSlotList(SlotListShape<T>& shape, T TraceSlot::*entry, List const& list);
    // Colour i of the lists, a slot's own below C_MaxTraces.
    TraceColor& colorEntry(int i);
    TraceColor const& colorEntry(int i) const;
    // The secondary list is never shorter than the slots or the primary list.
    int secondaryColorCount() const { return C_MaxTraces + int(m_colorsPastSlots.size()); }

    // Stores a cursor width (> 0, not fuzzy-equal to the stored one) with
    // how far it may lie from the value it stands for, and hands both to the
    // four traces; false when nothing changed.
    bool storeWidth(double& stored, double& storedRounding, double width, double rounding,
                    void (UiOfdrMeasurement::*handToTrace)(double, double));
    void changeRlWidth(double width, double rounding);
    void changeIlWidth(double width, double rounding);
    void changeSpectralCursorWidth(double width, double rounding);
    // What a width that came as text with lengthPrecision decimals, then
    // perhaps as a float, may lie off the value it stands for.
    double roundingOfSentWidth(double width) const;
    // A width the dialog or the controller sent, in the display unit.
    void takeSentWidth(double sent, double stored, void (ZEFUI::*change)(double, double));
    void setSpectralFlag(int traceIndex, bool TraceOptions::*flag, bool on);
    // The slot's options from its trace, keeping the slot's spectral display flags.
    void takeTraceOptions(int slot);
    void takeResultBuffers(int slot);
    // After a pass: the next frame of the slot's size gets a read-out set
    // and the link's blocks for its channels prepared off the GUI thread,
    // unless there are enough already.
    void prepareNextFrames(int slot);
    // On a link that comes up: the pool's threads, and the set and blocks
    // for the size of the last frame (or of those kept for the controller)
    // where there are not enough.
    void prepareFrames();
    void noteChannels(ITYPE_spData const& spData, int mode);
    // The sizes of the last frame from the link, kept for the controller and
    // mode when they changed; on a link that comes up, those kept for it.
    void keepFrameSizes();
    void takeKeptFrameSizes();
    // points: 0 for no read-out set; the blocks for the last frame's channels;
    // a trace's buffers for frames of tracePoints points (0: none).
    void startWarmUp(int points, int tracePoints = 0);
    void takePreparedSet(ReadOutBuffers::Set set, int points);
    void handWidthsToTrace(int slot);
    void nameSlot(int slot, QString const& name);
    void flagSlot(int slot, bool hasData);
    void rebuildEventList(double f, QVector<float> const& eventLocations, QVector<int> const& eventTypes,
                          float xStart, float xInc, QVector<float> const& rl, QVector<float> const& il,
                          int acquisitionType);
    ReadOut readOut(int slot);
    // The full path's hand-over of a read-out (newMeasurementData).
    void deliverReadOut(int slot, ReadOut const& r);
    // The event list's type rule follows acquisitionType.
    void emitResult(int slot, ReadOut const& r, int acquisitionType, ResultOrder const& order);
    void emitSpectralCaches(int slot, QVector<float> const& level, QVector<float> const& wavelength);
    void emitTimeDomain(int slot, double xStart, double xInc, QVector<float> const& amplitude);
    void logMemory() const;
    void closeMeasurementCycle();
    // A location in the display unit as internal ns of a slot's trace; left
    // as it is when the slot's factor is too small to divide by.
    double displayLocationToNs(int slot, double location) const;
    // The first slot whose trace holds no data; when every slot holds data,
    // -1 after opening the busy gate and reporting code 75.
    int takeFreeSlot();

    static QEvent::Type pulledFrameEvent();
    void maybePull();
    void onPullFinished(QRemoteObjectPendingCallWatcher* watcher);
    void onReplicaStateChanged(QRemoteObjectReplica::State state, QRemoteObjectReplica::State oldState);
    void dropPull();

    std::array<TraceSlot, C_MaxTraces> m_slots;
    Dictionary m_dictionary;
    QElapsedTimer m_measurementTimer;
    qint64 m_lastCycleTime_ms = 0;
    qint64 m_totalCycleTime_ms = 0;
    int m_cycleCount = 0;
    double m_spectralCursorLocation = 0.0;
    std::atomic<bool> m_scheduled{false};
    QMutex m_pendingMutex;
    PendingMeasurement m_pending;
    QPointer<ZEFInterfaceReplica> m_replica;
    int m_lastPulledSequence = -1;
    int m_latestAnnouncedSequence = -1;
    bool m_pulling = false;
    // The slot whose trace holds the result buffers the last pass touched
    // (-1 before any pass); the next pass of another slot takes them.
    int m_resultBufferSlot = -1;
    ReadOutBuffers m_readOuts;
    FrameWarmUp m_warmUp;
    // The result length of the last pass (0 before any).
    int m_lastResultLength = 0;
    // The channels' counts of the last frame from the link (none before any).
    QVector<int> m_lastChannelCounts;
    QVector<int> m_preparingChannels;
    // The mode of the last frame from the link, until its sizes are kept.
    std::optional<int> m_frameToKeepMode;
    // What the file of kept sizes holds for this run's controller as far as
    // this run knows: written only when a frame changes it.
    QString m_keptSerial;
    int m_keptMode = 0;
    KeptFrameSizes::Sizes m_keptSizes;
    QString m_keptSizesPath;
    // Made as the link came up for the run's first frame, which the trace
    // of its slot takes; dropped after that frame.
    std::unique_ptr<OfdrCalculation::Buffers> m_traceBuffers;
    // Read by the push slot, which may run on another thread.
    std::atomic<bool> m_measurementStopping{false};
    bool m_measuringContinuous = false;
    bool m_systemReady = true;
    int m_lengthPrecision = 6;
    bool m_displaySpectralPlot = false;
    QString m_systemType;
    // Owned by the scene's engine, which may destroy it first.
    QPointer<CustomPlotItem> m_spectralPlotItem;
    QPointer<CustomPlotItem> m_delayPlotItem;
    bool m_showEvents = false;
    QVariantList m_eventList;
    int m_eventListSlot = -1;
    QStringList m_gaussianFilterWidths_display;
    QStringList m_filterWidths_m;
    int m_displayUnits = StringCodes::Unit_m;
    double m_rlWidth = 0.0;
    double m_ilWidth = 0.0;
    double m_spectralCursorWidth = 0.0;
    // In the display unit; 0 for a width that is exact.
    double m_rlWidthRounding = 0.0;
    double m_ilWidthRounding = 0.0;
    double m_spectralCursorWidthRounding = 0.0;
    SpectralTraceTypeEnums::E_SpectralTraceType m_spectralY1Trace = SpectralTraceTypeEnums::AmplitudeLoss;
    SpectralTraceTypeEnums::E_SpectralTraceType m_spectralY2Trace = SpectralTraceTypeEnums::None;
    bool m_spectralActive = false;
    QVector<double> m_spectralXCache;
    QVector<double> m_spectralYCache;
    QElapsedTimer m_replotTimer;
    // The colour lists past the slots' entries (the scene's list has eight),
    // and the primary list's length.
    QVector<TraceColor> m_colorsPastSlots;
    int m_colorCount = 0;
    ITYPE_MeasurementSettings m_measurementSettings;
    SlotListShape<bool> m_hasDataList;
    SlotListShape<QString> m_nameList;

    // Shared by all slots: a change asks the plots to rescale.
    int m_lastAcquisitionMode = 0;
    int m_lastAcquisitionType = 0;
    QMetaObject::Connection m_replicaState;
    // The outstanding pull request, dropped when the link leaves Valid.
    QPointer<QRemoteObjectPendingCallWatcher> m_pullWatcher;
    // One immediate retry after a failed pull; then wait for a newer sequence.
    bool m_pullRetried = false;
    std::optional<int> m_pullBlockedAt;
    // The latest announced sequence when the outstanding request was sent.
    int m_pullAskedAt = -1;
    // A pulled frame waiting for the link's packets already read to be handled.
    std::optional<ITYPE_MeasurementFrame> m_pulledFrame;
    QString m_procStatusPath = QStringLiteral("/proc/self/status");
    QPointer<TarnCustomPlot> m_delayPlotWidget;
    QPointer<TarnCustomPlot> m_spectralPlotWidget;
};
