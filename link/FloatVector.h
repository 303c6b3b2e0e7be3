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
    // Blocks the pool keeps at most (three frames of two channels: the one a
    // slot holds, the one waiting to be processed, the one the relay hands
    // over); each stays allocated at its largest size for the life of the
    // program.
    static constexpr int C_PoolBlocks = 6;

    // Storage of count floats, contents unspecified: a pool block that no
    // one else holds (sized without zero-filling what it already held), or a
    // fresh one. dst points at its floats, writable until the vector is
    // shared or changed. Thread-safe.
    static FloatVector pooled(int count, float*& dst);
    // Frames of one size the pool is prepared for: the last one, whose
    // blocks the link's reader still holds, and the next, handed over
    // meanwhile.
    static constexpr int C_PreparedFrames = 2;
    // Whether the pool holds blocks (free or not) for C_PreparedFrames
    // frames whose large vectors have these counts (smaller ones need none).
    static bool poolPreparedFor(const QVector<int>& counts);
    // Makes the blocks the pool lacks for them, their pages touched, on the
    // calling thread: the frame after the first of its size then faults in
    // no fresh pages where it is handed over. Thread-safe; the pool's mutex
    // is not held while a block is made.
    static void preparePool(const QVector<int>& counts);
    // Whether vector's storage is one of the pool's blocks: only frames the
    // link read into the pool make preparing it worth its memory.
    static bool inPool(const QVector<float>& vector);
    // Lets go of the blocks no vector holds any more: the pool is process-
    // wide, and a test that counts its blocks starts from a known pool.
    static void releaseFreeBlocks();

    // The hand-over of large vectors between threads of this process: the
    // link's relay keeps a vector under a random handle and streams the
    // handle in place of the floats (count C_HandedOverCount, then the 64-bit
    // handle); the reader takes the vector back without a copy. A handle is
    // taken once; an unknown one reads as corrupt data. Thread-safe.
    static constexpr qint32 C_HandedOverCount = -1;
    // Vectors kept at most; a new one drops the oldest (a packet that was
    // never read must not hold its blocks for ever).
    static constexpr int C_HandOverEntries = 16;
    // Keeps vector for owner (any tag, dropped together); its handle.
    static quint64 handOver(const FloatVector& vector, const void* owner);
    // The vector under handle, removed from the table; false when none.
    static bool takeHandedOver(quint64 handle, FloatVector& vector);
    // Drops every vector owner handed over and no one took.
    static void dropHandedOver(const void* owner);
    static int handedOverCount();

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
