#include "FloatVector.h"

#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

QMutex s_poolMutex;
// A block is free while the pool's reference is its only one: only
// pooled() shares a block, under the mutex, so a free block stays free.
QVector<float> s_pool[FloatVector::C_PoolBlocks];

struct HandedOver {
    quint64 handle = 0;
    const void* owner = nullptr;
    FloatVector vector;
};

QMutex s_handOverMutex;
// Oldest first; a few entries, so a search is cheaper than any index.
QVector<HandedOver> s_handedOver;

// A block of count floats, its pages touched. Huge pages where the kernel
// gives them on advice: a block faulted in 4 KiB pages costs far more than
// the copy into it.
QVector<float> freshBlock(int count)
{
    QVector<float> block;
    block.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block.constData());
    const uintptr_t begin = (at + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (at + size_t(count) * sizeof(float)) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only
#endif
    block.resize(count);
    return block;
}

bool freeBlock(const QVector<float>& block)
{
    return block.capacity() > 0 && block.isDetached();
}

// The large counts of C_PreparedFrames frames, largest first and no more
// than the pool keeps, that find no block (each taken once, the smallest
// that has room); under the pool's mutex.
QVector<int> countsWithoutBlock(const QVector<int>& counts)
{
    QVector<int> large;
    for (int c : counts)
        if (c >= FloatVector::C_PooledCount)
            for (int f = 0; f < FloatVector::C_PreparedFrames; ++f)
                large << c;
    std::sort(large.begin(), large.end(), std::greater<int>());
    large.resize(std::min(large.size(), int(FloatVector::C_PoolBlocks)));
    bool taken[FloatVector::C_PoolBlocks] = {};
    QVector<int> lacking;
    for (int c : large) {
        int best = -1;
        for (int i = 0; i < FloatVector::C_PoolBlocks; ++i)
            if (!taken[i] && s_pool[i].capacity() >= c &&
                (best < 0 || s_pool[i].capacity() < s_pool[best].capacity()))
                best = i;
        if (best >= 0)
            taken[best] = true;
        else
            lacking << c;
    }
    return lacking;
}

} // namespace

bool FloatVector::poolPreparedFor(const QVector<int>& counts)
{
    QMutexLocker lock(&s_poolMutex);
    return countsWithoutBlock(counts).isEmpty();
}

bool FloatVector::inPool(const QVector<float>& vector)
{
    if (vector.capacity() == 0)
        return false;
    QMutexLocker lock(&s_poolMutex);
    for (const QVector<float>& block : s_pool)
        if (block.capacity() > 0 && block.constData() == vector.constData())
            return true;
    return false;
}

void FloatVector::releaseFreeBlocks()
{
    QMutexLocker lock(&s_poolMutex);
    for (QVector<float>& block : s_pool)
        if (freeBlock(block))
            block = QVector<float>();
}

void FloatVector::preparePool(const QVector<int>& counts)
{
    int smallest = C_MaxCount;
    for (int c : counts)
        if (c >= C_PooledCount)
            smallest = std::min(smallest, c);
    // An empty place, else a free block too small for any of these counts:
    // the blocks that serve them stay. Under the pool's mutex.
    const auto place = [smallest]() -> QVector<float>* {
        QVector<float>* found = nullptr;
        for (QVector<float>& b : s_pool) {
            if (b.capacity() == 0)
                return &b;
            if (!found && freeBlock(b) && b.capacity() < smallest)
                found = &b;
        }
        return found;
    };
    // One block at a time, the largest lacking first: a frame handed over
    // meanwhile may have made what was lacking, and a block no longer
    // lacking is let go of rather than kept.
    for (int made = 0; made < C_PoolBlocks; ++made) {
        int count = 0;
        {
            QMutexLocker lock(&s_poolMutex);
            const QVector<int> lacking = countsWithoutBlock(counts);
            if (lacking.isEmpty() || !place())
                return;
            count = lacking.constFirst();
        }
        QVector<float> block = freshBlock(count);
        QMutexLocker lock(&s_poolMutex);
        const QVector<int> lacking = countsWithoutBlock(counts);
        QVector<float>* p = lacking.isEmpty() ? nullptr : place();
        if (!p)
            return;
        *p = std::move(block);
    }
}

FloatVector FloatVector::pooled(int count, float*& dst)
{
    QMutexLocker lock(&s_poolMutex);
    QVector<float>* spare = nullptr;
    for (QVector<float>& block : s_pool) {
        const bool free = freeBlock(block);
        if (free && block.capacity() >= count) {
            block.resize(count);
            dst = block.data();
            return FloatVector(block);
        }
        if (!spare && (block.capacity() == 0 || free))
            spare = &block;
    }
    QVector<float> fresh = freshBlock(count);
    dst = fresh.data();
    if (!spare)
        return FloatVector(fresh);
    // A free block too small for this count makes room for the new one.
    *spare = fresh;
    return FloatVector(*spare);
}

quint64 FloatVector::handOver(const FloatVector& vector, const void* owner)
{
    QMutexLocker lock(&s_handOverMutex);
    // Unpredictable, so that no stream but the relay's names a vector.
    quint64 handle = 0;
    const auto taken = [&handle] {
        for (const HandedOver& entry : qAsConst(s_handedOver))
            if (entry.handle == handle)
                return true;
        return false;
    };
    while (handle == 0 || taken())
        handle = QRandomGenerator::system()->generate64();
    if (s_handedOver.size() >= C_HandOverEntries)
        s_handedOver.removeFirst();
    s_handedOver.append(HandedOver{handle, owner, vector});
    return handle;
}

bool FloatVector::takeHandedOver(quint64 handle, FloatVector& vector)
{
    QMutexLocker lock(&s_handOverMutex);
    for (int i = 0; i < s_handedOver.size(); ++i) {
        if (s_handedOver.at(i).handle == handle) {
            vector = std::move(s_handedOver[i].vector);
            s_handedOver.remove(i);
            return true;
        }
    }
    return false;
}

void FloatVector::dropHandedOver(const void* owner)
{
    QMutexLocker lock(&s_handOverMutex);
    for (int i = s_handedOver.size() - 1; i >= 0; --i)
        if (s_handedOver.at(i).owner == owner)
            s_handedOver.remove(i);
}

int FloatVector::handedOverCount()
{
    QMutexLocker lock(&s_handOverMutex);
    return s_handedOver.size();
}

int FloatVector::registerMetaType()
{
    qRegisterMetaType<FloatVector>("FloatVector");
    // Registers the type again, then its save and load functions.
    qRegisterMetaTypeStreamOperators<FloatVector>("FloatVector");
    return QMetaType::type("FloatVector");
}

QDataStream& operator<<(QDataStream& stream, const FloatVector& vector)
{
    if (vector.size() > FloatVector::C_MaxCount) {
        // Its byte length would not fit the raw write's length.
        stream.setStatus(QDataStream::WriteFailed);
        return stream;
    }
    const qint32 count = vector.size();
    stream << count;
    if (count != 0)
        stream.writeRawData(reinterpret_cast<const char*>(vector.constData()), count * int(sizeof(float)));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, FloatVector& vector)
{
    vector = FloatVector();
    qint32 count = 0;
    stream >> count; // stays 0 when the count itself cannot be read
    if (count == 0)
        return stream;
    if (count == FloatVector::C_HandedOverCount) {
        // Not the stream's status: it may stay set from any earlier value.
        // A handle that cannot be read is 0, which is never handed out.
        quint64 handle = 0;
        stream >> handle;
        if (!FloatVector::takeHandedOver(handle, vector))
            stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    // The count comes from the peer: never allocate or read beyond what the
    // stream can actually deliver.
    const qint64 available = stream.device() ? stream.device()->bytesAvailable() : 0;
    if (count < 0 || count > FloatVector::C_MaxCount || qint64(count) > available / qint64(sizeof(float))) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    float* dst = nullptr;
    if (count >= FloatVector::C_PooledCount) {
        vector = FloatVector::pooled(count, dst);
    } else {
        vector.resize(count);
        dst = vector.data();
    }
    const int bytes = count * int(sizeof(float));
    if (stream.readRawData(reinterpret_cast<char*>(dst), bytes) != bytes) {
        vector = FloatVector();
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    return stream;
}
