// The file browser in the QML test host with the program's registration,
// driven over the session bus: listing with the filter, selection, creating
// a folder and deleting a file through the prompts, all in HOME.
#include "GuiServiceClient.h"
#include "QmlHostProcess.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using zeftest::GuiServiceClient;
using zeftest::QmlHostProcess;

// Starts one host process in initTestCase() and drives it from outside, pairing requests through
// the client with direct checks of the folder on disk. The tests share that process, its open
// browser and the folder, and Qt Test runs them in declaration order, so each begins where the one
// before left off. The listing test needs nothing selected and b.ofdr present, the selection test
// ends with nothing selected, the folder test returns to the top folder, and the deletion comes
// last.
class tst_FileDialogHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void openBrowserListsDirectoriesAndMatchingFiles();
    void singleSelectionDrivesTheOpenButton();
    void createFolderThroughThePrompt();
    void deleteFileThroughItsCellAndPrompt();

private:
    // A reply without an "enabled" entry also reads as false.
    bool enabled(const QString& name) { return m_client.getWidgetInfo(name).value("enabled").toBool(); }

    // Cleaned of doubled and trailing slashes, because the tests compare it as text with the path
    // box.
    QString m_home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    QmlHostProcess m_host{QStringLiteral(ZEF_FILEDIALOG_HOST)};
    GuiServiceClient m_client;
};

void tst_FileDialogHost::initTestCase()
{
    // HOME is this suite's own folder: start it afresh.
    QVERIFY(!m_home.isEmpty());
    // An empty path would make QDir mean the working directory, and the loop below would then
    // empty that; hence the check before it.
    QDir home(m_home);
    // Hidden entries go too, while leaving out "." and ".." keeps the removal inside the folder.
    for (const QString& entry : home.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = home.filePath(entry);
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    QVERIFY(home.mkpath(QStringLiteral("sub")));
    for (const char* name : {"a.ofdr", "b.ofdr", "notes.txt"}) {
        // Each file is closed at the end of its pass, so its four bytes are written out before the
        // host starts.
        QFile file(home.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("data"), qint64(4));
    }
    QVERIFY2(m_host.start(QStringLiteral(ZEF_FILEDIALOG_SCENES "/FileDialogScene.qml")),
             qPrintable(m_host.standardError()));
    QCOMPARE(m_client.click(QStringLiteral("openBrowserButton")), QString());
    QVERIFY(m_client.waitForInfo(QStringLiteral("actionButton"), QStringLiteral("visible"), true));
}

void tst_FileDialogHost::cleanup()
{
    if (m_host.isRunning())
        m_client.saveCaptureIfFailed();
}

void tst_FileDialogHost::cleanupTestCase()
{
    QVERIFY(m_host.quit());
}

void tst_FileDialogHost::openBrowserListsDirectoriesAndMatchingFiles()
{
    QCOMPARE(m_client.getWidgetInfo("pathBox").value("text").toString(), m_home);
    QCOMPARE(m_client.getWidgetInfo("filterBox").value("text").toString(), QStringLiteral("*.ofdr"));
    QCOMPARE(m_client.getWidgetInfo("directoryRow_sub").value("visible").toBool(), true);
    QCOMPARE(m_client.getWidgetInfo("fileRow_a.ofdr").value("visible").toBool(), true);
    QCOMPARE(m_client.getWidgetInfo("fileRow_b.ofdr").value("visible").toBool(), true);
    // A row that the filter leaves out is recognised by the "error" entry in the reply.
    QVERIFY(m_client.getWidgetInfo("fileRow_notes.txt").contains("error"));
    QCOMPARE(enabled("actionButton"), false);
    const QImage shot = m_client.captureImage();
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.size(), QSize(1080, 800));
}

void tst_FileDialogHost::singleSelectionDrivesTheOpenButton()
{
    QCOMPARE(m_client.click("fileRow_a.ofdr"), QString());
    QVERIFY(m_client.waitFor([this] { return enabled("actionButton"); }));
    QCOMPARE(m_client.click("fileRow_b.ofdr"), QString());
    // The second click on b clears the selection. Had b been added to a instead of replacing it, a
    // would still be selected here and the button would stay enabled.
    QCOMPARE(m_client.click("fileRow_b.ofdr"), QString());
    QVERIFY(m_client.waitFor([this] { return !enabled("actionButton"); }));
}

void tst_FileDialogHost::createFolderThroughThePrompt()
{
    QCOMPARE(m_client.click("createDirectoryButton"), QString());
    QVERIFY(m_client.waitForInfo("messageDialogPromptField", "visible", true));
    QCOMPARE(m_client.set("messageDialogPromptField", "made"), QString());
    QCOMPARE(m_client.click("messageDialogOkButton"), QString());
    QVERIFY(m_client.waitFor([this] { return QFileInfo(m_home + "/made").isDir(); }));
    // The new folder is entered; it is listed in the one above.
    QVERIFY(m_client.waitForInfo("pathBox", "text", m_home + "/made"));
    // Going up also puts the browser back where the deletion test expects the row of b.ofdr.
    QCOMPARE(m_client.click("parentButton"), QString());
    QVERIFY(m_client.waitForInfo("directoryRow_made", "visible", true));
}

void tst_FileDialogHost::deleteFileThroughItsCellAndPrompt()
{
    QCOMPARE(m_client.click("deleteCell_b.ofdr"), QString());
    QVERIFY(m_client.waitForInfo("messageDialogOkButton", "visible", true));
    QCOMPARE(m_client.click("messageDialogOkButton"), QString());
    QVERIFY(m_client.waitFor([this] { return !QFileInfo::exists(m_home + "/b.ofdr"); }));
    // The file's removal and the row's disappearance are awaited separately, since the disk can
    // change before the list does.
    QVERIFY(m_client.waitFor([this] { return m_client.getWidgetInfo("fileRow_b.ofdr").contains("error"); }));
    QVERIFY(QFileInfo::exists(m_home + "/a.ofdr"));
}

QTEST_MAIN(tst_FileDialogHost)

#include "tst_filedialoghost.moc"
