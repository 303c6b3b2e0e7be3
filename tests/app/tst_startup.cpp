// Start-up: the QML registrations, the resource trees, the switches, the
// scene's root and named objects, and queued push delivery, on test scenes
// in process; the failing root as a separate program.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "GlDriverPin.h"
#include "GuiServiceClient.h"
#include "LinkNode.h"
#include "LinkRelay.h"
#include "LogCapture.h"
#include "ProgramProcess.h"
#include "QmlTypeRegistration.h"
#include "SignalRecorder.h"
#include "StartUp.h"
#include "ZEFUI.h"

#include <QApplication>
#include <QDirIterator>
#include <QImageReader>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QResource>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The folder is a macro that must expand to a string literal, because it is joined with the slash
// at compile time. Nothing checks that the file exists, so a URL for a missing scene can be built
// too and the failure shows when it is loaded.
QUrl scene(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral(ZEF_STARTUP_SCENES "/") + QLatin1String(name));
}

// Each of these must also turn up in the resource folder. sceneImages() checks that after its
// loop, because a name missing there would otherwise just skip the colour check.
const QStringList C_TintedImages = {"drawer.png", "measurement.png", "file.png",
                                    "copy.png",   "trashcan.png",    "add-folder-48.png"};

// Start-up without both named objects: only the push connection is tried,
// and Qt's warning says why it failed.
void expectOnlyConnectWarning(zeftest::LogCapture& log)
{
    const QList<zeftest::LogLine> lines = log.take();
    // The count comes first: a mismatch leaves the function here, so constFirst() is not reached
    // on an empty list, and a second message of any kind fails as well.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.constFirst().type, QtWarningMsg);
    // Only the start of Qt's message is compared, since the rest varies with the objects involved.
    // On failure the whole line is printed.
    QVERIFY2(lines.constFirst().text.startsWith(QLatin1String("QObject::connect")),
             qPrintable(lines.constFirst().text));
}

} // namespace

// QTest runs the private slots in the order declared here, feeding each one from the _data slot of
// the same name if there is one. The tests build their own engines and scenes, while the type
// registrations, the application font and the window icon belong to the process and carry over
// from one test to the next.
class tst_StartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void registeredTypes();
    void traceGlyphsFromTheUiModel();
    void applicationFontAndIcon();
    void sceneImages();
    void manuals();
    void sceneFiles();
    void switches_data();
    void switches();
    void rootNotAWindow();
    void sceneWithoutUiModel();
    void uncreatableRootEndsTheProgram_data();
    void uncreatableRootEndsTheProgram();
    void pushIsQueued();
    void exitWaitsForCallsToLeave();
};

// The QML type registry is shared by the whole process, so registering here, before the first
// engine loads anything, serves the engines of all the tests below.
void tst_StartUp::initTestCase()
{
    zeftest::pinGlDriver();
    zeftest::registerSignalArgumentTypes();
    registerUserInterfaceQmlTypes();
    // A second call registers nothing twice.
    registerUserInterfaceQmlTypes();
}

void tst_StartUp::registeredTypes()
{
    // Every module the program registers, imported at 1.0; each creatable
    // type created.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The document is compiled from memory. The URL only gives it a name and a base for relative
    // paths, and no such file has to exist. A module that is not registered makes its import fail,
    // create() then returns null and errorString() names the import.
    component.setData(R"(
import QtQml 2.15
import ZEFInterface 1.0
import ConnectionInterface 1.0
import UIConfig 1.0
import StringCodes 1.0
import Dictionary 1.0
import FileManager 1.0
import FileDataModel 1.0
import FileSelection 1.0
import ZEFUI 1.0
import CalibrationEnums 1.0
import AcquisitionTypeEnums 1.0
import SpectralTraceTypeEnums 1.0
import ControllerDiscoveryClient 1.0
import CustomPlot 1.0
QtObject {
    property list<QtObject> made: [
        ZEFInterfaceReplica {}, ZEFConnectionInterfaceReplica {}, UIConfig {}, Dictionary {},
        FileManager {}, FileDataModel {}, FileSelection {}, ZEFUI {}, ControllerDiscoveryClient {},
        CustomPlotItem {}
    ]
}
)",
                      QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("registered.qml"))));
    // The test owns the created root. It is declared after the engine and the component, so it is
    // destroyed before them.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QStringList classes;
    QQmlListReference made(root.get(), "made");
    // The count guards the at() calls below, and it would be 0 if the list property could not be
    // read.
    QCOMPARE(made.count(), 10);
    for (int i = 0; i < made.count(); ++i)
        classes << QString::fromLatin1(made.at(i)->metaObject()->className());
    // These are C++ class names in the order of the QML list, and they may differ from the QML
    // names: ZEFConnectionInterfaceReplica in QML is the class ConnectionInterfaceReplica.
    QCOMPARE(classes, (QStringList{"ZEFInterfaceReplica", "ConnectionInterfaceReplica", "UIConfig",
                                   "Dictionary", "FileManager", "FileDataModel", "FileSelection", "ZEFUI",
                                   "ControllerDiscoveryClient", "CustomPlotItem"}));
}

void tst_StartUp::traceGlyphsFromTheUiModel()
{
    // The kit reads the model's trace options element by element.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The ids and the font size declared on the root are visible to the combo box through its QML
    // context, so the root can stand in for the main window without loading it.
    component.setData(R"(
import QtQuick 2.15
import ZEFUI 1.0
import "qrc:/"
Item {
    id: applicationWindowId
    readonly property int defaultFontSize: 14
    property alias combo: combo
    ZEFUI { id: zefId }
    TraceComboBox { id: combo }
}
)",
                      QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("glyphs.qml"))));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* ui = root->findChild<ZEFUI*>();
    QVERIFY(ui);
    QObject* combo = root->property("combo").value<QObject*>();
    QVariant image;
    // A QML function with untyped parameters shows up in the meta-object with QVariant arguments
    // and a QVariant result. Both macros must therefore say QVariant; a plain int argument would
    // not match and the call would fail.
    QVERIFY(
        QMetaObject::invokeMethod(combo, "glyphImage", Q_RETURN_ARG(QVariant, image), Q_ARG(QVariant, 0)));
    QCOMPARE(image.toString(), QStringLiteral("images/file.png"));
}

void tst_StartUp::applicationFontAndIcon()
{
    // Sets state of the application object itself, so the font and icon stay in place for the
    // tests that follow.
    startup::setUpApplication();
    QCOMPARE(QApplication::font().pointSize(), 14);
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
}

void tst_StartUp::sceneImages()
{
    QStringList names;
    QDirIterator it(QStringLiteral(":/images"));
    // The iterator has no Subdirectories flag, so it lists this one folder. fileName() refers to
    // the entry that next() returned last and is valid only after that call.
    while (it.hasNext()) {
        const QString path = it.next();
        names << it.fileName();
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + QLatin1String(": ") + reader.errorString()));
        // Kept as they are: an image format compresses on its own.
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        // Decoding and storage are checked for each image; the colour check below is for the
        // tinted ones alone.
        if (!C_TintedImages.contains(it.fileName()))
            continue;
        // One colour plus alpha: a colour overlay replaces every visible pixel.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The format without premultiplied alpha matters here. In a premultiplied image the same
        // colour changes with its alpha: 0x202020 at alpha 128 would be stored as 0x101010, and a
        // smooth edge would count as many colours.
        QSet<QRgb> colours;
        for (int y = 0; y < argb.height(); ++y) {
            for (int x = 0; x < argb.width(); ++x) {
                // Fully transparent pixels are left out because their colour cannot be seen. The
                // mask on the next line drops the alpha bits, so one colour at alpha 255 and at
                // alpha 40 counts once.
                if (qAlpha(argb.pixel(x, y)) > 0)
                    colours.insert(argb.pixel(x, y) & 0xffffffu & RGB_MASK);
            }
        }
        // Also fails for an image with no visible pixel, which gives 0 colours, and so keeps
        // cbegin() below from being read on an empty set.
        QVERIFY2(colours.size() == 1, qPrintable(path));
        // The QColor constructor for a QRgb ignores alpha, so the masked value gives an opaque
        // colour.
        const QColor colour(*colours.cbegin());
        // Lightness runs from 0 to 255 as the mean of the largest and smallest channel: 0x333333
        // gives 51 and passes, a middle grey of 128 fails.
        QVERIFY2(colour.lightness() < 80, qPrintable(path + QLatin1String(" is not dark")));
    }
    // Counts every entry of the folder, the icon file included, so an added or dropped image has
    // to be matched here.
    QCOMPARE(names.size(), 21);
    for (const QString& name : C_TintedImages)
        QVERIFY2(names.contains(name), qPrintable(name));

    QImageReader icon(QStringLiteral(":/images/TarnGlintIcon.ico"));
    // The format is asked of the reader, and the image count is the number of pictures stored in
    // the icon file.
    QCOMPARE(icon.format(), QByteArray("ico"));
    QCOMPARE(icon.imageCount(), 5);

    // The scene's files compressed with zlib where that makes them smaller;
    // one that zlib would make larger stays as it is.
    QCOMPARE(QResource(QStringLiteral(":/main.qml")).compressionAlgorithm(), QResource::ZlibCompression);
    QCOMPARE(QResource(QStringLiteral(":/TarnMessageDialog.qml")).compressionAlgorithm(),
             QResource::ZlibCompression);
    QCOMPARE(QResource(QStringLiteral(":/TarnText.qml")).compressionAlgorithm(), QResource::ZlibCompression);
    QCOMPARE(QResource(QStringLiteral(":/images/drawer.png")).compressionAlgorithm(),
             QResource::NoCompression);
}

void tst_StartUp::manuals()
{
    // Sorted by name, so the comparison does not depend on the order of the entries in the
    // resource.
    const QStringList names = QDir(QStringLiteral(":/Documentation")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names, (QStringList{"Tarn 4810 Setup Guide.pdf", "Tarn 4810 User Guide.pdf",
                                 "Tarn 4810 Whats New.pdf"}));
    for (const QString& name : names) {
        const QString path = QStringLiteral(":/Documentation/") + name;
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is read back through the resource system, so the header check runs on the
        // bytes a viewer would get.
        const QByteArray pdf = file.readAll();
        QVERIFY2(pdf.startsWith("%PDF-"), qPrintable(name));
        QVERIFY2(pdf.contains("/Count 1"), qPrintable(name + QLatin1String(" is not one page")));
    }
}

void tst_StartUp::sceneFiles()
{
    // The main window and the 35 components of the scene, nothing else.
    const QStringList names =
        QDir(QStringLiteral(":/")).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    // QDir::Name sorts with upper case before lower case, which is why main.qml comes last. A new
    // component has to be entered at its sorted place.
    QCOMPARE(names, (QStringList{"About.qml",
                                 "AcquisitionSettings.qml",
                                 "CalibrateSettings.qml",
                                 "Configuration.qml",
                                 "CursorControls.qml",
                                 "EventTable.qml",
                                 "MainPlot.qml",
                                 "MainUIControls.qml",
                                 "ManageConfiguration.qml",
                                 "ManageControllerConnection.qml",
                                 "ManageCurrentConnection.qml",
                                 "MeasurementSettings.qml",
                                 "PlotLegend.qml",
                                 "PlotLegendTraceLabel.qml",
                                 "SingleCursorDisplay.qml",
                                 "SpectralPlotLegend.qml",
                                 "TarnButton.qml",
                                 "TarnComboBox.qml",
                                 "TarnDrawer.qml",
                                 "TarnFileDialog.qml",
                                 "TarnFileDialogFileTable.qml",
                                 "TarnFileDialogFolderPane.qml",
                                 "TarnFileDialogPathBar.qml",
                                 "TarnFileDialogSaveOptions.qml",
                                 "TarnMenuItem.qml",
                                 "TarnMessageDialog.qml",
                                 "TarnNumericTextField.qml",
                                 "TarnText.qml",
                                 "TarnTextField.qml",
                                 "TarnToolBar.qml",
                                 "TarnWindow.qml",
                                 "TraceComboBox.qml",
                                 "TraceIcon.qml",
                                 "TraceSettings.qml",
                                 "VerticalCursorDisplay.qml",
                                 "main.qml"}));
}

void tst_StartUp::switches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("gasCellLines");
    QTest::addColumn<bool>("service");

    // The context property must exist even without any switch; switches() checks its type for
    // that.
    QTest::newRow("none") << QStringList{} << false << false;
    QTest::newRow("gas-cell lines") << QStringList{"--show-gas-cell-lines"} << true << false;
    // Both switches must match exactly: other capitals or an attached value leave them off rather
    // than raising an error.
    QTest::newRow("gas-cell lines, capitals") << QStringList{"--Show-Gas-Cell-Lines"} << false << false;
    QTest::newRow("gas-cell lines, value") << QStringList{"--show-gas-cell-lines=true"} << false << false;
    QTest::newRow("automation") << QStringList{"--qtlib-bellis"} << false << true;
    QTest::newRow("automation, capitals") << QStringList{"--QTLIB-BELLIS"} << false << false;
    QTest::newRow("automation, value") << QStringList{"--qtlib-bellis=1"} << false << false;
    // The two switches work independently, and here they come in the order opposite to the test's
    // columns.
    QTest::newRow("both") << QStringList{"--qtlib-bellis", "--show-gas-cell-lines"} << true << true;
}

void tst_StartUp::switches()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, gasCellLines);
    QFETCH(bool, service);

    zeftest::GuiServiceClient client;
    // A service left by the row before may take a moment to go. Without the wait it could fail a
    // row that expects none, or satisfy a row that expects one.
    QTRY_VERIFY(!client.isRegistered());
    {
        // The block ends the engine's life, and with it the window's, before the last check of the
        // service.
        QQmlApplicationEngine engine;
        // The list has the form of a command line, with the program's name in front of the
        // switches.
        QVERIFY(startup::loadScene(engine, scene("WindowScene.qml"),
                                   QStringList{QStringLiteral("ZEF_UserInterface")} + arguments));
        const QVariant property =
            engine.rootContext()->contextProperty(QStringLiteral("showGasCellLinesEnabled"));
        // A property that was not set reads as an invalid variant, and its toBool() is false as
        // well. Only the type check tells a missing property from one set to false.
        QCOMPARE(property.userType(), int(QMetaType::Bool));
        QCOMPARE(property.toBool(), gasCellLines);
        // No waiting here: the service must be there, or not, as soon as loadScene() returns.
        QCOMPARE(client.isRegistered(), service);
        if (service)
            QCOMPARE(client.appName(), QStringLiteral("ZEF_UserInterface"));
    }
    // The service goes with its window.
    QTRY_VERIFY(!client.isRegistered());
}

void tst_StartUp::rootNotAWindow()
{
    zeftest::GuiServiceClient client;
    QQmlApplicationEngine engine;
    // The two named objects are missing too: Qt says so, the scene runs on.
    zeftest::LogCapture log;
    QVERIFY(startup::loadScene(engine, scene("ItemScene.qml"), {"ZEF_UserInterface", "--qtlib-bellis"}));
    expectOnlyConnectWarning(log);
    QVERIFY(!client.isRegistered());
    QVERIFY(!engine.rootObjects().isEmpty());
    // Gives a registration that was put off to the event loop its chance to run, so the check
    // after it covers that case too.
    QCoreApplication::processEvents();
    QVERIFY(!client.isRegistered());
}

void tst_StartUp::sceneWithoutUiModel()
{
    QQmlApplicationEngine engine;
    zeftest::LogCapture log;
    QVERIFY(startup::loadScene(engine, scene("NoModelScene.qml"), {"ZEF_UserInterface"}));
    // The replica object is present and only the model is missing, so the warning expected below
    // stems from the receiving side.
    QObject* replica = engine.rootObjects().constFirst()->findChild<QObject*>(QStringLiteral("zefIntfId"));
    QVERIFY(replica);
    QVERIFY(!engine.rootObjects().constFirst()->findChild<ZEFUI*>());
    expectOnlyConnectWarning(log);
    // Runs whatever start-up left in the event queue, so that a call relying on the absent model
    // would show within this test.
    QCoreApplication::processEvents();
}

void tst_StartUp::uncreatableRootEndsTheProgram_data()
{
    QTest::addColumn<QString>("sceneFile");
    QTest::newRow("uncreatable type") << "UncreatableRootScene.qml";
    QTest::newRow("missing file") << "NoSuchScene.qml";
}

// Runs in a process of its own because the expected outcome is the end of the program, which would
// take the test run with it.
void tst_StartUp::uncreatableRootEndsTheProgram()
{
    QFETCH(QString, sceneFile);
    zeftest::ProgramProcess program(QStringLiteral(ZEF_STARTUP_HOST));
    QVERIFY(
        program.startPlain({scene(qPrintable(sceneFile)).toLocalFile(), QStringLiteral("--qtlib-bellis")}));
    QVERIFY2(program.waitForExit(), qPrintable(program.log()));
    // Checked before the code, because the exit code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // On Unix the parent sees the low eight bits of an exit code, so a program that ends with -1
    // reads as 255.
    QCOMPARE(program.exitCode(), 255);
}

void tst_StartUp::pushIsQueued()
{
    FakeController controller;
    QVERIFY(controller.start(QStringLiteral("127.0.0.1")));
    QQmlApplicationEngine engine;
    // Set before the scene is loaded, so that bindings and handlers evaluated during the load
    // already find it.
    engine.rootContext()->setContextProperty(QStringLiteral("testControllerUrl"), controller.instrumentUrl());
    QVERIFY(startup::loadScene(engine, scene("FakeFeedScene.qml"), {"ZEF_UserInterface"}));
    QObject* root = engine.rootObjects().constFirst();
    auto* replica = root->findChild<ZEFInterfaceReplica*>(QStringLiteral("zefIntfId"));
    auto* ui = root->findChild<ZEFUI*>(QStringLiteral("zefId"));
    QVERIFY(replica && ui);
    QCOMPARE(ui->replica(), replica);
    // The push below needs an established link: a signal the source emits before the replica is
    // valid does not reach it.
    QTRY_COMPARE_WITH_TIMEOUT(replica->state(), QRemoteObjectReplica::Valid, 15000);

    // Connected after start-up's own connection, so it runs after it inside
    // the replica's emission: the model must not have the frame yet.
    zeftest::LogCapture log;
    const QString received = QStringLiteral("[PROFILE UI] slot_newInstrumentMeasurementData received");
    // Three outcomes stay apart: -1 means the signal has not arrived, 0 that it arrived before the
    // model's slot ran, 1 that the model was called directly within the emission.
    int duringEmission = -1;
    // Sender and receiver live in the same thread, so this lambda is called directly, in the order
    // the connections were made.
    connect(replica, &ZEFInterfaceReplica::sig_ui_newInstrumentMeasurementData, this,
            [&]() { duringEmission = zeftest::infoLinesStartingWith(log.lines(), received).size(); });
    const zeftest::SyntheticFrame frame = zeftest::smallFrame(QStringLiteral("pushed.000"), 512);
    emit controller.instrument()->sig_ui_newInstrumentMeasurementData(1, frame.spData, frame.settings,
                                                                      frame.ofdrData);
    QTRY_COMPARE_WITH_TIMEOUT(duringEmission, 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(zeftest::infoLinesStartingWith(log.lines(), received).size(), 1, 15000);
    // The model names the trace after the file without its ending, so pushed.000 becomes pushed.
    QTRY_COMPARE_WITH_TIMEOUT(ui->traceNameList().value(1), QStringLiteral("pushed"), 15000);
}

void tst_StartUp::exitWaitsForCallsToLeave()
{
    FakeController fake;
    QVERIFY(fake.start());
    // Stands in for the scene's root. The node is its child, and the root is all that
    // letPendingCallsLeave() is given.
    QObject scene;
    auto* node = new LinkNode(&scene);
    ConnectionInterfaceReplica replica;
    replica.setNode(node);
    QVERIFY(node->connectToNode(fake.connectionUrl()));
    QTRY_COMPARE(replica.state(), QRemoteObjectReplica::Valid);

    // Nothing written: no wait for the bound.
    QElapsedTimer clock;
    clock.start();
    startup::letPendingCallsLeave(&scene, 60000);
    // Half the bound of 60 seconds leaves ample room for a slow machine and still shows that the
    // bound was not waited out.
    QVERIFY(clock.elapsed() < 30000);

    // The relay's thread is held for a second, longer than a fixed grace
    // would give: the exit waits until the call went on to the controller.
    LinkRelay* relay = node->relayFor(fake.connectionUrl());
    QVERIFY(relay);
    // Both semaphores start empty: held reports that the relay's thread has entered the lambda,
    // and gate keeps it there.
    QSemaphore held;
    QSemaphore gate;
    // Atomic because the releasing thread writes it while this thread reads it.
    std::atomic<bool> released{false};
    QMetaObject::invokeMethod(
        relay,
        [&] {
            held.release();
            gate.acquire();
        },
        Qt::QueuedConnection);
    // Until this returns, the relay may still be working. Making the call only afterwards ensures
    // that it cannot slip through before the thread is held.
    held.acquire();
    // Released from a thread of its own: the exit's wait may block on the
    // relay, so nothing on this thread could release it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Set before the gate opens, so the flag is already true when the relay's thread can go
        // on.
        released = true;
        gate.release();
    });
    QSignalSpy received(fake.connection(), &FakeConnectionInterface::sig_commandReceived);
    replica.slot_removeConnection(QStringLiteral("client-1"));
    startup::letPendingCallsLeave(&scene, 60000);
    // Read before the join, since after it the flag would be true however early the wait had
    // ended.
    const bool leftAfterRelease = released;
    // Joined before the check, because a failing QVERIFY returns at once and destroying a thread
    // that is still joinable ends the program.
    releaser.join();
    QVERIFY(leftAfterRelease);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("slot_removeConnection"));
}

// Font and window icon need a QApplication, which QTEST_MAIN creates when the widgets module is in
// use. The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_StartUp)
#include "tst_startup.moc"
