// Return and insertion loss on the screen of the program, whatever the unit
// and the path the cursor widths took: the measurement dialog's OK in each
// unit and the controller sending back what that dialog sent. Driven over
// the automation service against a fake controller on a loopback address.

#include "AppTestSupport.h"
#include "FakeController.h"
#include "GuiServiceClient.h"
#include "ProgramProcess.h"

#include <QtTest>

namespace {

// An address of this suite only: the program's ports are fixed.
const QString C_Address = QStringLiteral("127.0.0.47");

// Metres per internal ns of a reflection at the frames' group index.
constexpr double C_MetresPerNs = 0.299792458 / 1.4682 / 2;

struct Unit {
    QString text;
    double perNs; // display value per internal ns
};

const QList<Unit>& units()
{
    static const QList<Unit> list{{QStringLiteral("ft"), C_MetresPerNs * 3.28084},
                                  {QStringLiteral("in"), C_MetresPerNs * 39.37008},
                                  {QStringLiteral("mm"), C_MetresPerNs * 1000.0},
                                  {QStringLiteral("ns"), 0.5},
                                  {QStringLiteral("m"), C_MetresPerNs}};
    return list;
}

} // namespace

class tst_LossesProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameLossesInEveryUnit();

private:
    QString textOf(const QString& name) { return m_client.getWidgetInfo(name).value("text").toString(); }
    bool shown(const QString& name) { return m_client.getWidgetInfo(name).value("visible").toBool(); }
    // The event table's losses and the vertical cursors' read-outs.
    QStringList losses();
    // The read-outs follow a replot: empty once they show the losses
    // wanted, else what they show.
    QString lossesDiffer(const QStringList& want)
    {
        if (m_client.waitFor([&] { return losses() == want; }, 10000))
            return QString();
        return losses().join(QStringLiteral(" | ")) + QStringLiteral("\n wanted ") +
               want.join(QStringLiteral(" | "));
    }
    // Waits until the cursor read-out shows positions in the unit.
    bool unitShown(const QString& unit);
    // Opens the measurement dialog from the drawer; empty on success.
    QString openMeasurementSettings();
    // OK in the measurement dialog with the unit chosen and the widths as
    // shown, which it hands back; empty once the unit shows.
    QString dialogOk(const QString& unit, QStringList& texts);
    // Chooses an entry of a combo's popup; empty on success.
    QString choose(const QString& combo, const QString& entry);

    zeftest::GuiServiceClient m_client;
    std::unique_ptr<FakeController> m_controller;
};

void tst_LossesProgram::init()
{
    m_controller.reset(new FakeController);
    m_controller->instrument()->setReadyInstrument();
    QVERIFY(m_controller->start(C_Address, 50010, 50011));
}

void tst_LossesProgram::cleanup()
{
    m_client.saveCaptureIfFailed();
    m_controller.reset();
}

QStringList tst_LossesProgram::losses()
{
    QStringList out;
    for (int row = 0; !textOf(QStringLiteral("eventNumber_%1").arg(row)).isEmpty(); ++row) {
        const QString n = QString::number(row);
        out << textOf("eventType_" + n) + ' ' + textOf("eventLoss_" + n) + ' ' + textOf("eventIL_" + n);
    }
    for (const char* name :
         {"delayVerticalCursorLoss1_0", "delayVerticalCursorLoss2_0", "delayVerticalCursorIL_0"})
        out << QString::fromLatin1(name) + ' ' + textOf(QString::fromLatin1(name));
    return out;
}

bool tst_LossesProgram::unitShown(const QString& unit)
{
    return m_client.waitFor([&] { return textOf("delayVerticalCursor1").endsWith(' ' + unit); }, 20000);
}

QString tst_LossesProgram::choose(const QString& combo, const QString& entry)
{
    QString failed = m_client.click(combo);
    const QString item = QStringLiteral("ItemDelegate::") + entry;
    if (failed.isEmpty() && !m_client.waitFor([&] { return shown(item); }))
        failed = QStringLiteral("no entry ") + entry;
    if (failed.isEmpty())
        failed = m_client.click(item);
    if (failed.isEmpty() && !m_client.waitFor([&] { return !shown(item); }))
        failed = QStringLiteral("the popup of %1 stays open").arg(combo);
    return failed;
}

QString tst_LossesProgram::openMeasurementSettings()
{
    const QString row = QStringLiteral("drawerSettingsRow");
    const QString entry = QStringLiteral("drawerMeasurementSettingsEntry");
    QString failed = m_client.click(QStringLiteral("toolBarMenuButton"));
    if (failed.isEmpty() && !m_client.waitFor([&] { return shown(row); }))
        failed = QStringLiteral("no drawer");
    // The drawer slides in: press the row once it stands still.
    QJsonValue before;
    const auto still = [&](const QString& name) {
        return m_client.waitFor([&] {
            const QJsonValue now = m_client.getWidgetInfo(name).value("geometry");
            const bool same = now == before;
            before = now;
            return same;
        });
    };
    if (failed.isEmpty() && !still(row))
        failed = QStringLiteral("the drawer never stands still");
    if (failed.isEmpty())
        failed = m_client.click(row);
    if (failed.isEmpty() && !m_client.waitFor([&] { return shown(entry); }))
        failed = QStringLiteral("no settings menu");
    if (failed.isEmpty() && !still(entry))
        failed = QStringLiteral("the menu never stands still");
    if (failed.isEmpty())
        failed = m_client.click(entry);
    if (failed.isEmpty() && !m_client.waitFor([&] { return shown(QStringLiteral("measurementOkButton")); }))
        failed = QStringLiteral("no measurement dialog");
    return failed;
}

QString tst_LossesProgram::dialogOk(const QString& unit, QStringList& texts)
{
    QString failed = openMeasurementSettings();
    if (failed.isEmpty())
        failed = choose(QStringLiteral("measurementUnitsCombo"), unit);
    texts = QStringList{textOf(QStringLiteral("measurementRlWidthField")),
                        textOf(QStringLiteral("measurementIlWidthField")),
                        textOf(QStringLiteral("measurementSpectralWidthField"))};
    if (failed.isEmpty())
        failed = m_client.click(QStringLiteral("measurementOkButton"));
    if (failed.isEmpty() && !unitShown(unit))
        failed = QStringLiteral("the plot never shows ") + unit;
    return failed;
}

// The controller's widths are whole numbers of samples (0.0002 ns each): no
// rounding of a text or a float may cost one of them.
void tst_LossesProgram::sameLossesInEveryUnit()
{
    zeftest::ProgramProcess program(QStringLiteral(ZEF_USER_INTERFACE_PROGRAM));
    QVERIFY2(program.start(), qPrintable(program.log()));
    QTRY_VERIFY(!program.windowSize().isEmpty());
    // On a busy machine the window is mapped before the scene shows in it.
    QVERIFY(m_client.waitFor(
        [this] {
            const QString window =
                m_client.getWidgetInfo("toolBarConnectionButton").value("window").toString();
            return !window.isEmpty() && m_client.frontProblem(window).isEmpty();
        },
        60000));
    QCOMPARE(m_client.connectByAddress(C_Address), QString());
    QVERIFY(m_client.waitForInfo("measureButton", "enabled", true, 20000));

    FakeZEFInterface* instrument = m_controller->instrument();
    instrument->setEventOptions(ITYPE_EventOptions(0.0f, 200.0f, 4.0f, -2.0f));
    const zeftest::SyntheticFrame frame = zeftest::reflectionsFrame(2);
    emit instrument->sig_ui_newInstrumentMeasurementData(0, frame.spData, frame.settings, frame.ofdrData);
    QVERIFY(m_client.waitForInfo("legendTraceName0", "text", QStringLiteral("01/02/2024 03:04:02"), 20000));
    QCOMPARE(m_client.click("eventsCheckBox"), QString());
    QVERIFY(m_client.waitForInfo("eventNumber_0", "text", QStringLiteral("1"), 20000));
    QCOMPARE(choose("delayCursorTypeCombo", "Vertical"), QString());
    QVERIFY(unitShown("m"));

    instrument->setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(0.2f, 1.4f, 0.6f, "ft"));
    QVERIFY(unitShown("ft"));
    const QStringList want = losses();
    QVERIFY2(!want.join(' ').contains(QLatin1String("NaN")), qPrintable(want.join(" | ")));

    for (int u = 0; u < units().size(); ++u) {
        const Unit& unit = units()[u];
        const Unit& other = units()[(u + 1) % units().size()];
        // OK in the dialog in this unit and then in another, the widths left
        // as shown.
        QStringList texts;
        QCOMPARE(dialogOk(unit.text, texts), QString());
        QCOMPARE(lossesDiffer(want), QString());
        QStringList otherTexts;
        QCOMPARE(dialogOk(other.text, otherTexts), QString());
        QCOMPARE(lossesDiffer(want), QString());

        // The controller stored the first texts with their unit and sends
        // them back, as floats of internal ns.
        instrument->setMeasurementCursorOptions(ITYPE_MeasurementCursorOptions(
            float(texts[0].toDouble() / unit.perNs), float(texts[1].toDouble() / unit.perNs),
            float(texts[2].toDouble() / unit.perNs), unit.text));
        QVERIFY(unitShown(unit.text));
        QCOMPARE(lossesDiffer(want), QString());
    }

    // A controller restarted with what a dialog in mm sent it while the
    // program shows m: the widths come with the reconnect.
    QStringList texts;
    QCOMPARE(dialogOk(QStringLiteral("mm"), texts), QString());
    QStringList shownInM;
    QCOMPARE(dialogOk(QStringLiteral("m"), shownInM), QString());
    m_controller->dropLink();
    QVERIFY(m_client.waitForInfo("statusText", "text", QStringLiteral("Disconnected"), 20000));
    const double perNs = units()[2].perNs;
    instrument->setMeasurementCursorOptions(
        ITYPE_MeasurementCursorOptions(float(texts[0].toDouble() / perNs), float(texts[1].toDouble() / perNs),
                                       float(texts[2].toDouble() / perNs), QStringLiteral("mm")));
    QVERIFY(m_controller->restoreLink());
    QVERIFY(unitShown(QStringLiteral("mm")));
    QCOMPARE(lossesDiffer(want), QString());

    QVERIFY2(program.closeAndWaitForExit(), qPrintable(program.log()));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_LossesProgram)

#include "tst_lossesprogram.moc"
