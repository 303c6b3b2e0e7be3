// The plot page of the program end to end: started as a user would, connected
// to a fake controller on a loopback address at the program's ports, driven
// and captured over the session bus.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"
#include "StringCodes.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Addresses of this suite's parts alone (above every address another suite
// takes).
const QString C_Address = zeftest::partAddress(201);

} // namespace

class tst_PlotPageProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void measureCopyAndContinuous();
    void eventsTable();
    // Rows of one function take turns within one part: the long ones are
    // split so that PARTS spreads them.
    void controllerDiesForGood_data() { controllerDiesData(); }
    void controllerDiesForGood() { controllerDies(false); }
    void controllerDiesAndComesBack_data() { controllerDiesData(); }
    void controllerDiesAndComesBack() { controllerDies(true); }
    void stopEndsSingleMeasurementWait();
    void continuousEndsWhileLinked_data();
    void continuousEndsWhileLinked() { continuousEnds(); }
    void continuousEndsWithTheLink_data();
    void continuousEndsWithTheLink() { continuousEnds(); }

private:
    void controllerDiesData();
    void controllerDies(bool comesBack);
    void continuousEnds();
    void connectAndMeasure();
    void startAndMeasure(zeftest::ProgramProcess& program);
    int countOf(const QString& method) const { return zeftest::countOf(*m_controller, method); }
    bool lastArgument() const
    {
        return zeftest::lastOf(*m_controller, QStringLiteral("slot_measure")).arguments.value(0).toBool();
    }
    QString textOf(const QString& name) { return m_client.getWidgetInfo(name).value("text").toString(); }
    void sendFrame(uint32_t seed);
    bool enabled(const QString& name) { return m_client.getWidgetInfo(name).value("enabled").toBool(); }

    zeftest::GuiServiceClient m_client;
    std::unique_ptr<FakeController> m_controller;
};

void tst_PlotPageProgram::init()
{
    m_controller.reset(new FakeController);
    m_controller->instrument()->setReadyInstrument();
    QVERIFY(m_controller->start(C_Address, 50010, 50011));
}

void tst_PlotPageProgram::cleanup()
{
    m_client.saveCaptureIfFailed();
    m_controller.reset();
}

void tst_PlotPageProgram::sendFrame(uint32_t seed)
{
    const zeftest::SyntheticFrame frame = zeftest::spikedFrame(seed);
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                         frame.ofdrData);
}

// Connects by address through the connection dialog, checks the status
// line, then measures once, answered by a frame: legend row 0 shows it.
void tst_PlotPageProgram::connectAndMeasure()
{
    // Connect by address through the connection dialog.
    QCOMPARE(m_client.connectByAddress(C_Address), QString());
    QTRY_VERIFY_WITH_TIMEOUT(countOf("slot_addConnection") == 1, 20000);
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready")));

    // The controller's status reaches the line.
    m_controller->instrument()->setServerStatus(StringCodes::Aligning);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Aligning...")));
    m_controller->instrument()->setServerStatus(StringCodes::Ready);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready")));

    // Measure, answered by a frame: legend row 0 and the trace on screen.
    QCOMPARE(m_client.click("measureButton"), QString());
    QTRY_COMPARE(countOf("slot_measure"), 1);
    QCOMPARE(lastArgument(), false);
    sendFrame(1);
    QVERIFY(m_client.waitForInfo("legendTraceIcon0", "visible", true, 20000));
}

// Starts the program and, once its window is up, connectAndMeasure().
void tst_PlotPageProgram::startAndMeasure(zeftest::ProgramProcess& program)
{
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    connectAndMeasure();
}

void tst_PlotPageProgram::measureCopyAndContinuous()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    QCOMPARE(textOf("statusText"), QStringLiteral("Disconnected"));

    connectAndMeasure();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
    QVERIFY(textOf("legendTraceName0") != QStringLiteral("---"));
    QVERIFY(!m_client.getWidgetInfo("legendClearButton0").value("enabled").toBool());
    QVERIFY(m_client.getWidgetInfo("legendCopyButton0").value("enabled").toBool());

    const auto rectOf = [this](const QString& name) {
        const QJsonObject g = m_client.getWidgetInfo(name).value("geometry").toObject();
        return QRect(g.value("x").toInt(), g.value("y").toInt(), g.value("w").toInt(), g.value("h").toInt());
    };
    const QRect plotArea = rectOf("mainPlotItem");
    const QRect legendArea = rectOf("plotLegendBox");
    QVERIFY(!plotArea.isEmpty());
    // The first slot's colour, blue, outside the legend (its glyph is blue too).
    const auto traceShown = [&] {
        const QImage image = m_client.captureImage();
        int hits = 0;
        for (int y = plotArea.top(); y <= plotArea.bottom() && y < image.height(); ++y)
            for (int x = plotArea.left(); x <= plotArea.right() && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits +=
                    !legendArea.contains(x, y) && c.blue() > 200 && c.red() < 60 && c.green() < 60 ? 1 : 0;
            }
        return hits > 100;
    };
    QVERIFY(zeftest::GuiServiceClient::waitFor(traceShown, 10000));

    // Copy: the first free slot, with the copy glyph and an enabled Clear.
    QCOMPARE(m_client.click("legendCopyButton0"), QString());
    QVERIFY(m_client.waitForInfo("legendTraceIcon1", "visible", true));
    QVERIFY(m_client.waitForInfo("legendClearButton1", "enabled", true));

    // Continuous: Stop replaces Measure, acts on press, and the end asks for
    // one more single measurement.
    QCOMPARE(m_client.click("continuousCheckBox"), QString());
    QVERIFY(m_client.waitForInfo("continuousCheckBox", "checked", true));
    QCOMPARE(m_client.click("measureButton"), QString());
    QTRY_COMPARE(countOf("slot_measure"), 2);
    QCOMPARE(lastArgument(), true);
    m_controller->instrument()->setMeasuringContinuous(true);
    QVERIFY(m_client.waitForInfo("stopButton", "visible", true));
    QVERIFY(!m_client.getWidgetInfo("measureButton").value("visible").toBool());
    QVERIFY(!m_client.getWidgetInfo("toolBarId").value("enabled").toBool());
    QVERIFY(!m_client.getWidgetInfo("plotLegendGrid").value("enabled").toBool());
    sendFrame(2);
    QVERIFY(m_client.waitForInfo("stopButton", "enabled", true, 20000));
    QCOMPARE(m_client.click("stopButton"), QString());
    QTRY_COMPARE(countOf("slot_stopMeasuring"), 1);
    QVERIFY(m_client.waitForInfo("stopButton", "text", QStringLiteral("Stopping...")));
    m_controller->instrument()->setMeasuringContinuous(false);
    QTRY_COMPARE(countOf("slot_measure"), 3);
    QCOMPARE(lastArgument(), false);
    QVERIFY(m_client.waitForInfo("measureButton", "visible", true));
    QVERIFY(m_client.waitForInfo("plotLegendGrid", "enabled", true));

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

void tst_PlotPageProgram::eventsTable()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    startAndMeasure(program);
    if (QTest::currentTestFailed())
        return;
    // Thresholds under which a reflection rising 4 dB is an event, then a
    // frame whose reflections are.
    m_controller->instrument()->setEventOptions(ITYPE_EventOptions(0.0f, 200.0f, 4.0f, -2.0f));
    const zeftest::SyntheticFrame frame = zeftest::reflectionsFrame(2);
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings,
                                                                         frame.ofdrData);
    QVERIFY(m_client.waitForInfo("legendTraceName0", "text", QStringLiteral("01/02/2024 03:04:02"), 20000));

    // Ticking Events shows the table with the frame's events.
    QVERIFY(!m_client.getWidgetInfo("eventTable").value("visible").toBool());
    QCOMPARE(m_client.click("eventsCheckBox"), QString());
    QVERIFY(m_client.waitForInfo("eventTable", "visible", true));
    QVERIFY(m_client.waitForInfo("eventNumber_0", "text", QStringLiteral("1"), 20000));
    QCOMPARE(textOf("eventLossHeader"), QStringLiteral("RL (dB)"));

    // Locations with six decimals in m, losses with two; the reflections
    // peaking at 61 and 131 ns are reflective events at their one-way
    // distances.
    const QRegularExpression length(QStringLiteral("^-?\\d+\\.\\d{6}$"));
    const QRegularExpression level(QStringLiteral("^-?\\d+\\.\\d{2}$"));
    const double perNs = 0.299792458 / 1.4682 / 2;
    QVector<double> spikes{61.0 * perNs, 131.0 * perNs};
    QStringList locations;
    for (int row = 0; !textOf(QStringLiteral("eventNumber_%1").arg(row)).isEmpty(); ++row) {
        const QString n = QString::number(row);
        QCOMPARE(textOf("eventNumber_" + n), QString::number(row + 1));
        const QString location = textOf("eventLocation_" + n);
        QVERIFY2(length.match(location).hasMatch(), qPrintable(location));
        QVERIFY2(level.match(textOf("eventLoss_" + n)).hasMatch(), qPrintable(textOf("eventLoss_" + n)));
        QVERIFY2(level.match(textOf("eventIL_" + n)).hasMatch(), qPrintable(textOf("eventIL_" + n)));
        locations << location;
        for (int s = spikes.size() - 1; s >= 0; --s) {
            if (textOf("eventType_" + n) == QLatin1String("RL") &&
                qAbs(location.toDouble() - spikes[s]) < 0.01)
                spikes.remove(s);
        }
    }
    QVERIFY2(spikes.isEmpty(), qPrintable(locations.join(QLatin1Char(' '))));

    // Distances, measured from the row selected last.
    QCOMPARE(m_client.click("eventDistancesCheck"), QString());
    QVERIFY(m_client.waitForInfo("eventDistanceHeader", "visible", true));
    QCOMPARE(textOf("eventLocation_0"), QStringLiteral("0.000000"));
    QCOMPARE(m_client.click("eventRow_1"), QString());
    QVERIFY(m_client.waitForInfo("eventLocation_1", "text", QStringLiteral("0.000000")));
    QCOMPARE(textOf("eventLocation_0"),
             QString::number(locations[0].toDouble() - locations[1].toDouble(), 'f', 6));

    // Choosing the shown trace again in the combo's popup re-emits its
    // events: a new list measures from its first event.
    const QString name = textOf("legendTraceName0");
    QCOMPARE(m_client.click("eventTraceCombo"), QString());
    QVERIFY(m_client.waitFor([&] { return m_client.click("ItemDelegate::" + name).isEmpty(); }));
    QVERIFY(m_client.waitForInfo("eventLocation_0", "text", QStringLiteral("0.000000")));
    QCOMPARE(textOf("eventLocation_1"),
             QString::number(locations[1].toDouble() - locations[0].toDouble(), 'f', 6));

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

void tst_PlotPageProgram::controllerDiesData()
{
    QTest::addColumn<QString>("phase");
    for (const char* phase : {"continuous", "single", "stopping"})
        QTest::newRow(phase) << QString::fromLatin1(phase);
}

// The controller goes away while the client waits for it. Whatever it said
// last, the tool bar is usable while it is gone, and a controller that comes
// back gets no measurement nobody asked for.
void tst_PlotPageProgram::controllerDies(bool comesBack)
{
    QFETCH(QString, phase);
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    startAndMeasure(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
    FakeZEFInterface* instrument = m_controller->instrument();

    // The controller accepts each command and sends nothing more.
    if (phase != QLatin1String("single")) {
        QCOMPARE(m_client.click("continuousCheckBox"), QString());
        QVERIFY(m_client.waitForInfo("continuousCheckBox", "checked", true));
    }
    QCOMPARE(m_client.click("measureButton"), QString());
    QTRY_COMPARE(countOf("slot_measure"), 2);
    if (phase != QLatin1String("single")) {
        instrument->setMeasuringContinuous(true);
        QVERIFY(m_client.waitForInfo("toolBarId", "enabled", false));
        sendFrame(2);
        QVERIFY(m_client.waitForInfo("stopButton", "enabled", true, 20000));
    }
    if (phase == QLatin1String("stopping")) {
        QCOMPARE(m_client.click("stopButton"), QString());
        QVERIFY(m_client.waitForInfo("stopButton", "text", QStringLiteral("Stopping...")));
    }
    QVERIFY(!enabled("toolBarMenuButton"));

    m_controller->dropLink();
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
    QVERIFY(m_client.waitForInfo("toolBarMenuButton", "enabled", true));
    QVERIFY(enabled("toolBarId"));
    QVERIFY(enabled("toolBarConnectionButton"));
    QVERIFY(enabled("toolBarHelpButton"));
    // The operator can reach the connection manager to pick a controller.
    const QString manager = QStringLiteral("Connection Manager");
    QCOMPARE(m_client.click("toolBarConnectionButton"), QString());
    QVERIFY(m_client.waitFor([&] { return m_client.frontProblem(manager).isEmpty(); }));
    QCOMPARE(m_client.click("connectionCloseButton"), QString());
    QVERIFY(m_client.waitFor([&] { return !m_client.frontProblem(manager).isEmpty(); }));
    if (!comesBack)
        return;

    // Restarted: it knows nothing of the measurement.
    instrument->setMeasuringContinuous(false);
    m_controller->clearCommands();
    QVERIFY(m_controller->restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(countOf("slot_getLastMeasurement"), 1, 30000);
    // A frame announced now is pulled after anything the client sent on
    // seeing the controller's state.
    instrument->queueFrame(FakeZEFInterface::syntheticFrame(3, 2048));
    emit instrument->sig_ui_measurementFrameReady(3);
    QTRY_COMPARE(countOf("requestLatestMeasurement"), 1);
    QVERIFY2(countOf("slot_measure") == 0, qPrintable(m_controller->commandTexts().join(QLatin1Char(' '))));
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
    QVERIFY(enabled("toolBarMenuButton"));
    QCOMPARE(countOf("slot_measure"), 0);
}

void tst_PlotPageProgram::continuousEndsWhileLinked_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("closingMeasures");
    QTest::newRow("our Stop") << QStringLiteral("stop") << 1;
    QTest::newRow("ended elsewhere") << QStringLiteral("elsewhere") << 1;
}

void tst_PlotPageProgram::continuousEndsWithTheLink_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("closingMeasures");
    QTest::newRow("link declared lost") << QStringLiteral("lost") << 0;
    QTest::newRow("restart") << QStringLiteral("restart") << 0;
}

// Each fall of the controller's continuous flag while the link holds asks
// for one more single measurement, whoever ended it; a fall that is the
// link going asks for none, and neither does a restarted controller's state.
void tst_PlotPageProgram::continuousEnds()
{
    QFETCH(QString, end);
    QFETCH(int, closingMeasures);
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    startAndMeasure(program);
    if (QTest::currentTestFailed())
        return;
    FakeZEFInterface* instrument = m_controller->instrument();

    // Continuous measuring, started here.
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));
    QCOMPARE(m_client.click("continuousCheckBox"), QString());
    QVERIFY(m_client.waitForInfo("continuousCheckBox", "checked", true));
    QCOMPARE(m_client.click("measureButton"), QString());
    QTRY_COMPARE(countOf("slot_measure"), 2);
    instrument->setMeasuringContinuous(true);
    sendFrame(2);
    QVERIFY(m_client.waitForInfo("stopButton", "enabled", true, 20000));
    m_controller->clearCommands();

    if (end == QLatin1String("stop")) {
        QCOMPARE(m_client.click("stopButton"), QString());
        QVERIFY(m_client.waitForInfo("stopButton", "text", QStringLiteral("Stopping...")));
        QTRY_COMPARE(countOf("slot_stopMeasuring"), 1);
        instrument->setMeasuringContinuous(false);
    } else if (end == QLatin1String("elsewhere")) {
        instrument->setMeasuringContinuous(false);
    } else if (end == QLatin1String("lost")) {
        // One heartbeat, seen once the liveness check after it is answered,
        // and none after it for 30 s: the program says so, and its window
        // shows no continuous measuring any more while the link stays up.
        FakeConnectionInterface* connection = m_controller->connection();
        connection->setHeartbeatTime(QDateTime::currentMSecsSinceEpoch());
        connection->setClientCheckHeartbeatTime(QDateTime::currentMSecsSinceEpoch());
        QTRY_VERIFY_WITH_TIMEOUT(countOf("slot_clientIsAlive") > 0, 20000);
        const QString mainWindow = QStringLiteral("Tarn Test OFDR");
        QVERIFY(m_client.waitFor(
            [&] {
                return m_client.frontProblem(mainWindow) ==
                       QStringLiteral("window \"Error\" stands in front of \"%1\": \"Connection Lost\"")
                           .arg(mainWindow);
            },
            60000));
        QCOMPARE(m_client.click("messageDialogOkButton"), QString());
        QVERIFY(m_client.waitFor([&] { return m_client.frontProblem(mainWindow).isEmpty(); }));
        QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected")));
        QVERIFY(enabled("toolBarId"));
    } else {
        m_controller->dropLink();
        QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
        instrument->setMeasuringContinuous(false);
        QVERIFY(m_controller->restoreLink());
        QTRY_COMPARE_WITH_TIMEOUT(countOf("slot_getLastMeasurement"), 1, 30000);
    }
    if (closingMeasures > 0) {
        QVERIFY(m_client.waitForInfo("measureButton", "visible", true));
        QTRY_COMPARE(countOf("slot_measure"), closingMeasures);
        QCOMPARE(lastArgument(), false);
    }

    // Whatever the client sent on the fall arrives before its pull of a frame
    // announced now.
    instrument->queueFrame(FakeZEFInterface::syntheticFrame(3, 2048));
    emit instrument->sig_ui_measurementFrameReady(3);
    QTRY_COMPARE_WITH_TIMEOUT(countOf("requestLatestMeasurement"), 1, 20000);
    QVERIFY2(countOf("slot_measure") == closingMeasures,
             qPrintable(m_controller->commandTexts().join(QLatin1Char(' '))));

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

// A single measurement that never comes: Stop ends the wait at once, sends
// one stop and nothing else, and a frame arriving later is still shown.
void tst_PlotPageProgram::stopEndsSingleMeasurementWait()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    startAndMeasure(program);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));

    QCOMPARE(m_client.click("measureButton"), QString());
    QTRY_COMPARE(countOf("slot_measure"), 2);
    QVERIFY(m_client.waitForInfo("stopButton", "visible", true));
    QVERIFY(!m_client.getWidgetInfo("measureButton").value("visible").toBool());
    QVERIFY(m_client.waitForInfo("stopButton", "enabled", true));
    QCOMPARE(textOf("stopButton"), QStringLiteral("Stop"));
    QVERIFY(!enabled("toolBarMenuButton"));
    QVERIFY(!enabled("continuousCheckBox"));
    // The status line follows the controller meanwhile.
    m_controller->instrument()->setServerStatus(StringCodes::Measuring);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Measuring...")));

    QCOMPARE(m_client.click("stopButton"), QString());
    QTRY_COMPARE(countOf("slot_stopMeasuring"), 1);
    QVERIFY(m_client.waitForInfo("measureButton", "visible", true));
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true));
    QVERIFY(!m_client.getWidgetInfo("stopButton").value("visible").toBool());
    QVERIFY(m_client.waitForInfo("toolBarMenuButton", "enabled", true));
    QCOMPARE(textOf("statusText"), QStringLiteral("Measuring..."));
    m_controller->instrument()->setServerStatus(StringCodes::Ready);
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Ready")));

    // The frame still arrives: shown, in a slot of its own port, with no
    // stopping state in its way.
    const zeftest::SyntheticFrame frame = zeftest::spikedFrame(3);
    emit m_controller->instrument()->sig_ui_newInstrumentMeasurementData(2, frame.spData, frame.settings,
                                                                         frame.ofdrData);
    QVERIFY(m_client.waitForInfo("legendTraceIcon2", "visible", true, 20000));
    QCOMPARE(countOf("slot_measure"), 2);
    QCOMPARE(countOf("slot_stopMeasuring"), 1);
    QVERIFY(enabled("measureButton"));

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_PlotPageProgram)
#include "tst_plotpageprogram.moc"
