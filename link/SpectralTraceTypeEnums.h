#pragma once

#include <QObject>

// X11's None macro would clobber an enumerator below.
#if defined(None)
#error "Include SpectralTraceTypeEnums.h before any X11 header"
#endif

// What one axis of the spectral plot shows.
// Travels as a plain int to the controller and the scene: never renumber.
class SpectralTraceTypeEnums : public QObject {
    Q_OBJECT

public:
    enum E_SpectralTraceType {
        None = 0,
        AmplitudeLoss = 1,
        GroupDelay = 2,
    };
    Q_ENUM(E_SpectralTraceType)

    SpectralTraceTypeEnums() = delete;
};
