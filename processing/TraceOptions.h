#pragma once
// Per-trace processing options, a value type that QML sees as a gadget: the
// options a trace takes over from another, and its spectral display flags.

#include "TraceProcessingOptions.h"

#include <QMetaType>
#include <QObject>
#include <QVector>

class TraceOptions : public TraceProcessingOptions {
    Q_GADGET
    Q_PROPERTY(double groupIndex MEMBER groupIndex)
    Q_PROPERTY(double minEventLocation_ns MEMBER minEventLocation_ns)
    Q_PROPERTY(double maxEventLocation_ns MEMBER maxEventLocation_ns)
    Q_PROPERTY(double rlThreshold_db MEMBER rlThreshold_db)
    Q_PROPERTY(double ilThreshold_db MEMBER ilThreshold_db)
    Q_PROPERTY(bool applyGaussianFilter MEMBER applyGaussianFilter)
    Q_PROPERTY(double gaussianFilterWidth_ns MEMBER gaussianFilterWidth_ns)
    Q_PROPERTY(double focusLength_ns MEMBER focusLength_ns)
    Q_PROPERTY(int acquisitionType MEMBER acquisitionType)
    Q_PROPERTY(int acquisitionLength_ns MEMBER acquisitionLength_ns)
    Q_PROPERTY(bool isFromInstrument MEMBER isFromInstrument)
    Q_PROPERTY(bool isCopied MEMBER isCopied)
    Q_PROPERTY(bool spectralShowLoss MEMBER spectralShowLoss)
    Q_PROPERTY(bool spectralShowGroupDelay MEMBER spectralShowGroupDelay)

public:
    TraceOptions();

    // Registers TraceOptions and QVector<TraceOptions> with the meta-type
    // system; done at start-up, safe to call again.
    static void registerMetaTypes();

    bool spectralShowLoss = true;
    bool spectralShowGroupDelay = false;
};

Q_DECLARE_METATYPE(TraceOptions)
Q_DECLARE_METATYPE(QVector<TraceOptions>)
