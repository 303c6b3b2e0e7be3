// The file browser's QML tests (filedialog/tst_filedialog.qml) with the
// program's registration. Every file manager the scene makes takes a home of
// the test's own and a drive list the test controls; the helper object
// "testFiles" makes and checks the folders and files the browser shows, and
// plays the controller's side of a remote listing.
#include "FileManager.h"
#include "LinkRecords.h"
#include "QmlSuiteSetup.h"

#include <QtQuickTest>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

class FileDialogTestFiles : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString home READ home CONSTANT)
    Q_PROPERTY(QString custPath READ custPath CONSTANT)

public:
    QString home() const { return m_home.path(); }
    // Never deleted by the back-end: the refused deletion's target.
    QString custPath() const { return home() + QStringLiteral("/refuse/inner/Cust"); }
    QStringList drives;

    // A fresh folder below home, with the given entries: names ending in "/"
    // are folders, others files of a few bytes.
    Q_INVOKABLE QString makeTree(const QString& name, const QStringList& entries)
    {
        const QString root = home() + QLatin1Char('/') + name;
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(root + QLatin1Char('/') + entry);
            } else {
                QFile file(root + QLatin1Char('/') + entry);
                if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
                    return QString();
            }
        }
        return root;
    }
    Q_INVOKABLE void setDrives(const QStringList& roots) { drives = roots; }
    Q_INVOKABLE bool exists(const QString& path) const { return QFileInfo::exists(path); }

    // The controller's answer to a listing request: folders and plain files.
    Q_INVOKABLE void sendListing(QObject* fileManager, const QString& directory, const QStringList& folders,
                                 const QStringList& files)
    {
        QList<ITYPE_file> rows;
        for (const QString& name : files)
            rows << ITYPE_file(1, name, name, QStringLiteral("01/01/2026"), 10, QString(), QString());
        qobject_cast<FileManager*>(fileManager)->slot_sendTestDataFiles(directory, folders, rows);
    }

private:
    QTemporaryDir m_home;
};

class FileDialogSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        zeftest::prepareQmlSuite();

        FileManager::Environment env = FileManager::Environment::fromSystem();
        env.homePath = m_files.home();
        env.mediaPath = m_files.home() + QStringLiteral("/media");
        env.downloadsPath = m_files.home();
        env.custPath = m_files.custPath();
        FileDialogTestFiles* files = &m_files;
        env.mountedVolumeRoots = [files] { return files->drives; };
        env.isWritableRoot = [](const QString&) { return true; };
        FileManager::setDefaultEnvironment(env);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty("testFiles", &m_files);
    }

private:
    FileDialogTestFiles m_files;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_filedialog, FileDialogSetup)

#include "tst_filedialog.moc"
