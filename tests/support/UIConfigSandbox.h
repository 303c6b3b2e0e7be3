#pragma once
// A private root standing in for the surroundings of the settings object:
// the home directory, the application directory (with a blank in its name),
// the lock file, the cache, and a recording controller program. Given to one
// object through env(), or to the scene's through UIConfig's default
// environment (DefaultEnvironment below).

#include "UIConfig.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace zeftest {

struct UIConfigSandbox {
    QTemporaryDir root;
    QString home, app, lock, manuals, argsLog, sources;
    QList<QHostAddress> hostAddresses{QHostAddress("127.0.0.1"), QHostAddress("192.0.2.10"),
                                      QHostAddress("::1"), QHostAddress("127.0.0.2"),
                                      QHostAddress("198.51.100.7")};
    QString hostName = QStringLiteral("bench-host");

    UIConfigSandbox()
    {
        home = root.path() + "/home";
        app = root.path() + "/app dir";
        lock = root.path() + "/run/zef_ctrlr_lockfile.lock";
        manuals = root.path() + "/cache/manuals";
        argsLog = root.path() + "/args.log";
        sources = root.path() + "/sources";
        for (const QString& d : {home, app, root.path() + "/run", sources})
            QDir().mkpath(d);
    }
    QString settings() const { return home + "/.zef.ini"; }
    QString program() const { return app + "/ZEF_Server_v" + UIConfig::C_ClientVersion; }
    QString translations() const { return app + "/translations"; }

    // Records each start's arguments as one line, in one write.
    bool installProgram() const
    {
        const QByteArray script =
            "#!/bin/sh\nline=$(printf '%s|' \"$@\")\necho \"$line\" >> '" + argsLog.toUtf8() + "'\n";
        QFile f(program());
        return f.open(QIODevice::WriteOnly) && f.write(script) == script.size() &&
               f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The arguments of each start so far, one line per start.
    QStringList argLines() const
    {
        QFile f(argsLog);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        return text.isEmpty() ? QStringList() : text.trimmed().split('\n');
    }

    // The starts so far. A start the test makes now of the same program marks
    // the end: one made before it began earlier.
    QStringList startsBeforeNow() const
    {
        const QString marker = QStringLiteral("barrier|");
        if (!QProcess::startDetached(program(), {QStringLiteral("barrier")}) ||
            !QTest::qWaitFor([&] { return argLines().contains(marker); }, 10000))
            return {QStringLiteral("no barrier")};
        QStringList lines = argLines();
        lines.removeOne(marker);
        return lines;
    }

    UIConfig::Environment env(const QStringList& arguments = {"zef"}) const
    {
        UIConfig::Environment e;
        e.settingsFilePath = settings();
        e.applicationDirPath = app;
        e.lockFilePath = lock;
        e.manualsDirPath = manuals;
        e.arguments = arguments;
        e.hostAddresses = hostAddresses;
        e.machineId = "0123456789abcdef0123456789abcdef";
        e.hostName = hostName;
        return e;
    }
};

// The scene's settings objects take the sandbox's surroundings while this
// lives.
class DefaultEnvironment {
public:
    explicit DefaultEnvironment(const UIConfigSandbox& sandbox)
    {
        UIConfig::setDefaultEnvironment(sandbox.env());
    }
    ~DefaultEnvironment() { UIConfig::setDefaultEnvironment(std::nullopt); }
    DefaultEnvironment(const DefaultEnvironment&) = delete;
    DefaultEnvironment& operator=(const DefaultEnvironment&) = delete;
};

} // namespace zeftest
