// The QML test host with the program's whole registration, for the file
// browser: every file manager the scene makes lives in HOME (its drive
// folder HOME/media) and sees the drives named, colon-separated, in
// ZEF_TEST_DRIVES.
#include "FileManager.h"
#include "QmlTestHost.h"
#include "QmlTypeRegistration.h"

#include <QDir>
#include <QFileInfo>

int main(int argc, char** argv)
{
    const QString home = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
    FileManager::Environment env = FileManager::Environment::fromSystem();
    env.homePath = home;
    env.mediaPath = home + QStringLiteral("/media");
    env.downloadsPath = home;
    env.custPath = home + QStringLiteral("/Cust");
    const QStringList drives =
        QString::fromLocal8Bit(qgetenv("ZEF_TEST_DRIVES")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    env.mountedVolumeRoots = [drives] { return drives; };
    env.isWritableRoot = [](const QString& root) { return QFileInfo(root).isWritable(); };
    FileManager::setDefaultEnvironment(env);
    return zeftest::runQmlTestHost(argc, argv, registerUserInterfaceQmlTypes);
}
