#include "FloatVector.h"

#include <QIODevice>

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

    // The count comes from the peer: never allocate or read beyond what the
    // stream can actually deliver.
    const qint64 available = stream.device() ? stream.device()->bytesAvailable() : 0;
    if (count < 0 || count > FloatVector::C_MaxCount || qint64(count) > available / qint64(sizeof(float))) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    vector.resize(count);
    const int bytes = count * int(sizeof(float));
    if (stream.readRawData(reinterpret_cast<char*>(vector.data()), bytes) != bytes) {
        vector = FloatVector();
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    return stream;
}
