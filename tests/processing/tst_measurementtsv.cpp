// TSV export: the header block, the delay-plot, spectral and event sections
// with their labels and number formats, clipping of the delay range and of
// user segments, the encoding, and the failure to open.

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "SyntheticFrame.h"
#include "TempFolder.h"
#include "TraceInternals.h"
#include "UiOfdrMeasurement.h"
#include "UnitConversion.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextCodec>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// It closes the header block and each section, and section() searches for it to find where a
// section ends. The text must match the exported line dash for dash, otherwise section() runs on
// to the end of the file.
const QString C_Sep = QStringLiteral("----------------------------------------");

using Trace = zeftest::TraceInternals;

// Ten samples at 0.25 ns, display range [2, 8) starting at -0.5 ns, an
// amplitude three samples short of the data (the filter delay), and one
// loss event at 0.5 ns (sample 6).
ITYPE_SystemInfo systemInfo(QString const& type)
{
    // The type, serial number and version come back as three header lines. The locale test passes
    // a type with non-ASCII letters to check the encoding.
    return ITYPE_SystemInfo({}, 0.0f, type, "SN42", "3.2.2", "", "", "", "", {});
}

// The axis and the results are set directly: they are the exact values the
// export must write.
void arrangeSmall(Trace& t, int type, StringCodes::E_STRING unit)
{
    // The setters run first and the direct writes to the axis and results follow, so nothing a
    // setter might change can replace the exact values the tests compare with.
    t.setTimeStamp("01/02/2024 03:04:05");
    t.setSystemInfo(systemInfo("OFDR-1"));
    TraceOptions o;
    // Type 0 exports as reflection with separate return and insertion loss rows, type 1 as
    // transmission with an insertion loss row alone.
    o.acquisitionType = type;
    o.acquisitionLength_ns = 2000;
    t.setTraceOptions(o);
    t.m_acquisition.groupIndex = 1.4682f;
    t.setDisplayUnit(unit);
    // Five decimals, so that the header's rounding to four shows: 1.23456 is written as 1.2346.
    t.setSpectralCursorLocation(1.23456);
    // The start belongs to the first displayed sample, not to sample 0: sample i lies at (i - 2) x
    // 0.25 - 0.5 ns. Sample 0 is at -1 ns, sample 2 at -0.5 ns and sample 7, the last one
    // displayed, at 0.75 ns.
    t.m_acquisition.xInc_ns = 0.25;
    t.m_acquisition.xStart_ns = -0.5;
    t.m_acquisition.displayStartIndex = 2;
    t.m_acquisition.displayEndIndex = 8;
    t.m_results.amplitude.clear();
    t.m_results.rl.clear();
    t.m_results.il.clear();
    for (int i = 0; i < 7; ++i)
        t.m_results.amplitude << -50.0f - i;
    // Each value names its sample, so a shifted column shows at once. A transmission trace takes
    // its insertion loss row from rl, where sample 6 is -46.5, and a reflection trace takes it
    // from il, where sample 6 is -1.5. Steps of 0.25 and 0.5 are exact in binary and give short
    // decimal text.
    for (int i = 0; i < 10; ++i) {
        t.m_results.rl << -40.5f - i;
        t.m_results.il << -0.25f * i;
    }
    // Type 1 is written as IL and type 0 as RL. The location gives the sample its levels are read
    // from: (0.5 + 0.5) / 0.25 + 2 = 6.
    t.m_results.eventLocations = {0.5f};
    t.m_results.eventTypes = {1};
}

QStringList lines(QString const& file)
{
    // Opened without text mode, so a carriage return would stay in the line and fail the
    // comparison. A file that cannot be opened gives an empty list.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // An empty file ends up here too. The marker text matches no expected line, so the failure
    // says what is wrong.
    if (!text.endsWith('\n'))
        return {"<no final line feed>"};
    // The last line feed is cut before splitting, otherwise the list would end with an extra empty
    // string.
    return text.left(text.size() - 1).split('\n');
}

// The lines of the named section, from its title to its separator.
QStringList section(QStringList const& all, QString const& title)
{
    // The whole line must equal the title, so "Delay Plot" does not stop at the "Delay domain
    // selection" lines of the header.
    const int from = all.indexOf(title);
    if (from < 0)
        return {};
    // Searching from the title skips the separators of the header and of earlier sections. Without
    // a closing separator the rest of the file is returned, which then fails the size or content
    // check.
    const int to = all.indexOf(C_Sep, from);
    return all.mid(from, to < 0 ? -1 : to - from + 1);
}

QString num(double v)
{
    // Ten significant digits in the C format with no trailing zeros: -50.0 becomes "-50". Floats
    // are widened to double first, so the comparison also covers digits that exist only through
    // single precision.
    return QString::number(v, 'g', 10);
}

zeftest::SyntheticFibre spikeFibre()
{
    // The spike sits at 1.5, where the spectral test places its cursor.
    zeftest::SyntheticFibre fibre;
    fibre.n = 16384;
    fibre.spikes = {{1.5, -40.0}};
    fibre.losses = {{2.5, 3.0}};
    fibre.noiseLike = true;
    return fibre;
}

void processed(UiOfdrMeasurement& t, zeftest::SyntheticFibre const& fibre)
{
    // Runs the whole chain from raw frame to events, so that the delay, spectral and event
    // sections all have data. It can be called again on the same object, which then holds the new
    // frame.
    const zeftest::SyntheticFrame f = zeftest::makeSyntheticFrame(fibre);
    t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
    t.computeAmplitude();
    t.computeRLandIL();
    t.findEvents();
}

} // namespace

// QObject has to stay the first base class, because moc requires it. Each test writes files under
// names of its own in the shared temporary folder.
class tst_MeasurementTsv : public QObject, zeftest::TempFolder {
    Q_OBJECT

private slots:
    // When this fails, Qt Test skips the remaining tests instead of letting each fail on its own
    // path.
    void initTestCase() { QVERIFY(folderReady()); }

    void smallTransmissionTrace()
    {
        Trace t;
        arrangeSmall(t, 1, StringCodes::Unit_ns);
        const QString file = path("small.tsv");
        zeftest::LogCapture cap;
        // The flags select, in order, the delay plot, the spectral section, the events and the use
        // of a user segment. The two numbers are the segment's start and end in metres and do not
        // matter while the fourth flag is false.
        QCOMPARE(t.saveTsvFile(file, true, false, true, false, 0.0, 0.0), 0);
        ZEF_EXPECT_NO_LOG(cap);

        // The complete file: 18 header lines including the separator, then the two sections. The
        // rows cover samples 2 to 7. The amplitude row keeps its last tab although the cell is
        // empty, so the columns stay aligned with the length row.
        const QStringList want = {
            "Tarn Photonic Analyzer Measurement",
            "Date\t01/02/2024 03:04:05",
            "System Type\tOFDR-1",
            "System Serial Number\tSN42",
            "Software version\t3.2.2",
            "Measurement length (m)\t408", // (int)(2000 x 0.2041904)
            "Focus length (m)\t0",
            "Measurement type\ttransmission",
            "Group index\t1.4682",
            "RL width (ns)\t0.05",
            "IL width (ns)\t0.2",
            "Delay domain selection center (ns)\t1.2346",
            "Delay domain selection width (ns)\t0.5",
            "Min event location (ns)\t-1",
            "Max event location (ns)\t20",
            "RL event threshold (dB)\t4",
            "IL event threshold (dB)\t-2",
            C_Sep,
            "Delay Plot",
            "Length (ns)\t-0.5\t-0.25\t0\t0.25\t0.5\t0.75",
            "Amplitude (dB)\t-52\t-53\t-54\t-55\t-56\t", // sample 7: past the amplitude
            "Insertion loss (dB)\t-42.5\t-43.5\t-44.5\t-45.5\t-46.5\t-47.5",
            C_Sep,
            "Events",
            "Event Number\tEvent Location\tEvent Type\tEvent IL",
            "1\t0.5\tIL\t-46.5",
            C_Sep,
        };
        QCOMPARE(lines(file), want);
    }

    void smallReflectionTraceInMetres()
    {
        Trace t;
        arrangeSmall(t, 0, StringCodes::Unit_m);
        // The locations are deliberately out of order and one lies far outside the ten samples.
        // Events are written in stored order and numbered from 1.
        t.m_results.eventLocations = {0.5f, -0.25f, 100.0f};
        t.m_results.eventTypes = {1, 0, 0};
        t.m_results.rl[3] = std::numeric_limits<float>::quiet_NaN();
        t.m_acquisition.focusLength_ns = 2.0f;
        const QString file = path("reflection.tsv");
        QCOMPARE(t.saveTsvFile(file, true, false, true, false, 0.0, 0.0), 0);

        UnitConversion uc;
        // Widened from the same float the trace stores. The double literal 1.4682 differs slightly
        // and could change the tenth digit of the converted lengths.
        uc.setTraceGroupIndex(double(1.4682f));
        // In reflection the light travels out and back, so one nanosecond is 0.299792458 / (2 x
        // 1.4682) = 0.1020952 m, half the transmission factor.
        const double f = uc.unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
        const QStringList all = lines(file);
        QCOMPARE(all.mid(5, 13), (QStringList{
                                     "Measurement length (m)\t204", // (int)(2000 x 0.1020952)
                                     "Focus length (m)\t" + QString::number(2.0 * f),
                                     "Measurement type\treflection",
                                     "Group index\t1.4682",
                                     "RL width (m)\t0.05",
                                     "IL width (m)\t0.2",
                                     "Delay domain selection center (m)\t" +
                                         QString::number(std::round(f * 1.23456 * 10000) / 10000),
                                     "Delay domain selection width (m)\t0.5",
                                     "Min event location (m)\t-1", // stored ns / 10 whatever the unit
                                     "Max event location (m)\t20",
                                     "RL event threshold (dB)\t4",
                                     "IL event threshold (dB)\t-2",
                                     C_Sep,
                                 }));
        // The axis is calculated in nanoseconds and then scaled, so sample 2 comes out at -0.5 x f
        // metres.
        QStringList length = {"Length (m)"};
        for (int i = 2; i < 8; ++i)
            length << num(((i - 2) * 0.25 - 0.5) * f);
        QCOMPARE(section(all, "Delay Plot"),
                 (QStringList{"Delay Plot", length.join('\t'), "Amplitude (dB)\t-52\t-53\t-54\t-55\t-56\t",
                              "Return loss (dB)\t-42.5\t\t-44.5\t-45.5\t-46.5\t-47.5", // NaN: empty cell
                              "Insertion loss (dB)\t-0.5\t-0.75\t-1\t-1.25\t-1.5\t-1.75", C_Sep}));
        // The second event lies at sample (-0.25 + 0.5) / 0.25 + 2 = 3, whose return loss is NaN
        // while its insertion loss is -0.75. The third would be sample 404. It keeps its line and
        // both tabs, with nothing between them.
        QCOMPARE(section(all, "Events"),
                 (QStringList{"Events", "Event Number\tEvent Location\tEvent Type\tEvent RL\tEvent IL",
                              "1\t" + num(0.5f * f) + "\tIL\t-46.5\t-1.5",
                              "2\t" + num(-0.25f * f) + "\tRL\t\t-0.75", // sample 3: NaN
                              "3\t" + num(100.0f * f) + "\tRL\t\t",      // beyond the data: empty cells
                              C_Sep}));
    }

    void segments_data()
    {
        // Segment limits are given in metres even though the trace displays nanoseconds.
        QTest::addColumn<double>("start_m");
        QTest::addColumn<double>("end_m");
        // The first sample is included and the last is not, and both positions are cut down to
        // whole samples. For "inside", 0.2 m is 0.97948 ns, which is position 7.92 and gives 7.
        // Rounding would give 8.
        QTest::addColumn<int>("from"); // sample range written
        QTest::addColumn<int>("to");
        // Transmission, ns: 0.2041904 m per ns, sample i at (i - 2) x 0.25 - 0.5 ns.
        QTest::newRow("inside") << 0.0 << 0.2 << 4 << 7;
        // A segment is limited by the ten samples and not by the display range, so samples 0, 1, 8
        // and 9 are exported too.
        QTest::newRow("beyond the data on both sides") << -100.0 << 100.0 << 0 << 10;
        QTest::newRow("past the end") << 1000.0 << 2000.0 << 10 << 10;
        QTest::newRow("before the start") << -2000.0 << -1000.0 << 0 << 0;
        // The start maps to 7 and the end to 4. The end is raised to the start, which leaves an
        // empty range instead of a negative length.
        QTest::newRow("reversed") << 0.2 << 0.0 << 7 << 7;
        // These positions do not fit an int, so they must be limited before the conversion.
        QTest::newRow("absurd") << -1e300 << 1e300 << 0 << 10;
    }

    void segments()
    {
        QFETCH(double, start_m);
        QFETCH(double, end_m);
        QFETCH(int, from);
        QFETCH(int, to);
        Trace t;
        arrangeSmall(t, 1, StringCodes::Unit_ns);
        const QString file = path("segment.tsv");
        QCOMPARE(t.saveTsvFile(file, true, false, false, true, start_m, end_m), 0);
        const QStringList delay = section(lines(file), "Delay Plot");
        // Title, length, amplitude, insertion loss and separator. An empty range still writes all
        // of them, and this check also guards the indexing below.
        QCOMPARE(delay.size(), 5);
        QStringList length = {"Length (ns)"};
        QStringList amplitude = {"Amplitude (dB)"};
        QStringList il = {"Insertion loss (dB)"};
        for (int i = from; i < to; ++i) {
            length << num((i - 2) * 0.25 - 0.5);
            // The amplitude has seven values, so samples 7 to 9 give empty cells.
            amplitude << (i < 7 ? num(-50 - i) : QString());
            il << num(-40.5 - i);
        }
        QCOMPARE(delay[1], length.join('\t'));
        QCOMPARE(delay[2], amplitude.join('\t'));
        QCOMPARE(delay[3], il.join('\t'));
    }

    void copiedInstrumentAmplitudeStartsAtTheDisplayStart()
    {
        Trace t;
        arrangeSmall(t, 1, StringCodes::Unit_ns);
        // The options are read back and changed, so the acquisition type and length set by
        // arrangeSmall() stay as they were.
        TraceOptions o = t.getTraceOptions();
        o.isCopied = true;
        o.isFromInstrument = true;
        t.setTraceOptions(o);
        const QString file = path("copied.tsv");
        QCOMPARE(t.saveTsvFile(file, true, false, false, false, 0.0, 0.0), 0);
        // With both flags set, amplitude value 0 belongs to display sample 2, so the row starts at
        // -50 and not at -52. Six of the seven values are used and no cell is empty.
        QCOMPARE(section(lines(file), "Delay Plot").value(2),
                 QString("Amplitude (dB)\t-50\t-51\t-52\t-53\t-54\t-55"));
    }

    void onlyEventsWithoutEvents()
    {
        UiOfdrMeasurement t;
        const QString file = path("events.tsv");
        QCOMPARE(t.saveTsvFile(file, false, false, true, false, 0.0, 0.0), 0);
        const QStringList all = lines(file);
        // The 18 header lines, then title, column heading and separator. An event list without
        // entries still gets its heading.
        QCOMPARE(all.size(), 18 + 3);
        QCOMPARE(all.mid(17),
                 (QStringList{C_Sep, "Events", "Event Number\tEvent Location\tEvent Type\tEvent RL\tEvent IL",
                              C_Sep}));
    }

    void spectralSectionWithoutData()
    {
        UiOfdrMeasurement t;
        const QString file = path("nodata.tsv");
        QCOMPARE(t.saveTsvFile(file, true, true, true, false, 0.0, 0.0), 0);
        const QStringList all = lines(file);
        // Without data each row shrinks to its label, with no tab after it. The group delay row is
        // left out altogether, and the export still reports success.
        QCOMPARE(all.mid(18),
                 (QStringList{"Delay Plot", "Length (m)", "Amplitude (dB)", "Return loss (dB)",
                              "Insertion loss (dB)", C_Sep, "Spectral Plot", "Wavelength (nm)",
                              "Return Loss (dB)", C_Sep, "Events",
                              "Event Number\tEvent Location\tEvent Type\tEvent RL\tEvent IL", C_Sep}));
    }

    void spectralSectionIsReversed_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("powerLabel");
        QTest::newRow("reflection") << 0 << "Return Loss (dB)";
        QTest::newRow("transmission") << 1 << "Insertion Loss (dB)";
    }

    void spectralSectionIsReversed()
    {
        QFETCH(int, type);
        QFETCH(QString, powerLabel);
        zeftest::SyntheticFibre fibre = spikeFibre();
        fibre.acquisitionType = type;
        UiOfdrMeasurement t;
        processed(t, fibre);
        // The cursor must be in place before the spectra are read, because both the getters and
        // the export work on the window around it.
        t.setSpectralCursorLocation(1.5);
        t.setSpectralCursorWidth(0.05);
        QVector<float> power, wavelength, groupDelay, wl2;
        QCOMPARE(t.getSpectralData(power, wavelength), 0);
        QCOMPARE(t.getSpectralGroupDelay(groupDelay, wl2), 0);
        const int L = wavelength.size();
        // Keeps the loop below from passing on an empty spectrum and makes the first and last
        // columns valid to index.
        QVERIFY(L > 100);

        const QString file = path("spectral.tsv");
        QCOMPARE(t.saveTsvFile(file, false, true, false, false, 0.0, 0.0), 0);
        const QStringList s = section(lines(file), "Spectral Plot");
        QCOMPARE(s.size(), 5);
        const QStringList wl = s[1].split('\t');
        const QStringList pw = s[2].split('\t');
        const QStringList gd = s[3].split('\t');
        QCOMPARE(wl.value(0), QString("Wavelength (nm)"));
        QCOMPARE(pw.value(0), powerLabel);
        QCOMPARE(gd.value(0), QString("Group Delay (ns)"));
        // One label plus L values. The sizes are checked before the loop because it indexes the
        // lists directly.
        QCOMPARE(wl.size(), L + 1);
        QCOMPARE(pw.size(), L + 1);
        QCOMPARE(gd.size(), L + 1);
        // Written last point first: the wavelengths increase along the line.
        QVERIFY(wl[1].toDouble() < wl[L].toDouble());
        for (int j = 0; j < L; ++j) {
            // Column 1 holds value L - 1 and column L holds value 0. All three rows are turned
            // round together, so a column still describes one wavelength.
            const int i = L - 1 - j;
            QCOMPARE(wl[j + 1], num(wavelength[i]));
            QCOMPARE(pw[j + 1], num(power[i]));
            QCOMPARE(gd[j + 1], num(groupDelay[i]));
        }
    }

    void sectionsInOrderFromADetachedCopy()
    {
        UiOfdrMeasurement t;
        // Values of their own everywhere, so that one the copy drops shows.
        // Their spectral window is wider than the trace: clamped, with a
        // warning each time.
        zeftest::LogCapture cap;
        processed(t, zeftest::withDistinctRecordValues(spikeFibre()));
        const QString direct = path("direct.tsv");
        QCOMPARE(t.saveTsvFile(direct, true, true, true, false, 0.0, 0.0), 0);
        const QStringList all = lines(direct);
        const int delay = all.indexOf("Delay Plot");
        const int spectral = all.indexOf("Spectral Plot");
        const int events = all.indexOf("Events");
        // The 18 header lines occupy indexes 0 to 17.
        QCOMPARE(delay, 18);
        QCOMPARE(all[spectral - 1], C_Sep);
        QCOMPARE(all[events - 1], C_Sep);
        QVERIFY(delay < spectral && spectral < events);
        QVERIFY(all.size() > events + 2); // the spike is an event
        // Missing values must come out as empty cells, never as text that a reader of the file
        // would have to interpret.
        QVERIFY(!all.join('\n').contains("nan", Qt::CaseInsensitive));

        // The pool-thread path: the copy exports the same text.
        const std::unique_ptr<UiOfdrMeasurement> copy = t.detachedCopy();
        // The original is overwritten before the copy exports. If the copy still shared changing
        // data with it, its text would differ from the first file.
        processed(t, zeftest::SyntheticFibre{}); // a new frame meanwhile
        QCOMPARE(copy->saveTsvFile(path("copy.tsv"), true, true, true, false, 0.0, 0.0), 0);
        QCOMPARE(lines(path("copy.tsv")), all);
        // Information messages and the expected window warning are let through. Any other message
        // fails the test and is printed.
        for (const zeftest::LogLine& l : cap.take())
            QVERIFY2(l.type == QtInfoMsg || l.text.contains("spectral FFT window out of range"),
                     qPrintable(l.text));
    }

    void utf8AndCNumbersWhateverTheLocale()
    {
        const QLocale oldLocale;
        QTextCodec* oldCodec = QTextCodec::codecForLocale();
        // German writes a decimal comma, so a number formatted by locale would appear as 0,05.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // In this codec ü is one byte. The export must produce two, so using the locale codec
        // would show.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        Trace t;
        arrangeSmall(t, 1, StringCodes::Unit_ns);
        t.setSystemInfo(systemInfo(QString::fromUtf8("Prüfgerät µ")));
        const QString file = path("locale.tsv");
        // The result is checked after the locale and codec are restored. A failing QCOMPARE
        // returns at once and would leave the German settings to the later tests.
        const int code = t.saveTsvFile(file, true, false, false, false, 0.0, 0.0);
        QLocale::setDefault(oldLocale);
        QTextCodec::setCodecForLocale(oldCodec);
        QCOMPARE(code, 0);
        // The raw bytes are compared, because lines() decodes the text and would hide how it was
        // encoded.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The literal is split after \xbc because the following f is a hexadecimal digit and would
        // be read as part of the escape.
        QVERIFY(bytes.contains("System Type\tPr\xc3\xbc"
                               "fger\xc3\xa4t \xc2\xb5\n"));
        QVERIFY(bytes.contains("RL width (ns)\t0.05\n"));
        QVERIFY(bytes.contains("Length (ns)\t-0.5\t-0.25\t0\t0.25\t0.5\t0.75\n"));
    }

    void missingFolder()
    {
        Trace t;
        arrangeSmall(t, 0, StringCodes::Unit_m);
        const QString file = path("missing/folder/out.tsv");
        zeftest::LogCapture cap;
        // The export does not create folders. It returns -1, logs one critical message with the
        // path and leaves nothing on disk.
        QCOMPARE(t.saveTsvFile(file, true, true, true, false, 0.0, 0.0), -1);
        ZEF_EXPECT_LOG(cap, {{QtCriticalMsg, "Unable to open file for writing: " + file}});
        QVERIFY(!QFileInfo::exists(path("missing")));
    }

    void failedExportKeepsEarlierFile()
    {
        UiOfdrMeasurement t;
        processed(t, spikeFibre());
        const QString file = path("earlier.tsv");
        // Writes a short file with events alone, which the failing export must leave intact.
        QCOMPARE(t.saveTsvFile(file, false, false, true, false, 0.0, 0.0), 0);
        const QStringList before = lines(file);

        zeftest::LogCapture cap;
        int code = 0;
        {
            // The limit lives in its own block so that it ends before the log and the files are
            // checked.
            zeftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            // The delay plot is switched on this time so that the text outgrows 4096 bytes and
            // writing fails after the file was opened.
            code = t.saveTsvFile(file, true, false, true, false, 0.0, 0.0);
        }
        QCOMPARE(code, -1);
        ZEF_EXPECT_LOG(cap,
                       {{QtCriticalMsg, "int UiOfdrMeasurement::saveTsvFile(QString, bool, bool, bool, bool, "
                                        "double, double, QString*) - Unable to write file: " +
                                            file}});
        QCOMPARE(lines(file), before);
        // The wildcard would also find a partly written file with a suffix, so a failed export has
        // to clean up after itself.
        QCOMPARE(QDir(folder()).entryList({"earlier.tsv*"}, QDir::Files), QStringList{"earlier.tsv"});
    }
};

QTEST_GUILESS_MAIN(tst_MeasurementTsv)
#include "tst_measurementtsv.moc"
