// The error-code table: size, areas, gaps and exact texts.
#include "Error.h"

#include <QtTest>

// Pins the contents of datalib::ErrorTypeString, a map from 16-bit codes to message texts, so that
// an added, dropped, renumbered or reworded entry makes a test fail. Two tests look at the map as
// a whole, by its size, end keys and number of codes per high byte. The others are data driven: Qt
// Test runs the matching _data slot first, then calls the test once per row, and QFETCH reads that
// row's columns by name. The tests only read the map, so they share no changing state and need no
// set order.
class TstErrorTable : public QObject {
    Q_OBJECT
private slots:
    void holdsEveryCodeOnce()
    {
        // The size goes first because QCOMPARE leaves the function on a mismatch, and firstKey()
        // and lastKey() must not be called on an empty map.
        QCOMPARE(datalib::ErrorTypeString.size(), 168);
        QCOMPARE(datalib::ErrorTypeString.firstKey(), static_cast<unsigned short>(0));
        QCOMPARE(datalib::ErrorTypeString.lastKey(), static_cast<unsigned short>(4097));
        // Converting -1 gives a value above zero only in an unsigned type, so this stops the build
        // if Error becomes signed or changes width.
        static_assert(sizeof(datalib::Error) == 4 && datalib::Error(-1) > 0, "unsigned 32-bit");
    }

    void areaSizes()
    {
        // Codes per high byte: 0x00 59, 0x01 6, 0x02 29, 0x03 38, 0x04 10, 0x05 2,
        // 0x06 16, 0x07 6, 0x08 1, 0x10 1.
        QMap<int, int> perArea;
        // The high byte is the area: 4097 is 0x1001, and shifting it right by 8 gives 0x10.
        // operator[] inserts a zero for an area not met before, so the first code there counts as
        // 1.
        for (auto it = datalib::ErrorTypeString.cbegin(); it != datalib::ErrorTypeString.cend(); ++it)
            ++perArea[it.key() >> 8];
        // These counts add up to the 168 checked in holdsEveryCodeOnce(), so a new code means
        // changing both places.
        const QMap<int, int> want{{0x00, 59}, {0x01, 6},  {0x02, 29}, {0x03, 38}, {0x04, 10},
                                  {0x05, 2},  {0x06, 16}, {0x07, 6},  {0x08, 1},  {0x10, 1}};
        // Comparing whole maps also catches an area that is missing or was not expected, not just
        // a wrong count.
        QCOMPARE(perArea, want);
    }

    void text_data()
    {
        // The column types must match those named in QFETCH in text().
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0 << "SUCCESS";
        QTest::newRow("1") << 1 << "Initialization failed";
        QTest::newRow("5") << 5 << "Fan speed could not be get";
        QTest::newRow("18") << 18 << "Failed to receive data from FPGA.";
        QTest::newRow("22") << 22 << "Failed to read the temperature device";
        QTest::newRow("31") << 31 << "I&Q bin request failed";
        QTest::newRow("41") << 41 << "Failed to set corvale power calibration coefficient.";
        QTest::newRow("65") << 65 << "Object is full";
        QTest::newRow("67") << 67 << "File or data not found";
        QTest::newRow("68") << 68 << "Connection attempt failed.";
        QTest::newRow("129") << 129 << "Invalid argument passed to the function";
        QTest::newRow("133") << 133 << "Unexpected behavior occured";
        QTest::newRow("135") << 135 << "This array does not contain the given index";
        QTest::newRow("136") << 136 << "Data received is corrupted";
        QTest::newRow("137") << 137
                             << "System started in emulation mode, laser related functionality is disabled.";
        QTest::newRow("141") << 141 << "Reading from device/file failed";
        QTest::newRow("142") << 142 << "Writing to device/file failed";
        QTest::newRow("143") << 143 << "Request timed out";
        QTest::newRow("150") << 150 << "Function is not yet implemented.";
        QTest::newRow("154") << 154 << "Timed out waiting to receive a laser mode";
        QTest::newRow("256") << 256 << "System identifier is empty";
        QTest::newRow("289") << 289 << "FPGA version running does not match system type";
        QTest::newRow("512") << 512 << "Failed to start the laser";
        QTest::newRow("527") << 527 << "Failed to write to scratch memory";
        // The blank before the closing quote is part of the expected text; trimming it makes this
        // row fail.
        QTest::newRow("533 trailing blank")
            << 533 << "Received laser configuration is for a mode that has not been setup yet. ";
        QTest::newRow("548") << 548 << "Laser type of the system is unkown.";
        QTest::newRow("549") << 549 << "Laser feedback packet drive does not match the given control drive";
        QTest::newRow("768") << 768 << "Failed to configure the DAQ";
        QTest::newRow("793") << 793 << "Given spectral sample count was too big";
        QTest::newRow("800") << 800 << "Given spectral sample count was too small.";
        QTest::newRow("801 quotes")
            << 801 << "Triggering mode given was invalid, options are \"automatic\", \"manual\".";
        QTest::newRow("802 quotes") << 802
                                    << "Laser direction to acquire is invalid, valid options are "
                                       "\"up_only\", \"down_only\", \"both\".";
        QTest::newRow("811") << 811 << "Simultaneous acquistions are not supported on this system.";
        QTest::newRow("1024") << 1024 << "Failed to allocate endpoints.";
        QTest::newRow("1033") << 1033 << "Could not read events";
        // Area 0x05 holds two codes, so this row and the next cover it completely.
        QTest::newRow("1280") << 1280 << "Invalid Schema";
        QTest::newRow("1281") << 1281 << "JSON did not validate against the schema.";
        QTest::newRow("1537") << 1537 << "Missing parameter for given request";
        QTest::newRow("1541") << 1541
                              << "Missing file location: No file location was found for the given request";
        QTest::newRow("1552") << 1552 << "Too many records or record mismatch";
        QTest::newRow("1792") << 1792 << "Failed to start the TCP server for data transfer";
        QTest::newRow("1797") << 1797 << "TCP connection is already established.";
        QTest::newRow("2048") << 2048 << "Not balanced.";
        QTest::newRow("last") << 4097 << "Bad calibration record: Missing or invalid data";
    }
    void text()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const auto key = static_cast<unsigned short>(code);
        // value() returns an empty string for an absent key, so this check tells a missing code
        // apart from a wrong text.
        QVERIFY(datalib::ErrorTypeString.contains(key));
        // The match is exact: case, spelling, full stops and blanks all count.
        QCOMPARE(datalib::ErrorTypeString.value(key), text);
    }

    // The named codes keep the numbers callers and files have always seen.
    void namedCodes_data()
    {
        // Both columns are uint, hence the u suffix on the numbers: a plain 67 is an int and would
        // not fit the column type.
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("number");
        QTest::newRow("not found") << datalib::C_ErrNotFound << 67u;
        QTest::newRow("invalid argument") << datalib::C_ErrInvalidArgument << 129u;
        // 131 has no row in text_data(), nor has 151 below, so for these two only the number and
        // the presence of an entry are checked, not the wording.
        QTest::newRow("already exists") << datalib::C_ErrAlreadyExists << 131u;
        QTest::newRow("unexpected") << datalib::C_ErrUnexpected << 133u;
        QTest::newRow("no such index") << datalib::C_ErrNoSuchIndex << 135u;
        QTest::newRow("corrupt data") << datalib::C_ErrCorruptData << 136u;
        QTest::newRow("read failed") << datalib::C_ErrReadFailed << 141u;
        QTest::newRow("write failed") << datalib::C_ErrWriteFailed << 142u;
        QTest::newRow("not supported") << datalib::C_ErrNotSupported << 151u;
    }
    void namedCodes()
    {
        QFETCH(uint, code);
        QFETCH(uint, number);
        // Comparing at full width comes before the narrowing below, which would turn 65603 (65536
        // + 67) into 67 and find the wrong entry.
        QCOMPARE(code, number);
        QVERIFY(datalib::ErrorTypeString.contains(static_cast<unsigned short>(code)));
    }

    void gaps_data()
    {
        QTest::addColumn<int>("code");
        // Many of these sit right beside codes that text_data() expects, such as 19 to 21 between
        // 18 and 22, or 4096 and 4098 around 4097, so an entry that slips by one number is
        // noticed.
        for (int code :
             {19,  20,  21,  42,  64,  66,  69,  128, 138,  140,  144,  149,  155,  260,  287,  290, 526,
              528, 529, 538, 543, 550, 794, 799, 812, 1034, 1282, 1536, 1553, 1798, 2049, 4096, 4098})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }
    void gaps()
    {
        QFETCH(int, code);
        // contains() looks up without inserting, so testing for a gap does not fill it.
        QVERIFY(!datalib::ErrorTypeString.contains(static_cast<unsigned short>(code)));
    }
};

// Builds a main() with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TstErrorTable)
#include "tst_errortable.moc"
