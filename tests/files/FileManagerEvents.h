#pragma once

// What a file manager reports, in the order it arrives on the GUI thread.

#include "FileManager.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace zeftest {

struct FileManagerEvents {
    QStringList events;
    bool onGuiThread = true;

    // Errors as "error <code>|<argument>", and the ends of operations.
    void attach(FileManager* fm)
    {
        QObject::connect(fm, &FileManager::sig_errorOccurred, fm, [this](int code, QString argument) {
            note(QString("error %1|%2").arg(code).arg(argument));
        });
        QObject::connect(fm, &FileManager::sig_fileActionDone, fm, [this] { note("done"); });
        QObject::connect(fm, &FileManager::sig_refresh, fm, [this] { note("refresh"); });
        QObject::connect(fm, &FileManager::sig_transferDone, fm, [this] { note("transferDone"); });
    }
    void note(QString const& event)
    {
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        events << event;
    }
    QStringList take()
    {
        QStringList out;
        out.swap(events);
        return out;
    }
};

} // namespace zeftest
