/*
 * Stores frame sizes as a JSON array in which the newest entry comes first, and looks them up by
 * serial and mode. Nothing is held in memory between calls: read() and keep() both load the file
 * through entriesAt(), match with sameKey() and let sizesOf() decide whether an entry is usable.
 * keep() then writes the whole file again, carrying over the entries that still pass.
 */
#include "KeptFrameSizes.h"

#include "LinkPacketCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Far more than C_Entries entries take: a larger file is not one of ours.
const qint64 C_MaxFileBytes = 64 << 10;

// An entry's sizes, or none when any of them is not a size the link
// delivers: a channel of re/im floats of at most its largest frame, results
// no longer than the largest frame's points.
KeptFrameSizes::Sizes sizesOf(QJsonObject const& entry)
{
    // Accepts a whole number from 1 to largest and leaves out unset otherwise. The range is tested
    // before the cast, so the cast cannot overflow; 1024.5 casts to 1024, differs from it and is
    // refused.
    const auto fits = [](QJsonValue const& v, qint64 largest, int& out) {
        const double d = v.toDouble(-1.0);
        if (!v.isDouble() || d < 1.0 || d > double(largest) || d != double(qint64(d)))
            return false;
        out = int(d);
        return true;
    };
    KeptFrameSizes::Sizes s;
    const QJsonArray channels = entry.value(QStringLiteral("channels")).toArray();
    // A missing value, or one that is not an array, reads as an empty array and is refused here as
    // well.
    if (channels.isEmpty() || channels.size() > 2)
        return {};
    for (QJsonValue const& c : channels) {
        int count = 0;
        if (!fits(c, 2 * LinkPacketCheck::C_MaxFramePoints, count))
            return {};
        s.channels << count;
    }
    if (!fits(entry.value(QStringLiteral("points")), LinkPacketCheck::C_MaxFramePoints, s.points))
        return {};
    return s;
}

// The file's entries, or none when it cannot be read or is not ours.
QJsonArray entriesAt(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > C_MaxFileBytes)
        return {};
    QJsonParseError error{};
    // The read is bounded too, in case the file grows after its size was tested.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(C_MaxFileBytes), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object().value(QStringLiteral("frameSizes")).toArray();
}

// An int is exact as a double, so comparing with == is sound here.
bool sameKey(QJsonObject const& entry, QString const& serial, int mode)
{
    return entry.value(QStringLiteral("serial")).toString() == serial &&
           entry.value(QStringLiteral("mode")).toDouble(-1.0) == double(mode);
}

} // namespace

QString KeptFrameSizes::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/frame-sizes");
}

KeptFrameSizes::Sizes KeptFrameSizes::read(QString const& path, QString const& serial, int mode)
{
    if (serial.isEmpty())
        return {};
    for (QJsonValue const& v : entriesAt(path)) {
        const QJsonObject entry = v.toObject();
        // The first match decides, even if its sizes turn out unusable; keep() writes one entry
        // per key.
        if (sameKey(entry, serial, mode))
            return sizesOf(entry);
    }
    return {};
}

bool KeptFrameSizes::keep(QString const& path, QString const& serial, int mode, Sizes const& sizes)
{
    if (serial.isEmpty() || sizes.isEmpty())
        return false;
    QJsonArray channels;
    for (int c : sizes.channels)
        channels << c;
    // The new entry leads and the others keep their order, which makes the last one the oldest.
    QJsonArray entries{QJsonObject{{QStringLiteral("serial"), serial},
                                   {QStringLiteral("mode"), mode},
                                   {QStringLiteral("channels"), channels},
                                   {QStringLiteral("points"), sizes.points}}};
    for (QJsonValue const& v : entriesAt(path)) {
        const QJsonObject entry = v.toObject();
        // With eight other keys in the file, the new entry and the first seven stay and the eighth
        // drops out. If this key was already among the eight, its old entry is skipped and the
        // other seven all fit.
        if (entries.size() < C_Entries && !sameKey(entry, serial, mode) && !sizesOf(entry).isEmpty())
            entries << entry;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old file only in commit(), so a failed write leaves the old one
    // whole. commit() also reports earlier write errors, which is why write() is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        QJsonDocument(QJsonObject{{QStringLiteral("frameSizes"), entries}}).toJson(QJsonDocument::Compact));
    return file.commit();
}
