// Texts a controller sends, as the screen may show them: every
// bidirectional control removed, every other character kept, in the plain
// text and in each text member of the system information.

#include "ControllerText.h"

#include <QtTest>

// QtTest calls text() once for each row of text_data(), and systemInfo() once on its own. The rows
// settle the rule for a single string; systemInfo() then shows that it reaches the text members
// and leaves the number alone.
class tst_ControllerText : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void systemInfo();
};

void tst_ControllerText::text_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << "Bench 7 (10.0.0.2)"
                           << "Bench 7 (10.0.0.2)";
    QTest::newRow("override before the address")
        << QStringLiteral("\u202e live (10.0.0.2)") << QStringLiteral(" live (10.0.0.2)");
    // The twelve codes are the embeddings, overrides and their pop (202a to 202e), the isolates
    // and their pop (2066 to 2069) and the three direction marks (200e, 200f, 061c).
    const QList<ushort> controls{0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066,
                                 0x2067, 0x2068, 0x2069, 0x200e, 0x200f, 0x061c};
    // arg() replaces both %1 in a%1b%1, so each control is tried between two letters and at the
    // end, and ab must remain. The row name is padded to four hex digits: 0x61c gives U+061c.
    for (const ushort code : controls)
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0'))))
            << QStringLiteral("a%1b%1").arg(QChar(code)) << QStringLiteral("ab");
    QTest::newRow("only controls") << QStringLiteral("\u202e\u2066\u200f") << QString();
    // Joiners, separators and the neighbours of each range are no controls.
    QTest::newRow("neighbours kept") << QStringLiteral("\u200d\u2029\u202f\u2065\u206a\u061b\u200c")
                                     << QStringLiteral("\u200d\u2029\u202f\u2065\u206a\u061b\u200c");
    QTest::newRow("right-to-left letters kept")
        << QStringLiteral("\u05d0\u05d1 \u0627\u0644") << QStringLiteral("\u05d0\u05d1 \u0627\u0644");
    QTest::newRow("markup is text") << "<b>x</b>"
                                    << "<b>x</b>";
}

void tst_ControllerText::text()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    QCOMPARE(ControllerText::withoutBidiControls(sent), shown);
    // The member function is called on a const object and must agree with the static one for the
    // same row.
    const ControllerText object;
    QCOMPARE(object.text(sent), shown);
}

void tst_ControllerText::systemInfo()
{
    // The override stands in front of each text except "20", where it comes last, so cutting off a
    // prefix alone would fail here.
    const QString r = QStringLiteral("\u202e");
    ITYPE_SystemInfo sent;
    sent.setMeasurementLengths({r + "10", "20" + r});
    sent.setLaserMonitorDelay_ns(12.5f);
    sent.setSystemType(r + "4810");
    sent.setSerialNumber(r + "S1");
    sent.setSoftwareVersion(r + "3.2");
    sent.setFpgaVersion(r + "F");
    sent.setECAVersion(r + "E");
    sent.setDefaultConfigName(r + "Default");
    sent.setControllerName(r + " live");
    sent.setFilterWidths({r + "0.1"});

    const ITYPE_SystemInfo shown = ControllerText().systemInfo(sent);
    QCOMPARE(shown.measurementLengths(), QStringList({"10", "20"}));
    QCOMPARE(shown.laserMonitorDelay_ns(), 12.5f);
    QCOMPARE(shown.systemType(), QStringLiteral("4810"));
    QCOMPARE(shown.serialNumber(), QStringLiteral("S1"));
    QCOMPARE(shown.softwareVersion(), QStringLiteral("3.2"));
    QCOMPARE(shown.fpgaVersion(), QStringLiteral("F"));
    QCOMPARE(shown.ECAVersion(), QStringLiteral("E"));
    QCOMPARE(shown.defaultConfigName(), QStringLiteral("Default"));
    QCOMPARE(shown.controllerName(), QStringLiteral(" live"));
    QCOMPARE(shown.filterWidths(), QStringList{"0.1"});
}

QTEST_GUILESS_MAIN(tst_ControllerText)
#include "tst_controllertext.moc"
