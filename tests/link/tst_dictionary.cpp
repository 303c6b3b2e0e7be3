// Text codes and their English texts.
#include "Dictionary.h"
#include "StringCodes.h"

#include <QDate>
#include <QMetaEnum>
#include <QtTest>

// Looks codes up from number to text through Dictionary, and from enumerator name to number
// through the meta-object of StringCodes. texts() and noText() use plain integers, so renumbering
// an enumerator cannot move the expectation along with it; enumeratorNumbering() ties names to
// those numbers.
class tst_Dictionary : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void noText_data();
    void noText();
    void copyrightEndsWithCurrentYear();
    void makerContactPlaceholders();
    void everyEnumeratorHasText();
    void enumeratorNumbering_data();
    void enumeratorNumbering();
    void instancesAreIndependent();
};

void tst_Dictionary::texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // The code is also the row name, so a failure shows which code is wrong. Codes need not come
    // in order, but a repeated one would give two rows the same name.
    auto row = [](int code, const char* text) {
        QTest::addRow("%d", code) << code << QString::fromUtf8(text);
    };
    row(1, "---");
    row(7, "All rights reserved.");
    row(2, "About");
    row(3, "Acquisition Range Calibration");
    row(4, "Acquisition Settings");
    row(6, "Aligning...");
    row(8, "Amplitude");
    row(10, "Calibrate");
    row(11, "Calibration Required");
    row(15, "Capturing polarization balance reference data...");
    row(22, "Completed");
    row(27, "Please connect Tarn-supplied transmission calibration jumper");
    row(30, "Connection timed out.\nUnable to connect to controller.\nCheck IP Address and try again.");
    // Texts with %1 are expected with the placeholder still in them: getString() returns the
    // pattern, and filling it is left to the caller.
    row(41, "Copy %1 to");
    row(47, "/Cust");
    row(48, "Instrument data acquisition failed with error code: %1");
    row(49, "Instrument data acquisition failed");
    // This text is a pattern in Qt's date notation, where MM is the month and mm the minute, so
    // its letter case is part of the value.
    row(53, "MM/dd/yyyy HH:mm:ss");
    row(65, "Directory: %1\nalready exists, either remove the directory\nor copy the files to a different "
            "location.");
    row(66, "Disconnected");
    row(67, "Please disconnect everything from the front panel before continuing.\nThe polarization balance "
            "calibration measures the instrument's internal\nDC reference levels and requires the front "
            "panel to be unconnected.");
    row(74, "Error");
    row(75, "Only 4 OFDR files can be displayed.\nPlease clear a plot before reading in a new file.");
    row(77, "Error copying file.\n   %1");
    row(79, "File already exists: %1");
    row(81, "Error reading OFDR File");
    row(87, "No factory polarization calibration was present on this unit.\nYour new calibration has been "
            "recorded as the factory baseline.");
    row(90, "Failed to copy test data file %1\nError: %2\n\nTry unplugging and plugging in USB Drive\nor "
            "trying using a different USB port.");
    row(91, "Failed to copy directory.\n   %1");
    row(92, "Failed to create directory.\n %1");
    row(94, "Failed to install language file.\n%1");
    row(96, "Failed to remove config(s): %1");
    row(99, "Unable to write file: %1");
    row(100, "Unable to write to USB. USB may be write protected.");
    row(110, "File");
    row(117, "Firmware not up to date, try reinstalling.");
    row(122, "GD");
    row(141, "Help");
    row(145, "IL");
    // Here the percentage is fixed text, while code 152 in the next row keeps a %1 for it, so only
    // that one can be passed through arg().
    row(150, "Initializing hardware...(0% complete)");
    row(152, "Initializing system... (%1% complete)");
    row(159, "Local server");
    row(161, "Customer Support");
    row(162, "Tarn Optics Incorporated");
    row(166, "Measure");
    row(176, "Measuring...");
    row(179, "More than one media device is connected.\nYou may only have one connected at a time");
    row(185, "No Instrument Connected");
    row(186, "None");
    row(188, "Ok");
    row(190, "Ok to overwrite configuration: %1");
    row(196, "Polarization balance calibration failed (error code %1). Please retry.");
    row(197, "Requires %1 m mode");
    row(200, "Ready");
    row(208, "Running");
    row(209, "Queued");
    row(221, "Settings");
    row(236, "Y1");
    row(237, "Y2");
    row(239, "Status");
    row(242, "System error\nContact Tarn customer support if this problem persists.");
    row(244, "Trace %1");
    row(246, "Transmission");
    row(248, "TSV Data File");
    row(251, "B");
    row(252, "dB");
    row(256, "TB");
    row(257, "ft");
    row(258, "in");
    row(259, "m");
    row(260, "mm");
    row(261, "ns");
    row(262, "Units");
    row(264, "Updating acquisition type");
    row(271, "Web");
    row(272, "What's New");
    row(273, "Yes");
}

void tst_Dictionary::texts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    const Dictionary dictionary;
    QCOMPARE(dictionary.getString(code), text);
}

void tst_Dictionary::noText_data()
{
    QTest::addColumn<int>("code");
    // 0 and 78 are the two enumerators without a text. The other codes cannot be enumerators,
    // since everyEnumeratorHasText() demands a text for all but those two. The list ends with -1
    // and both limits of int, for which getString() must return an empty string too.
    for (int code : {0,
                     32,
                     78,
                     80,
                     102,
                     109,
                     114,
                     125,
                     128,
                     140,
                     153,
                     167,
                     173,
                     193,
                     234,
                     247,
                     263,
                     274,
                     275,
                     290,
                     291,
                     1000,
                     -1,
                     std::numeric_limits<int>::min(),
                     std::numeric_limits<int>::max()})
        QTest::addRow("%d", code) << code;
}

void tst_Dictionary::noText()
{
    QFETCH(int, code);
    const Dictionary dictionary;
    // isEmpty() holds for a null string as well as for an empty one, so the test leaves open which
    // of them getString() returns.
    QVERIFY(dictionary.getString(code).isEmpty());
}

void tst_Dictionary::copyrightEndsWithCurrentYear()
{
    // Accept the year before or after construction, so New Year's Eve passes.
    const int before = QDate::currentDate().year();
    const Dictionary dictionary;
    const int after = QDate::currentDate().year();
    const QString text = dictionary.getString(StringCodes::Copyright);
    QVERIFY2(text == QStringLiteral("Copyright © %1").arg(before) ||
                 text == QStringLiteral("Copyright © %1").arg(after),
             qPrintable(text));
}

void tst_Dictionary::makerContactPlaceholders()
{
    const Dictionary dictionary;
    const QString address = dictionary.getString(StringCodes::Address);
    // One line break means an address of exactly two lines. Its wording is left open, as is what
    // follows the labels of the fax and phone texts.
    QCOMPARE(address.count(QLatin1Char('\n')), 1);
    QVERIFY(dictionary.getString(StringCodes::Fax).startsWith(QLatin1String("Fax: ")));
    QVERIFY(dictionary.getString(StringCodes::Phone).startsWith(QLatin1String("Phone: ")));
}

void tst_Dictionary::everyEnumeratorHasText()
{
    // The enumerators are read from the meta-object, so one added to E_STRING is checked here
    // without being listed, but the key count below must then be raised.
    const QMetaEnum codes = QMetaEnum::fromType<StringCodes::E_STRING>();
    QCOMPARE(codes.keyCount(), 237);
    const Dictionary dictionary;
    int withText = 0;
    for (int i = 0; i < codes.keyCount(); ++i) {
        const int value = codes.value(i);
        const bool expectText = value != StringCodes::NULL_String && value != StringCodes::ErrorCopyingPlot;
        // The two booleans must differ: where a text is expected isEmpty() has to be false, and
        // for the two exceptions it has to be true. A failure prints the enumerator's name.
        QVERIFY2(dictionary.getString(value).isEmpty() != expectText, codes.key(i));
        withText += expectText;
    }
    // Each expected text adds 1, so 237 enumerators less the two exceptions give 235.
    QCOMPARE(withText, 235);
}

void tst_Dictionary::enumeratorNumbering_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("value");
    // These pairs pin names to numbers. An enumerator inserted without an explicit value would
    // shift the implicit ones after it, and the pairs among them would fail.
    const QList<QPair<const char*, int>> rows = {
        {"NULL_String", 0},
        {"NOVALUE", 1},
        {"Address", 5},
        {"AllRightsReserved", 7},
        {"Copyright", 39},
        {"CopyTrace", 40},
        {"ErrorCopyingPlot", 78},
        {"ErrorReadingOFDRFile", 81},
        {"Fax", 101},
        {"File", 110},
        {"GroupIndex", 126},
        {"Help", 141},
        {"InvalidMeasurementLength", 154},
        {"TarnCustomerSupport", 161},
        {"MeasurementFile", 174},
        {"NoInstrumentConnected", 185},
        {"None", 186},
        {"Phone", 194},
        {"Ready", 200},
        {"SpectralSettings", 235},
        {"Status", 239},
        {"SystemError", 242},
        {"TSVDataFile", 248},
        {"Unit_ft", 257},
        {"Unit_m", 259},
        {"Unit_ns", 261},
        {"UpdatingAcquisitionType", 264},
        {"Yes", 273},
    };
    for (const auto& r : rows)
        QTest::newRow(r.first) << QByteArray(r.first) << r.second;
}

void tst_Dictionary::enumeratorNumbering()
{
    QFETCH(QByteArray, name);
    QFETCH(int, value);
    bool ok = false;
    // For an unknown name keyToValue() returns -1 and clears ok, so a renamed enumerator fails
    // here as well as a renumbered one.
    QCOMPARE(QMetaEnum::fromType<StringCodes::E_STRING>().keyToValue(name.constData(), &ok), value);
    QVERIFY(ok);
}

void tst_Dictionary::instancesAreIndependent()
{
    // With no parent, first is freed by the delete below alone. second is asked only after that,
    // so texts that went away with the first instance would show up here.
    auto* first = new Dictionary;
    const Dictionary second;
    QVERIFY(first->parent() == nullptr);
    delete first;
    QCOMPARE(second.getString(StringCodes::Ready), QStringLiteral("Ready"));
}

QTEST_GUILESS_MAIN(tst_Dictionary)
#include "tst_dictionary.moc"
