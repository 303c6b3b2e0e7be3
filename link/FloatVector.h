#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QVector>

// Raw spectra: a float vector with a metatype and a compact stream form of
// its own (32-bit count, then the floats' bytes as they lie in memory).
class FloatVector : public QVector<float> {
public:
    using QVector<float>::QVector;
    FloatVector() = default;
    FloatVector(const QVector<float>& other) : QVector<float>(other) {}

    // Largest count whose byte length still fits the signed 32-bit raw read.
    static constexpr int C_MaxCount = 536870911;
    // From this count on, the reader takes its storage from a small pool that
    // keeps the blocks of earlier frames: a fresh block of this size costs
    // more in first-touch page faults and zero-filling than the read itself.
    static constexpr int C_PooledCount = 1 << 18;
    // Blocks the pool keeps at most (two frames of two channels); each stays
    // allocated at its largest size for the life of the program.
    static constexpr int C_PoolBlocks = 4;

    // Storage of count floats, contents unspecified: a pool block that no
    // one else holds (sized without zero-filling what it already held), or a
    // fresh one. dst points at its floats, writable until the vector is
    // shared or changed. Thread-safe.
    static FloatVector pooled(int count, float*& dst);

    // Registers the metatype and its stream operators; idempotent.
    static int registerMetaType();
};

Q_DECLARE_METATYPE(FloatVector)

// Declared here, next to the type, so every unit that registers the type
// streams it in this form and never in QVector<float>'s (8 bytes a float).
QDataStream& operator<<(QDataStream& stream, const FloatVector& vector);
QDataStream& operator>>(QDataStream& stream, FloatVector& vector);

namespace {
// Each unit that sees the type registers it before main runs.
const int C_FloatVectorMetaTypeId = FloatVector::registerMetaType();
} // namespace
