/*
 * Fills in the slots that the generated simple source leaves abstract, so that an object of it can
 * be created and hosted. Property storage, signals and the constructors come from that base. The
 * slots here keep no state and emit nothing, so calls may come in any order and leave the object
 * as it was.
 */
#pragma once

#include "rep_MismatchZEFInterface_source.h"

// A controller built from an instrument definition with one member more:
// same remote type, different signature. Its commands do nothing.
class MismatchZEFInterface : public MismatchZEFInterfaceSimpleSource {
    Q_OBJECT

public:
    using MismatchZEFInterfaceSimpleSource::MismatchZEFInterfaceSimpleSource;

    void slot_calibrate(int) override {}
    void slot_calibrateSPDc() override {}
    void slot_restoreFactorySPDc() override {}
    void slot_userAckTransmissionJumper() override {}
    void slot_shutdown() override {}
    void slot_measure(bool) override {}
    void slot_getLastMeasurement() override {}
    void slot_stopMeasuring() override {}
    // The only slot with a result: the caller gets a default-constructed frame.
    ITYPE_MeasurementFrame requestLatestMeasurement() override { return {}; }
    void slot_updateMeasurementOptions(float, float, float, QString) override {}
    void slot_setControllerName(QString) override {}
    void slot_setConfig(QString) override {}
    void slot_saveConfig(QString) override {}
    void slot_deleteConfig(QStringList) override {}
    void slot_setDefaultConfig(QString) override {}
    void slot_setAcquisitionSettings(int, int, float) override {}
    void slot_setPortandEventSettings(float, bool, float, float, float, float, float) override {}
};
