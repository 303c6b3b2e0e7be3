#pragma once
// One controller found by discovery, as the connection dialog sees it.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

struct ControllerInfoStruct {
    Q_GADGET
    // MEMBER properties store a written value only when it differs.
    Q_PROPERTY(QString serialNumber MEMBER serialNumber)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(bool anyControllingUI MEMBER anyControllingUI)
    Q_PROPERTY(QString timestampOfLastDiscovery MEMBER timestampOfLastDiscovery)

public:
    QString serialNumber;
    QString name;
    QString ip;
    QString version;
    QString timestampOfLastDiscovery; // local time, "yyyy-MM-dd HH:mm:ss.zzz"
    bool anyControllingUI = false;

    // Monotonic time of the last accepted reply; ageing uses this, never the
    // wall-clock text above, so clock changes cannot purge or keep entries.
    qint64 lastSeen_ms = 0;

    // Registers the type and its list (with the sequential-iterable
    // conversion QML needs). Safe to call more than once.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(ControllerInfoStruct)
