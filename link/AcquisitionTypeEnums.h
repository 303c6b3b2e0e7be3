#pragma once

#include <QObject>

// Kind of measurement: a reflection's delay covers the path out and back,
// a transmission's the path once.
// Travels as a plain int to the controller and the scene: never renumber.
class AcquisitionTypeEnums : public QObject {
    Q_OBJECT

public:
    enum E_AcquisitionType {
        ReflectionMeasurement = 0,
        TransmissionMeasurement = 1,
    };
    Q_ENUM(E_AcquisitionType)

    AcquisitionTypeEnums() = delete;
};
