#pragma once

#include <QObject>

// Kind of calibration the controller is asked to run (slot_calibrate).
// Travels as a plain int to the controller and the scene: never renumber.
class CalibrationEnums : public QObject {
    Q_OBJECT

public:
    enum E_Calibrate {
        CALIBRATE = 0,
        RESTORE_CALIBRATION = 1,
    };
    Q_ENUM(E_Calibrate)

    CalibrationEnums() = delete;
};
