/*
 * Connects push delivery by signature first and adds pull delivery when both casts succeed.
 */
#include "MeasurementDelivery.h"

#include "ZEFUI.h"

bool connectMeasurementDelivery(QObject* replica, QObject* ui)
{
    // Made before the casts, so objects of other classes with these members still get push
    // delivery when the function returns false.
    QObject::connect(
        replica,
        SIGNAL(sig_ui_newInstrumentMeasurementData(int, ITYPE_spData, ITYPE_MeasurementSettings,
                                                   ITYPE_OfdrData)),
        ui,
        SLOT(slot_newInstrumentMeasurementData(int, ITYPE_spData, ITYPE_MeasurementSettings, ITYPE_OfdrData)),
        Qt::QueuedConnection);
    auto* instrument = qobject_cast<ZEFInterfaceReplica*>(replica);
    auto* model = qobject_cast<ZEFUI*>(ui);
    if (!instrument || !model)
        return false;
    model->setReplica(instrument);
    QObject::connect(instrument, &ZEFInterfaceReplica::sig_ui_measurementFrameReady, model,
                     &ZEFUI::onMeasurementFrameReady, Qt::QueuedConnection);
    return true;
}
