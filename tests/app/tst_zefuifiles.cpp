// Saving, opening, copying and clearing traces in the UI model, and the
// controller's system information: the save paths and the overwrite
// question, failed writes, the event loop of a running save and a slot that
// changes while it is written, the first free slot, the read failures, the
// filter a loaded trace inherits, the system type, copies and clears.

#include "AppConstants.h"
#include "AppTestSupport.h"
#include "FileManager.h"
#include "FileSelection.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "PeakResident.h"
#include "SignalRecorder.h"
#include "TestFiles.h"
#include "ZEFUI.h"

#include <QDir>
#include <QSaveFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using zeftest::RecordedSignal;
using zeftest::SignalRecorder;

namespace {

// The tests build the expected question with one call of arg on this text, so its wording has to
// match the model's question exactly.
const QString C_Prompt = QStringLiteral("Ok to overwrite file: %1");

// The seed goes into the seconds of the time stamp as well as into the sample data: seed 1 gives
// second 11, seed 9 gives second 19. Seeds up to 49 keep the stamp a valid time. Frames with
// different seeds therefore differ in their stamp too.
zeftest::SyntheticFrame frame(int seed = 1, int type = 0, float groupIndex = 1.4682f)
{
    // openFailures looks for the text "count": 2048 in a file made from this frame, so changing
    // the 2048 here calls for a look there.
    zeftest::SyntheticFrame f = zeftest::smallFrame(QStringLiteral("01/02/2024 03:04:%1.678").arg(10 + seed),
                                                    2048, 200, type, uint32_t(seed));
    // The group index is held in two places that travel separately into processFrame and
    // setMeasuredData, so both get the same value.
    f.settings.setGroupIndex(groupIndex);
    f.ofdrData.setGroupIndex(groupIndex);
    return f;
}

// Puts a frame into a slot the way an acquisition would, which makes the slot count as holding
// data. Tests use it to decide which slot is the first free one.
void process(ZEFUI& ui, int slot, zeftest::SyntheticFrame const& f)
{
    ui.processFrame(slot, f.spData, f.settings, f.ofdrData);
}

// The type and the filter widths are what tests vary; the rest is fixed, and the serial number
// SN-17 is looked for again in the file that the systemInfo test saves. That test function has the
// same name and hides this one inside the class, which is why it calls ::systemInfo.
ITYPE_SystemInfo systemInfo(QString const& type, QStringList const& filterWidths = {})
{
    return ITYPE_SystemInfo({"200"}, 0.0f, type, QStringLiteral("SN-17"), QStringLiteral("4.1"),
                            QStringLiteral("fpga"), QStringLiteral("eca"), QString(), QStringLiteral("bench"),
                            filterWidths);
}

// A measurement file of one synthetic frame, written by a trace of its own.
void writeMeasurementFile(QString const& path, QString const& systemType = QString(), int seed = 1,
                          int type = 0, float groupIndex = 1.4682f)
{
    // The trace belongs to no ZEFUI, so making a file leaves the slots, signals and system type of
    // the model under test alone.
    UiOfdrMeasurement t;
    t.setSystemInfo(systemInfo(systemType));
    const zeftest::SyntheticFrame f = frame(seed, type, groupIndex);
    t.setMeasuredData(f.spData, f.ofdrData, f.settings, true);
    // A failed QCOMPARE in a helper returns from the helper alone. The calling test is marked as
    // failed but runs on, perhaps without the file it expects.
    QCOMPARE(t.writeToFile(path), 0);
}

// Every argument of a save but the slot, the path and the overwrite answer.
struct SaveRequest {
    // The defaults ask for both files, with the delay plot and the events but without the spectral
    // section. Tests that compare spectral output have to switch tsvSpectral on themselves.
    bool measurement = true;
    bool tsv = true;
    bool tsvOfdr = true;
    bool tsvSpectral = false;
    bool tsvEvents = true;
};

// With okToOverwrite left false, a requested file that already exists leads to the overwrite
// question instead of a write. The call returns after the write has ended, having run an event
// loop meanwhile, so a test can look at the files on the next line.
void save(ZEFUI& ui, int slot, QString const& path, SaveRequest const& r = {}, bool okToOverwrite = false)
{
    ui.saveFile(slot, path, r.measurement, r.tsv, r.tsvOfdr, r.tsvSpectral, r.tsvEvents, false, 0.0, 0.0,
                okToOverwrite);
}

// Folders are listed along with files and the result is sorted by name, so comparing it with a
// complete list also catches an extra file or folder left by a save.
QStringList filesIn(QString const& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The busy gate and error signals of a recorder, as "ready=0", "error=98".
QStringList gateAndErrors(SignalRecorder const& recorder)
{
    // Keeps the order in which the two kinds of signal came and drops the others, so a test can
    // check that the gate opened again before the error was reported. Of an error just the code is
    // kept; its text is compared separately where it matters.
    QStringList out;
    for (RecordedSignal const& r : recorder.all()) {
        if (r.name == "sig_systemReadyChanged")
            out << QStringLiteral("ready=%1").arg(int(r.arguments[0].toBool()));
        else if (r.name == "sig_error")
            out << QStringLiteral("error=%1").arg(r.arguments[0].toInt());
    }
    return out;
}

// Fields of two option records that differ.
QStringList optionDifferences(TraceOptions const& a, TraceOptions const& b)
{
    // Walks the properties that TraceOptions itself declares through its meta-object, so a
    // property added later is compared without a change here. A member that is not declared as a
    // property is not seen.
    QStringList d;
    const QMetaObject& mo = TraceOptions::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        if (p.readOnGadget(&a) != p.readOnGadget(&b))
            d << p.name();
    }
    return d;
}

// The read-out vectors of one trace, kept together so that two slots can be compared after the
// model has gone on working.
struct Snapshot {
    QVector<float> amplitude, rl, il, locations;
    QVector<int> types;
};

// Bit for bit: the read-out holds NaN beyond what was processed.
QByteArray bytes(QVector<float> const& v)
{
    // NaN compares unequal to itself, so comparing the vectors with == would call two identical
    // read-outs different. Comparing the raw bytes avoids that, at the price of telling 0.0 from
    // -0.0.
    return QByteArray(reinterpret_cast<char const*>(v.constData()), int(v.size() * sizeof(float)));
}

// The axis start, the increment and the settings are needed to call getData but are not part of
// the comparison, so they are dropped here.
Snapshot snapshot(ZEFUI& ui, int slot)
{
    Snapshot s;
    float xStart = 0, xInc = 0;
    ITYPE_MeasurementSettings ms;
    ui.trace(slot)->getData(s.amplitude, s.rl, s.il, s.locations, s.types, xStart, xInc, ms);
    return s;
}

// Holds the global pool's only thread until released, so that a save job
// queued behind it waits while the test acts inside the save's event loop.
// Work that waits for its own pool task meanwhile runs that task itself.
class PoolHold {
public:
    // The limit of one thread is set before the blocking task is queued, and the constructor
    // returns once that task is running. A job queued afterwards therefore finds the single thread
    // taken. Without the wait for m_started the test could go on before the thread is really held.
    PoolHold() : m_oldMax(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            m_started.release();
            m_gate.acquire();
        });
        m_started.acquire();
    }
    // The order matters: without the release, waitForDone would wait forever for the blocked task.
    // The wait in turn keeps the semaphores alive until the task has finished with them, and the
    // old thread limit comes back when the pool is idle.
    ~PoolHold()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_oldMax);
    }
    // May be called more than once: a test releases from its ticker and the destructor releases
    // again. The flag has no lock, so calls belong on the thread that owns the object, where the
    // ticker runs too.
    void release()
    {
        if (!m_released)
            m_gate.release();
        m_released = true;
    }

private:
    int m_oldMax;
    // Both semaphores start empty. m_started tells the constructor that the task has the thread,
    // and m_gate keeps the task there until release.
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

// Calls step(tick) every millisecond from the event loop, from tick 1 on,
// until step returns false.
class Ticker {
public:
    // The ticks need a running event loop. In these tests that is the loop inside save, so a step
    // runs in the middle of a save and on the test's own thread.
    explicit Ticker(std::function<bool(int)> step) : m_step(std::move(step))
    {
        m_timer.setInterval(1);
        // The lambda keeps a plain pointer to this object. That holds because the timer is a
        // member: when the ticker is destroyed, the timer and its connection go with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The count goes up before the call, so the first step sees 1. Once a step returns
            // false the timer stops and ticks() keeps the number of that last step.
            if (!m_step(++m_ticks))
                m_timer.stop();
        });
        m_timer.start();
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    std::function<bool(int)> m_step;
    int m_ticks = 0;
};

// The stand-in fixture: in the folder "x%FF" the file listed as
// "d%FF.ofdr" (its name's bytes "d\xff.ofdr") and a file of that literal
// name, and the same two in "x\xff", the folder "x%FF" would stand for.
// Each file's own system type gives it its own content and size.
struct FixtureFile {
    // The key names the file in the rows of standInRows_data and in the maps of standInRows.
    // Folder and name are raw bytes, since a QString could not carry the byte 0xff of these names
    // unchanged.
    char const* key;
    QByteArray folder;
    QByteArray name;
    char const* systemType;
};

// A \x escape takes in as many hex digits as follow it, so the character after \xff in these
// literals must not be one; here it is a dot or the end of the string. A name such as "\xffa"
// would have to be split into two literals.
const FixtureFile C_FixtureFiles[] = {
    {"listed", "x%FF", "d\xff.ofdr", "LISTED"},
    {"twin", "x%FF", "d%FF.ofdr", "LITERAL TWIN"},
    {"sibling", "x\xff", "d\xff.ofdr", "SIBLING FOLDER"},
    {"sibling twin", "x\xff", "d%FF.ofdr", "SIBLING FOLDER'S TWIN"},
};

// The bytes of the file at a native path; empty when there is none.
QByteArray readNative(QByteArray const& path)
{
    // The file is opened by its bytes because QFile would have to encode a QString name, which
    // cannot stand for an invalid sequence. AutoCloseHandle hands the descriptor to the QFile,
    // which closes it on return.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a test with the slot
// of the same name ending in _data, which supplies its rows. init runs before every row, so no row
// sees files of another.
class tst_ZefuiFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { zeftest::registerSignalArgumentTypes(); }
    void init();
    void savePaths_data();
    void savePaths();
    void savedFilesAreTheSlotsTrace();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void yesWritesBoth();
    void neitherRequested();
    void failedWrite_data();
    void failedWrite();
    void saveOfNoTrace_data();
    void saveOfNoTrace();
    void saveOfNoSlot();
    void eventsFlowWhileSaving();
    void slotChangesWhileSaving_data();
    void slotChangesWhileSaving();
    void openIntoFirstFreeSlot();
    void saveNames_data();
    void saveNames();
    void openFailures_data();
    void openFailures();
    void undecodableNames_data();
    void undecodableNames();
    void standInRows_data();
    void standInRows();
    void filterInheritance_data();
    void filterInheritance();
    void systemTypeOnlyOnChange();
    void copy();
    void copyOfALoadedFile();
    void copyRefused();
    void clear();
    void systemInfo();

private:
    // Gives a path inside the current row's folder without creating anything. An empty name gives
    // the folder itself, which saveNames relies on.
    QString path(QString const& name) const { return m_dir->filePath(name); }
    // Owned by the fixture and replaced in init; the folder of the last row goes when the fixture
    // is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ZefuiFiles::init()
{
    // The new folder is made first; the assignment then destroys the previous QTemporaryDir, which
    // removes its folder and contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ZefuiFiles::savePaths_data()
{
    // The rows show the rule: one ending .ofdr or .tsv, in upper or lower case, is taken off, and
    // then the two lower-case suffixes are added to what is left. For "run.ofdr.tsv" that leaves
    // "run.ofdr", hence run.ofdr.ofdr and run.ofdr.tsv. Another suffix such as .txt counts as part
    // of the name.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("ofdr") << "run.ofdr" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("OFDR in capitals") << "run.OFDR" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("Tsv") << "run.Tsv" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("no suffix") << "run" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("other suffix kept") << "run.txt" << QStringList{"run.txt.ofdr", "run.txt.tsv"};
    QTest::newRow("only the last suffix") << "a.b.ofdr" << QStringList{"a.b.ofdr", "a.b.tsv"};
    QTest::newRow("ofdr before tsv") << "run.ofdr.tsv" << QStringList{"run.ofdr.ofdr", "run.ofdr.tsv"};
}

void tst_ZefuiFiles::savePaths()
{
    QFETCH(QString, given);
    QFETCH(QStringList, written);
    ZEFUI ui;
    process(ui, 0, frame());
    SignalRecorder recorder(&ui);
    save(ui, 0, path(given));
    // The whole folder is compared, so a file under the name as given, such as run.OFDR, or a
    // leftover temporary file would fail the row.
    QCOMPARE(filesIn(m_dir->path()), written);
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
    QCOMPARE(recorder.count("sig_isOkayToOverwrite"), 0);
}

void tst_ZefuiFiles::savedFilesAreTheSlotsTrace()
{
    // The job writes from a copy of the slot's trace: the same bytes as the
    // trace itself writes, spectral section included.
    ZEFUI ui;
    // The display unit, the second frame's type and group index, and the cursor are moved away
    // from their defaults, so a copy that lost one of them on the way to the job could show up as
    // a difference in the files.
    ui.setDisplayUnits(StringCodes::Unit_ft);
    process(ui, 0, frame(1));
    process(ui, 2, frame(2, 1, 1.47f));
    ui.slot_setSpectralCursorLocation(1.25);
    for (int slot : {0, 2}) {
        const QString name = QStringLiteral("slot%1").arg(slot);
        SaveRequest all;
        // The direct saveTsvFile call below passes true for delay plot, spectral section and
        // events. The request has to match it, and the spectral section is the one that is off by
        // default.
        all.tsvSpectral = true;
        save(ui, slot, path(name + ".ofdr"), all);
        QCOMPARE(ui.trace(slot)->writeToFile(path(name + "-direct.ofdr")), 0);
        QCOMPARE(ui.trace(slot)->saveTsvFile(path(name + "-direct.tsv"), true, true, true, false, 0, 0), 0);
        QCOMPARE(zeftest::withoutRecordClock(zeftest::readFile(path(name + ".ofdr"))),
                 zeftest::withoutRecordClock(zeftest::readFile(path(name + "-direct.ofdr"))));
        QCOMPARE(zeftest::readFile(path(name + ".tsv")), zeftest::readFile(path(name + "-direct.tsv")));
        // Two files that both lacked the spectral section would be equal as well; this makes sure
        // that the comparison covered it.
        QVERIFY(zeftest::readFile(path(name + ".tsv")).contains("Spectral Plot\nWavelength (nm)\t"));
    }
}

void tst_ZefuiFiles::overwriteQuestion_data()
{
    QTest::addColumn<bool>("measurement");
    QTest::addColumn<bool>("tsv");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("prompt"); // empty: no question, the files are written

    struct Request {
        char const* name;
        bool measurement;
        bool tsv;
    };
    // Three requests with four sets of existing files make twelve rows. Seven of them expect a
    // question: three when both files are requested and two for each single request.
    for (Request const r : {Request{"both", true, true}, Request{"measurement only", true, false},
                            Request{"TSV only", false, true}}) {
        for (QStringList const& existing :
             {QStringList{}, QStringList{"run 7.ofdr"}, QStringList{"run 7.tsv"},
              QStringList{"run 7.ofdr", "run 7.tsv"}}) {
            QString prompt;
            // A file that exists but was not requested does not count. With the measurement file
            // alone requested and only run 7.tsv there, both flags stay false and no question is
            // expected.
            const bool ofdr = existing.contains("run 7.ofdr") && r.measurement;
            const bool tsv = existing.contains("run 7.tsv") && r.tsv;
            // When both files are requested the question names the bare base, whichever of them
            // exists. A request for one file names that file with its suffix, in lower case
            // although the row gives "run 7.OFDR".
            if (r.measurement && r.tsv && (ofdr || tsv))
                prompt = C_Prompt.arg("run 7");
            else if (!r.tsv && ofdr)
                prompt = C_Prompt.arg("run 7.ofdr");
            else if (!r.measurement && tsv)
                prompt = C_Prompt.arg("run 7.tsv");
            QTest::addRow("%s, existing {%s}", r.name, qPrintable(existing.join(", ")))
                << r.measurement << r.tsv << "run 7.OFDR" << existing << prompt;
        }
    }
    // The name in the question is the base name with our suffix, even where
    // another suffix stays in the written name.
    QTest::newRow("kept suffix, measurement only")
        << true << false << "run.txt" << QStringList{"run.txt.ofdr"} << C_Prompt.arg("run.ofdr");
    QTest::newRow("kept suffix, both")
        << true << true << "run.txt" << QStringList{"run.txt.tsv"} << C_Prompt.arg("run");
    // The name contains placeholders of its own. Inserted by a single arg it stays as typed,
    // giving "Ok to overwrite file: %1 %2.tsv"; a second arg on the same text would replace parts
    // of the name.
    QTest::newRow("placeholder in the name")
        << false << true << "%1 %2.tsv" << QStringList{"%1 %2.tsv"} << C_Prompt.arg("%1 %2.tsv");
}

void tst_ZefuiFiles::overwriteQuestion()
{
    QFETCH(bool, measurement);
    QFETCH(bool, tsv);
    QFETCH(QString, given);
    QFETCH(QStringList, existing);
    QFETCH(QString, prompt);
    // The content "earlier" marks a file that was not written again; the checks below compare
    // against it.
    for (QString const& name : existing)
        QVERIFY(zeftest::writeFile(path(name), "earlier"));

    ZEFUI ui;
    process(ui, 1, frame());
    SignalRecorder recorder(&ui);
    SaveRequest r;
    r.measurement = measurement;
    r.tsv = tsv;
    save(ui, 1, path(given), r);

    // Without a question the save runs at once, and closing and opening the busy gate are the only
    // signals.
    if (prompt.isEmpty()) {
        QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_systemReadyChanged", "sig_systemReadyChanged"}));
        // In the rows without a question the existing files are ones that were not requested, so
        // this checks that a save of one file leaves its neighbour of the same base name alone.
        for (QString const& name : existing) {
            const bool requested = name.endsWith(".ofdr") ? measurement : tsv;
            QCOMPARE(zeftest::readFile(path(name)) == "earlier", !requested);
        }
    } else {
        // The question comes instead of the save: the gate is not touched and no file changes
        // until the caller asks again with the overwrite flag set.
        QCOMPARE(recorder.names(), QList<QByteArray>{"sig_isOkayToOverwrite"});
        QCOMPARE(recorder.all().first().arguments, QVariantList{prompt});
        QStringList sorted = existing;
        sorted.sort();
        QCOMPARE(filesIn(m_dir->path()), sorted);
        for (QString const& name : existing)
            QCOMPARE(zeftest::readFile(path(name)), QByteArray("earlier"));
    }
}

void tst_ZefuiFiles::yesWritesBoth()
{
    // Only the TSV file exists: the question names the base alone, and the
    // Yes answer writes both.
    QVERIFY(zeftest::writeFile(path("run.tsv"), "earlier"));
    ZEFUI ui;
    process(ui, 0, frame());
    SignalRecorder recorder(&ui);
    save(ui, 0, path("run.ofdr"));
    QCOMPARE(recorder.named("sig_isOkayToOverwrite").value(0).arguments, QVariantList{C_Prompt.arg("run")});
    QCOMPARE(filesIn(m_dir->path()), QStringList{"run.tsv"});

    recorder.clear();
    // The model is asked again with the same path and the flag set; this second call carries the
    // whole request, just as the first did.
    save(ui, 0, path("run.ofdr"), {}, true);
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
    QCOMPARE(recorder.count("sig_isOkayToOverwrite"), 0);
    QCOMPARE(filesIn(m_dir->path()), (QStringList{"run.ofdr", "run.tsv"}));
    // The heading shows that the old content was replaced, and reading the measurement file back
    // shows that it is complete, not merely present.
    QVERIFY(zeftest::readFile(path("run.tsv")).startsWith("Tarn Photonic Analyzer Measurement\n"));
    UiOfdrMeasurement back;
    QCOMPARE(back.readFromFile(path("run.ofdr"), false), 0);
}

void tst_ZefuiFiles::neitherRequested()
{
    // The file is there to show that an existing name alone raises no question when neither file
    // is requested.
    QVERIFY(zeftest::writeFile(path("run.ofdr"), "earlier"));
    ZEFUI ui;
    process(ui, 0, frame());
    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    SaveRequest none;
    none.measurement = false;
    none.tsv = false;
    save(ui, 0, path("run.ofdr"), none);
    save(ui, 3, path("run.ofdr"), none); // a free slot asks nothing either
    // Two saves, each closing and opening the gate once. The free slot 3 gives no error here,
    // unlike in saveOfNoTrace, where files are requested from a slot without a trace.
    QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_systemReadyChanged", "sig_systemReadyChanged",
                                                  "sig_systemReadyChanged", "sig_systemReadyChanged"}));
    QCOMPARE(filesIn(m_dir->path()), QStringList{"run.ofdr"});
    QCOMPARE(zeftest::readFile(path("run.ofdr")), QByteArray("earlier"));
    ZEF_EXPECT_NO_LOG(log);
}

void tst_ZefuiFiles::failedWrite_data()
{
    // The two blockers fail at different points: a folder under the target name stops the file
    // from being put there, while the size limit lets writing begin and stops it part way.
    QTest::addColumn<QString>("blocker"); // "dir": a folder stands there; "size": the file is cut short
    QTest::addColumn<bool>("measurementFails");
    QTest::addColumn<bool>("tsvFails");
    QTest::newRow("folder as measurement file") << "dir" << true << false;
    QTest::newRow("folder as TSV file") << "dir" << false << true;
    QTest::newRow("folders as both") << "dir" << true << true;
    QTest::newRow("measurement file cut short") << "size" << true << false;
    QTest::newRow("TSV file cut short") << "size" << false << true;
    QTest::newRow("both cut short") << "size" << true << true;
}

void tst_ZefuiFiles::failedWrite()
{
    QFETCH(QString, blocker);
    QFETCH(bool, measurementFails);
    QFETCH(bool, tsvFails);

    ZEFUI ui;
    process(ui, 0, frame());
    // The TSV file is larger than the measurement file with its delay plot,
    // smaller without it: the size limit lies between the two.
    SaveRequest r;
    // The delay plot is switched on exactly when the TSV file is meant to fail, so that the file
    // meant to fail alone is the larger of the two.
    r.tsvOfdr = tsvFails;
    // This save without obstacles serves twice: its sizes set the limit below, and its content is
    // what the file that does not fail is compared with.
    save(ui, 0, path("reference.ofdr"), r);
    const qint64 measurementSize = QFileInfo(path("reference.ofdr")).size();
    const qint64 tsvSize = QFileInfo(path("reference.tsv")).size();
    // A factor of two leaves room on both sides of the midpoint used as the limit. With sizes 100
    // and 300 the limit is 200: the larger file is cut and the smaller fits with half its limit to
    // spare.
    QVERIFY2(tsvFails ? tsvSize > 2 * measurementSize : measurementSize > 2 * tsvSize,
             qPrintable(QStringLiteral("%1 %2").arg(measurementSize).arg(tsvSize)));

    if (blocker == "dir") {
        if (measurementFails)
            QVERIFY(QDir(m_dir->path()).mkdir("run.ofdr"));
        if (tsvFails)
            QVERIFY(QDir(m_dir->path()).mkdir("run.tsv"));
    } else {
        // Earlier files of that name are kept whole.
        QVERIFY(zeftest::writeFile(path("run.ofdr"), "earlier"));
        QVERIFY(zeftest::writeFile(path("run.tsv"), "earlier"));
    }

    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    {
        // The limit lives in this inner block so that it is gone before the checks below run; it
        // covers just the save.
        std::unique_ptr<zeftest::FileSizeLimit> limit;
        if (blocker == "size") {
            // One failing file needs a limit between the two sizes, and two failing files need one
            // below both. With sizes 100 and 300 that is 200 for one and 50 for both.
            const qint64 bytes = measurementFails && tsvFails ? std::min(measurementSize, tsvSize) / 2
                                                              : (measurementSize + tsvSize) / 2;
            limit = std::make_unique<zeftest::FileSizeLimit>(bytes);
            QVERIFY(limit->ok());
        }
        // The overwrite answer is given in advance, since files or folders of these names exist
        // and the save would otherwise stop at the question.
        save(ui, 0, path("run.ofdr"), r, true);
    }
    // Each file not written is named with the system's reason, one a line;
    // the other needs no word.
    QString reason = qt_error_string(EFBIG);
    // Opening a QSaveFile on the blocked path yields the system's own text for a folder in the
    // way, so the expected message does not depend on wording written here. One probe serves both
    // files, because the cause is the same.
    if (blocker == "dir") {
        QSaveFile probe(path(measurementFails ? "run.ofdr" : "run.tsv"));
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        reason = probe.errorString();
    }
    QStringList failed;
    if (measurementFails)
        failed << path("run.ofdr") + ": " + reason;
    if (tsvFails)
        failed << path("run.tsv") + ": " + reason;
    // Two failed files still give a single error signal, with one line of text for each file. It
    // comes after the gate has opened again.
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1", "error=99"}));
    QCOMPARE(recorder.named("sig_error").first().arguments.value(1).toString(), failed.join('\n'));
    QVERIFY(ui.systemReady());

    // The writers name the failed file in their own critical line.
    QStringList critical;
    // The capture also holds lines of other severities, so it is narrowed to critical ones first.
    // Each failed file must then be named in exactly one of them, and a file that was written in
    // none.
    for (zeftest::LogLine const& l : log.take()) {
        if (l.type == QtCriticalMsg)
            critical << l.text;
    }
    QCOMPARE(critical.filter("run.ofdr").size(), int(measurementFails));
    QCOMPARE(critical.filter("run.tsv").size(), int(tsvFails));

    // A file that did not fail must equal its reference even though its neighbour failed, so one
    // failure must not stop the other write. A failed file leaves the earlier content or the
    // folder as it was.
    for (auto const& [name, fails] :
         {std::pair<QString, bool>{"ofdr", measurementFails}, {"tsv", tsvFails}}) {
        const QString written = path("run." + name);
        const QString reference = path("reference." + name);
        if (!fails)
            QCOMPARE(zeftest::withoutRecordClock(zeftest::readFile(written)),
                     zeftest::withoutRecordClock(zeftest::readFile(reference)));
        else if (blocker == "dir")
            QVERIFY(QFileInfo(written).isDir());
        else
            QCOMPARE(zeftest::readFile(written), QByteArray("earlier"));
    }
    // Nothing half-written is left beside them.
    QCOMPARE(filesIn(m_dir->path()), (QStringList{"reference.ofdr", "reference.tsv", "run.ofdr", "run.tsv"}));
}

void tst_ZefuiFiles::saveOfNoTrace_data()
{
    QTest::addColumn<bool>("cleared");     // the slot held a trace that was cleared, else never one
    QTest::addColumn<bool>("fileThere");   // a file of the name exists already
    QTest::addColumn<bool>("overwriteOk"); // the overwrite question answered
    QTest::newRow("never used") << false << false << false;
    QTest::newRow("cleared") << true << false << false;
    QTest::newRow("cleared, file there") << true << true << false;
    QTest::newRow("cleared, overwrite answered") << true << true << true;
}

void tst_ZefuiFiles::saveOfNoTrace()
{
    // A slot without a trace writes nothing, asks nothing and says why, also
    // when a cleared trace's samples are still there.
    QFETCH(bool, cleared);
    QFETCH(bool, fileThere);
    QFETCH(bool, overwriteOk);
    ZEFUI ui;
    // Slot 0 holds a trace in each row, so a save that fell back on another slot's data would
    // write files and fail the checks.
    process(ui, 0, frame());
    if (cleared) {
        process(ui, 2, frame(2));
        ui.clearOfdrData(2);
    }
    if (fileThere)
        QVERIFY(zeftest::writeFile(path("run.ofdr"), "earlier"));
    const QStringList before = filesIn(m_dir->path());
    SignalRecorder recorder(&ui);
    save(ui, 2, path("run.ofdr"), {}, overwriteOk);
    // The refusal comes before the busy gate, which is why no ready signal appears, and before the
    // overwrite question, whatever the answer handed in.
    QCOMPARE(gateAndErrors(recorder), QStringList{"error=99"});
    // The text names both files that were requested, one a line and without a reason, since
    // nothing was tried on the disk.
    QCOMPARE(recorder.named("sig_error").first().arguments.value(1).toString(),
             path("run.ofdr") + "\n" + path("run.tsv"));
    QCOMPARE(recorder.count("sig_isOkayToOverwrite"), 0);
    QCOMPARE(filesIn(m_dir->path()), before);
    if (fileThere)
        QCOMPARE(zeftest::readFile(path("run.ofdr")), QByteArray("earlier"));
    QVERIFY(ui.systemReady());
}

void tst_ZefuiFiles::saveOfNoSlot()
{
    // A slot that does not exist has nothing at all: a failed save.
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    save(ui, 4, path("none.ofdr"));
    // Slot 4 is the first number past the four slots. Unlike a save from an empty slot, this one
    // passes through the busy gate before it reports the same code.
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1", "error=99"}));
    QCOMPARE(recorder.named("sig_error").first().arguments.value(1).toString(),
             path("none.ofdr") + "\n" + path("none.tsv"));
    QCOMPARE(filesIn(m_dir->path()), QStringList());
    // The expected line starts with the full signature of saveFile, so a changed parameter list
    // there has to be carried over into this text.
    ZEF_EXPECT_LOG(log,
                   {{QtWarningMsg, "void ZEFUI::saveFile(int, QString, bool, bool, bool, bool, bool, bool, "
                                   "double, double, bool) : ERROR no such trace slot: traceIndex= 4"}});
}

void tst_ZefuiFiles::eventsFlowWhileSaving()
{
    // The hold keeps the save job queued while save waits in its event loop. Ticks can then
    // arrive, and their number does not depend on how fast the disk is.
    ZEFUI ui;
    process(ui, 0, frame());
    QVector<bool> readyAtTick;
    bool saveEnded = false;
    {
        PoolHold hold;
        // The job waits behind the hold: five ticks of a timer arrive while
        // it has not run, then the hold lets it go.
        Ticker ticker([&](int tick) {
            // The gate must be closed at each tick, which shows that the interface sees the save
            // as running while it still handles events.
            readyAtTick << ui.systemReady();
            if (tick == 5)
                hold.release();
            return tick < 5;
        });
        save(ui, 0, path("run.ofdr"));
        saveEnded = true;
        // Exactly five: the fifth step let the job go and returned false, which stopped the timer.
        // Fewer would mean that save returned without waiting for its job.
        QCOMPARE(ticker.ticks(), 5);
    }
    QVERIFY(saveEnded);
    QCOMPARE(readyAtTick, QVector<bool>(5, false));
    QVERIFY(ui.systemReady());
    QCOMPARE(filesIn(m_dir->path()), (QStringList{"run.ofdr", "run.tsv"}));
}

void tst_ZefuiFiles::slotChangesWhileSaving_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("frames") << "frames";
    QTest::newRow("clear") << "clear";
    QTest::newRow("clear, then a file read into the slot") << "clear and read";
    QTest::newRow("copy of the slot") << "copy";
}

void tst_ZefuiFiles::slotChangesWhileSaving()
{
    // What reaches the slot while it is written leaves the files as a save
    // of the state before would have written them.
    QFETCH(QString, change);
    ZEFUI ui;
    // The spectral plot is on and the request below includes the spectral section, so that data
    // has to survive the changes as well.
    ui.setDisplaySpectralPlot(true);
    // Slot 0 is filled so that slot 1, once cleared, is the first free one: the file read during
    // the save then lands in the very slot being written. In the copy row the first free slot is
    // 2.
    process(ui, 0, frame(5));
    process(ui, 1, frame(1));
    SaveRequest all;
    all.tsvSpectral = true;
    // The reference is saved before anything changes. The second save must give the same files,
    // although slot 1 has changed by the time its job can run.
    save(ui, 1, path("before.ofdr"), all);
    writeMeasurementFile(path("other.ofdr"), "OFDR-X", 9);
    // Two frames follow one another, the second of type 1. The check at the end looks for that
    // type, so it also shows that the last frame won.
    const zeftest::SyntheticFrame later[2] = {frame(2), frame(3, 1)};

    // Counts the changes made from within the event loop. At zero the test would have compared two
    // ordinary saves and proved nothing.
    int changes = 0;
    {
        PoolHold hold;
        Ticker ticker([&](int tick) {
            // The change is made at tick 1 and the job is let go at tick 2, so the job cannot have
            // read anything before the change was complete.
            if (tick == 1 && change == "frames") {
                for (zeftest::SyntheticFrame const& f : later) {
                    process(ui, 1, f);
                    ++changes;
                }
            } else if (tick == 1 && change.startsWith("clear")) {
                ui.clearOfdrData(1);
                ++changes;
                if (change == "clear and read") {
                    // This read runs inside the save, while the pool's single thread is held. It
                    // can finish because work that waits for its own pool task runs that task
                    // itself.
                    ui.readOFDRFile(path("other.ofdr"), false);
                    ++changes;
                }
            } else if (tick == 1 && change == "copy") {
                ui.copyOFDR(1);
                ++changes;
            }
            if (tick == 2)
                hold.release();
            return tick < 2;
        });
        save(ui, 1, path("during.ofdr"), all);
    }
    QVERIFY(changes > 0);
    QCOMPARE(zeftest::withoutRecordClock(zeftest::readFile(path("during.ofdr"))),
             zeftest::withoutRecordClock(zeftest::readFile(path("before.ofdr"))));
    QCOMPARE(zeftest::readFile(path("during.tsv")), zeftest::readFile(path("before.tsv")));

    // The changes themselves took effect.
    if (change == "frames")
        QCOMPARE(ui.traceOptions()[1].acquisitionType, 1);
    else if (change == "clear")
        QVERIFY(!ui.traceHasData()[1]);
    else if (change == "clear and read")
        QCOMPARE(ui.trace(1)->getFileName(), path("other.ofdr"));
    else
        QCOMPARE(bytes(snapshot(ui, 2).amplitude), bytes(snapshot(ui, 1).amplitude));
}

void tst_ZefuiFiles::openIntoFirstFreeSlot()
{
    // The file differs from the frame in slot 0 in type, group index and system type, so values
    // taken from the wrong slot would be noticed. The two dots in its name serve the check of the
    // trace name.
    writeMeasurementFile(path("span.v1.ofdr"), "OFDR-T", 4, 1, 1.47f);
    ZEFUI ui;
    ui.setDisplayUnits(StringCodes::Unit_ft);
    process(ui, 0, frame());
    // Set in feet, before the file is there. The read has to hand this cursor on to the new trace,
    // converted with the converter of that trace.
    ui.slot_setSpectralCursorLocation(1.5);
    SignalRecorder recorder(&ui);
    ui.readOFDRFile(path("span.v1.ofdr"), true);

    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, true, false, false}));
    // The name is the file name up to its first dot.
    QCOMPARE(ui.traceNameList().value(1), QStringLiteral("span"));
    QCOMPARE(ui.trace(1)->getFileName(), path("span.v1.ofdr"));
    QCOMPARE(ui.traceOptions()[1].isFromInstrument, false);
    QCOMPARE(ui.traceOptions()[1].acquisitionType, 1);
    QCOMPARE(ui.systemType(), QStringLiteral("OFDR-T"));

    // The slot's converter follows the file: a transmission trace of its
    // own group index; the cursor reaches the trace in internal ns.
    UnitConversion* c = ui.unitConverter(1);
    QCOMPARE(c->traceIsReflection(), false);
    // The index was stored as a float, and widening 1.47f gives a double slightly different from
    // 1.47, so the expected value takes the same route.
    QCOMPARE(c->traceGroupIndex(), double(1.47f));
    // f is the number of feet in one nanosecond for this trace, so dividing the displayed 1.5 by
    // it gives the stored position.
    const double f = c->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_ft);
    QCOMPARE(ui.trace(1)->getSpectralCursorLocation(), 1.5 / f);

    const QList<QByteArray> names = recorder.names();
    // The gate closes before anything else is announced. The cursor comes last and in display
    // units, 1.5 rather than the nanoseconds kept in the trace.
    QCOMPARE(names.first(), QByteArray("sig_systemReadyChanged"));
    QCOMPARE(recorder.all().first().arguments, QVariantList{false});
    QCOMPARE(names.last(), QByteArray("sig_setNewSpectralCursorLocation"));
    QCOMPARE(recorder.all().last().arguments, QVariantList{1.5});
    QCOMPARE(recorder.count("sig_newTimeDomainPlotData"), 1);
    QCOMPARE(recorder.named("sig_systemTypeChanged").value(0).arguments, QVariantList{"OFDR-T"});
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
    QVERIFY(ui.systemReady());
}

void tst_ZefuiFiles::saveNames_data()
{
    // As the browser joins its folder and the typed text; in the root folder
    // the join doubles the separator.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("written"); // empty: refused, nothing written anywhere
    QTest::newRow("plain") << "run"
                           << "/" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("blank inside") << "a run"
                                  << "/" << QStringList{"a run.ofdr", "a run.tsv"};
    // The same name with one or two separators before it must give the same files, as a doubled
    // separator is no part of the name.
    QTest::newRow("doubled separator") << "run"
                                       << "//" << QStringList{"run.ofdr", "run.tsv"};
    QTest::newRow("empty") << ""
                           << "/" << QStringList();
    QTest::newRow("blanks only") << "  "
                                 << "/" << QStringList();
    QTest::newRow("itself") << "."
                            << "/" << QStringList();
    QTest::newRow("parent") << ".."
                            << "/" << QStringList();
    QTest::newRow("parent, doubled separator") << ".."
                                               << "//" << QStringList();
    // Once the suffix is taken off, as in savePaths, nothing is left of this name.
    QTest::newRow("hidden") << ".ofdr"
                            << "/" << QStringList();
    // This name would put files beside the folder shown, and "x/y" would need a folder that does
    // not exist. Both contain a separator, which a plain file name must not.
    QTest::newRow("beside the folder") << "../escape"
                                       << "/" << QStringList();
    QTest::newRow("into a new folder") << "x/y"
                                       << "/" << QStringList();
    QTest::newRow("newline") << "a\nb"
                             << "/" << QStringList();
}

// A refused name is named with the path handed over and why.
void tst_ZefuiFiles::saveNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, separator);
    QFETCH(QStringList, written);
    // The target lies one level inside the row's folder, so that a name leading out of it would
    // leave its files where the second listing can see them.
    const QString folder = path("shown");
    QVERIFY(QDir().mkpath(folder));
    // Taken before the save and compared afterwards; it holds just the folder "shown", and must
    // still do so even after an accepted save.
    const QStringList outside = filesIn(path(""));
    ZEFUI ui;
    process(ui, 1, frame());
    SignalRecorder recorder(&ui);
    const QString handed = folder + separator + typed;
    save(ui, 1, handed);
    QCOMPARE(filesIn(folder), written);
    QCOMPARE(filesIn(path("")), outside);
    if (written.isEmpty()) {
        // A bad name is refused before the gate closes, so the error is the only signal. Its text
        // repeats the path as handed over, before suffixes are changed.
        QCOMPARE(recorder.names(), QList<QByteArray>{"sig_error"});
        QCOMPARE(recorder.all().first().arguments,
                 (QVariantList{StringCodes::FailedWriteFile, handed + ": not a valid file name"}));
    } else {
        QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
    }
}

void tst_ZefuiFiles::openFailures_data()
{
    QTest::addColumn<QString>("file");     // written as named, or "" for none; cut, count, block: a good
                                           // file cut by its last byte, with one record's count off, with
                                           // a byte of its last compressed block changed; zero: a link
                                           // to /dev/zero; fifo; sparse: a file beyond the largest
                                           // measurement file, holding nothing
    QTest::addColumn<QByteArray>("bytes"); // content of the file
    // The number of filled slots also decides where a read would land. With four there is no free
    // slot, so even a good file is refused, with code 75 instead of 81.
    QTest::addColumn<int>("filled");       // slots holding data before
    QTest::addColumn<int>("code");
    QTest::newRow("fifth file") << "good" << QByteArray() << 4 << 75;
    QTest::newRow("no such file") << "" << QByteArray() << 1 << 81;
    QTest::newRow("not JSON") << "bad" << QByteArray("\x01\x02 not a measurement") << 1 << 81;
    QTest::newRow("other file type") << "bad"
                                     << QByteArray("{\"file type\": \"Tarn photonic analyzer file\", "
                                                   "\"SP size\": 4}")
                                     << 1 << 81;
    QTest::newRow("cut by its last byte") << "cut" << QByteArray() << 1 << 81;
    QTest::newRow("record count off") << "count" << QByteArray() << 1 << 81;
    QTest::newRow("compressed block broken") << "block" << QByteArray() << 2 << 81;
    QTest::newRow("link to /dev/zero") << "zero" << QByteArray() << 1 << 81;
    QTest::newRow("FIFO") << "fifo" << QByteArray() << 0 << 81;
    QTest::newRow("sparse file beyond the bound") << "sparse" << QByteArray() << 1 << 81;
}

void tst_ZefuiFiles::openFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(int, filled);
    QFETCH(int, code);
    const QString name = path("trace.ofdr");
    if (file == "good")
        writeMeasurementFile(name, "OFDR-Z");
    else if (file == "bad")
        QVERIFY(zeftest::writeFile(name, bytes));
    // These kinds start from a complete file, so the damage made below is the single thing wrong
    // with it.
    if (file == "cut" || file == "count" || file == "block") {
        writeMeasurementFile(name, "OFDR-Z");
        bytes = zeftest::readFile(name);
        const int count = bytes.indexOf("\"count\": 2048");
        // The text found must lie before the first zero byte, that is in the readable head of the
        // file and not in the data behind it. Without a zero byte indexOf gives -1 and the check
        // fails.
        QVERIFY(count > 0 && count < bytes.indexOf('\0'));
        // In the count row the digits start 9 characters into the found text, so offset 12 is the
        // last one and 2048 becomes 2047. In the block row an XOR with a value other than zero is
        // sure to change the byte, 200 bytes before the end.
        if (file == "cut")
            bytes.chop(1);
        else if (file == "count")
            bytes[count + 12] = '7';
        else
            bytes[bytes.size() - 200] = char(bytes[bytes.size() - 200] ^ 0x5a);
        QVERIFY(zeftest::writeFile(name, bytes));
    }
    // Reading this target would not come to an end, as the device supplies zeros without limit.
    if (file == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // so here, so a reader that opened it plainly would hang the test.
    if (file == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    // Resizing sets the length to one byte more than the largest allowed without writing that much
    // data. The file is therefore quick to make, and it tests the bound from just above.
    if (file == "sparse") {
        QFile sparse(name);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(UiOfdrMeasurement::C_MaxFileBytes + 1));
    }

    ZEFUI ui;
    for (int slot = 0; slot < filled; ++slot)
        process(ui, slot, frame(slot + 1));
    // State taken before the read. A refused file must leave the flags, names and options of the
    // slots as they are here.
    const QVector<bool> hasData = ui.traceHasData();
    const QStringList names = ui.traceNameList();
    const QVector<TraceOptions> options = ui.traceOptions();
    SignalRecorder recorder(&ui);
    zeftest::LogCapture log;
    const zeftest::PeakResident peak;
    QElapsedTimer clock;
    clock.start();
    ui.readOFDRFile(name, false);

    // Refused before reading: at once and without taking memory.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The memory check is made where the measurement of the peak is available and left out
    // elsewhere. The bound 64 << 20 is 67,108,864.
    if (peak.ok())
        QVERIFY2(peak.growth() < 64 << 20, qPrintable(QString::number(peak.growth())));
    // The complete list of signals: no plot, name or option change is announced for a file that
    // was refused. The error follows after the gate has opened.
    QCOMPARE(recorder.names(),
             (QList<QByteArray>{"sig_systemReadyChanged", "sig_systemReadyChanged", "sig_error"}));
    QCOMPARE(gateAndErrors(recorder),
             (QStringList{"ready=0", "ready=1", QStringLiteral("error=%1").arg(code)}));
    // A file that cannot be read is named; the file itself stays as it was.
    QCOMPARE(recorder.named("sig_error").first().arguments.value(1).toString(),
             code == 81 ? name : QString());
    // Limited to the kinds made from plain bytes held in the test. Reading back the device or the
    // FIFO might not end.
    if (file == "bad" || file == "cut" || file == "count" || file == "block")
        QCOMPARE(zeftest::readFile(name), bytes);
    QVERIFY(ui.systemReady());
    QCOMPARE(ui.traceHasData(), hasData);
    QCOMPARE(ui.traceNameList(), names);
    QCOMPARE(ui.systemType(), QString());
    // Even the free slots are compared, since a failed read might have begun to fill the first of
    // them.
    for (int slot = 0; slot < ZEFUI::C_MaxTraces; ++slot) {
        QCOMPARE(optionDifferences(ui.traceOptions()[slot], options[slot]), QStringList());
        QCOMPARE(ui.trace(slot)->hasData(), slot < filled);
    }
}

void tst_ZefuiFiles::undecodableNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // In a name that is not valid UTF-8, a byte that cannot be decoded is shown as a percent sign
    // and its two hex digits: 0xff becomes %FF and 0xfe becomes %FE.
    QTest::newRow("invalid bytes") << QByteArray("bad\xff\xfename.ofdr")
                                   << QStringLiteral("bad%FF%FEname.ofdr");
    QTest::newRow("percent beside an invalid byte")
        << QByteArray("50%\xff.ofdr") << QStringLiteral("50%25%FF.ofdr");
    // The bytes c3 a9 form one whole character and stay. The second c3 is followed by a dot
    // instead of a continuation byte, so it alone turns into %C3.
    QTest::newRow("cut sequence after a whole one")
        << QByteArray("caf\xc3\xa9\xc3.ofdr") << QString::fromUtf8("caf\xc3\xa9%C3.ofdr");
    QTest::newRow("valid name with percent") << QByteArray("50%FF.ofdr") << QStringLiteral("50%FF.ofdr");
}

// A name that is not valid UTF-8 is listed under a stand-in that opens and
// deletes the file; a valid name is listed as it is.
void tst_ZefuiFiles::undecodableNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const QString home = path("home");
    QVERIFY(QDir().mkpath(home));
    writeMeasurementFile(path("m.ofdr"));
    // The native path is put together as bytes, because the name may not survive a trip through
    // QString. The file is written under an ordinary name first and then renamed within the same
    // temporary folder.
    const QByteArray native = QFile::encodeName(home) + '/' + name;
    QCOMPARE(::rename(QFile::encodeName(path("m.ofdr")).constData(), native.constData()), 0);

    // The folders of the environment are pointed into the row's own folder and the volume list is
    // empty, so that listing and deleting stay within the test's files.
    FileManager::Environment env = FileManager::Environment::fromSystem();
    env.homePath = home;
    env.mediaPath = path("media");
    env.downloadsPath = path("downloads");
    env.custPath = path("cust");
    env.mountedVolumeRoots = [] { return QStringList(); };
    FileManager fm(env);
    fm.setFileNameFilter(QStringLiteral("*.ofdr"));
    const FileDataModel* model = fm.getFileDataModel();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0), FileDataModel::FileNameRole).toString(), shown);
    QCOMPARE(model->data(model->index(0), FileDataModel::PathRole).toString(), home);
    // The path as the browser would hand it on: the folder and the name shown, not the native
    // bytes.
    const QString listed = home + QLatin1Char('/') + shown;

    ZEFUI ui;
    SignalRecorder recorder(&ui);
    ui.readOFDRFile(listed, true);
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, false, false, false}));

    fm.deleteFilesAndDirectories({listed});
    QCOMPARE(::access(native.constData(), F_OK), -1);
    QCOMPARE(fm.getFileDataModel()->rowCount(), 0);
}

void tst_ZefuiFiles::standInRows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("before"); // the fixture's files at the listing
    QTest::addColumn<QStringList>("after");  // made once the row is listed
    QTest::addColumn<bool>("refused");
    struct Case {
        char const* name;
        QStringList before;
        QStringList after;
        bool refused;
    };
    // The four cases separate two questions. The sibling folder must not confuse the lookup,
    // because x%FF exists literally and is the folder meant. A literal twin in the same folder
    // makes the name ambiguous, whether it was there at the listing or came later.
    const Case cases[] = {
        {"%XX folder", {"listed"}, {}, false},
        {"%XX folder beside its bytes' folder", {"listed", "sibling", "sibling twin"}, {}, false},
        {"literal twin made after the listing", {"listed"}, {"twin"}, true},
        {"literal twin before the listing", {"listed", "twin"}, {}, true},
    };
    // Four cases with four actions make sixteen rows, eight of them refused.
    for (Case const& c : cases) {
        for (char const* action : {"open", "delete", "copy to the drive", "selection"})
            QTest::addRow("%s, %s", c.name, action) << action << c.before << c.after << c.refused;
    }
}

// A row standing for a name that is not valid UTF-8 is acted on only as
// the file it listed: where the stand-in's bytes and its literal text both
// name a file, the action is refused, the row named, and nothing touched.
void tst_ZefuiFiles::standInRows()
{
    QFETCH(QString, action);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, refused);
    const QString drive = path("media/usb");
    // The percent sign in this folder's name is meant literally. Its counterpart with the raw byte
    // 0xff is made with mkdir below, as QDir cannot be given such a name.
    QVERIFY(QDir().mkpath(path("home/x%FF")));
    QVERIFY(QDir().mkpath(drive));
    const QByteArray home = QFile::encodeName(path("home"));
    QCOMPARE(::mkdir((home + "/x\xff").constData(), 0700), 0);
    // Maps each key of the fixture to its native path, also for files that a row does not make;
    // readNative gives empty bytes for those.
    QMap<QString, QByteArray> natives;
    for (FixtureFile const& f : C_FixtureFiles)
        natives[f.key] = home + '/' + f.folder + '/' + f.name;
    // Qt's removal of the test's folder cannot reach these names.
    const auto removeNative = qScopeGuard([&natives, home] {
        // The files go first, since rmdir removes an empty folder only. Calling unlink for a file
        // that was not made does no harm. As a scope guard this also runs when a check ends the
        // test early.
        for (QByteArray const& native : natives)
            ::unlink(native.constData());
        ::rmdir((home + "/x\xff").constData());
    });
    // Makes the files named by the keys. Each is written under an ordinary name and then renamed
    // to its bytes. A failed check in here ends the lambda, not the test.
    const auto make = [&](QStringList const& keys) {
        for (FixtureFile const& f : C_FixtureFiles) {
            if (!keys.contains(f.key))
                continue;
            writeMeasurementFile(path("made.ofdr"), f.systemType);
            QCOMPARE(::rename(QFile::encodeName(path("made.ofdr")).constData(), natives[f.key].constData()),
                     0);
        }
    };
    make(before);

    FileManager::Environment env = FileManager::Environment::fromSystem();
    // The home folder of the file manager is the folder with the literal percent name, so the
    // listing starts there and the sibling folder is not listed.
    env.homePath = path("home/x%FF");
    env.mediaPath = path("media");
    env.downloadsPath = path("downloads");
    env.custPath = path("cust");
    env.mountedVolumeRoots = [drive] { return QStringList{drive}; };
    // The drive is an ordinary folder here, so the question whether it can be written to is
    // answered by the test.
    env.isWritableRoot = [](QString const&) { return true; };
    FileManager fm(env);
    fm.setFileNameFilter(QStringLiteral("*.ofdr"));
    const FileDataModel* model = fm.getFileDataModel();
    // One row in every case, also where the literal twin was there before the listing: both files
    // would be shown as d%FF.ofdr, and they share that row.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0), FileDataModel::FileNameRole).toString(),
             QStringLiteral("d%FF.ofdr"));
    const QString listed = path("home/x%FF/d%FF.ofdr");
    // Files of this list appear after the row was listed, so a refusal in those rows shows that
    // the twin is looked for when the action runs and not just at the listing.
    make(after);
    // The expected content of the four native paths, read after the last file was made. A path
    // without a file counts as empty, so a file appearing there would be noticed as well.
    QMap<QString, QByteArray> contents;
    for (auto it = natives.cbegin(); it != natives.cend(); ++it)
        contents[it.key()] = readNative(it.value());
    // A copy kept apart, because the delete action empties the entry in the map while later checks
    // still need the original bytes.
    const QByteArray listedBytes = contents["listed"];

    ZEFUI ui;
    SignalRecorder recorder(&ui);
    // Set up after the listing, so that it records errors of the action alone.
    QSignalSpy fmErrors(&fm, &FileManager::sig_errorOccurred);
    // The file manager names the row by its file name, whereas the error of ZEFUI in the open rows
    // carries the whole path.
    const QVariantList refusal{int(StringCodes::ErrorFileAlreadyExists), QStringLiteral("d%FF.ofdr")};
    if (action == "open" && refused) {
        zeftest::LogCapture log;
        ui.readOFDRFile(listed, true);
        QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1", "error=81"}));
        QCOMPARE(recorder.named("sig_error").first().arguments.value(1).toString(), listed);
        QCOMPARE(ui.traceHasData(), (QVector<bool>{false, false, false, false}));
        // The log lines begin with the signature of readFromFile, so a change of its parameters
        // has to be repeated here.
        const QString read = QStringLiteral("int UiOfdrMeasurement::readFromFile(const QString&, bool)");
        ZEF_EXPECT_LOG(log,
                       {{QtWarningMsg,
                         read + " : ERROR the name is a stand-in and a file's own name: \"" + listed + "\""},
                        {QtCriticalMsg, read + " - Unable to read file: " + listed}});
    } else if (action == "open") {
        ui.readOFDRFile(listed, true);
        QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
        // The system type tells which file was really opened: the sibling folder's file would give
        // SIBLING FOLDER.
        QCOMPARE(ui.systemType(), QStringLiteral("LISTED"));
    } else if (action == "delete") {
        fm.deleteFile(listed);
        // The deleted file is expected to read as empty in the final comparison, where the other
        // three entries still have to match.
        if (!refused)
            contents["listed"].clear();
    } else if (action == "copy to the drive") {
        QVERIFY(fm.writeToUSB(QVariantList{listed}));
        QCOMPARE(QFileInfo::exists(drive + "/d%FF.ofdr"), !refused);
        if (!refused)
            QCOMPARE(zeftest::readFile(drive + "/d%FF.ofdr"), listedBytes);
    } else {
        // The selection shows which file it means through its size: the fixture files hold system
        // types of different length, so their sizes differ.
        fm.updateSelectedFiles(QVariantList{listed});
        const QVector<S_FILE> selected = fm.getSelectedDataModel()->rows();
        QCOMPARE(selected.size(), refused ? 0 : 1);
        if (!refused)
            QCOMPARE(selected.first().fileSize, qint64(listedBytes.size()));
    }
    // Opening goes through ZEFUI and has its own error signal, checked above. For the others an
    // empty list means that no error came.
    if (action != "open")
        QCOMPARE(fmErrors.isEmpty() ? QVariantList() : fmErrors.first(), refused ? refusal : QVariantList());
    // Run after every action: nothing but the listed file in an allowed delete may have changed,
    // the twin and the sibling folder's files included.
    for (auto it = natives.cbegin(); it != natives.cend(); ++it)
        QCOMPARE(readNative(it.value()), contents[it.key()]);
}

void tst_ZefuiFiles::filterInheritance_data()
{
    QTest::addColumn<bool>("ownOn");
    QTest::addColumn<bool>("instrumentOn");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("width_ns");
    // Filter widths: the slot's own 0.00256 m (0.0256 ns), the instrument's
    // 0.00512 m.
    QTest::newRow("own on") << true << true << true << 0.0256;
    QTest::newRow("own on, instrument off") << true << false << true << 0.0256;
    QTest::newRow("own off, instrument on") << false << true << true << 0.0512;
    // A filter handed over switched off keeps the trace's earlier width.
    QTest::newRow("both off") << false << false << false << 0.1024;
}

void tst_ZefuiFiles::filterInheritance()
{
    QFETCH(bool, ownOn);
    QFETCH(bool, instrumentOn);
    QFETCH(bool, applied);
    QFETCH(double, width_ns);
    writeMeasurementFile(path("file.ofdr"));
    ZEFUI ui;
    process(ui, 0, frame());
    // Slot 0 holds the instrument's frame and slot 1 is still free, so the file read below lands
    // in slot 1 and meets the filter set there beforehand.
    ui.applyGaussianFilter(0, instrumentOn, 0.00512);
    ui.applyGaussianFilter(1, ownOn, 0.00256);
    ui.readOFDRFile(path("file.ofdr"), false);
    QVERIFY(ui.traceHasData()[1]);
    TraceOptions const& t = ui.trace(1)->getTraceOptions();
    QCOMPARE(t.applyGaussianFilter, applied);
    // The width is converted from metres, so it is compared with a small tolerance. The slot's
    // copy of it below must be exactly equal.
    QVERIFY2(qAbs(t.gaussianFilterWidth_ns - width_ns) < 1e-9,
             qPrintable(QString::number(t.gaussianFilterWidth_ns)));
    // The slot's options take the trace's.
    QCOMPARE(ui.traceOptions()[1].applyGaussianFilter, applied);
    QCOMPARE(ui.traceOptions()[1].gaussianFilterWidth_ns, t.gaussianFilterWidth_ns);
}

void tst_ZefuiFiles::systemTypeOnlyOnChange()
{
    ZEFUI ui;
    SignalRecorder recorder(&ui);
    // The list covers the four cases: a first type, the same again, a file without a type and a
    // different one. An empty type neither emits nor replaces the type held.
    const QStringList types{"OFDR-A", "OFDR-A", "", "OFDR-B"};
    QStringList emitted;
    QStringList held;
    for (int i = 0; i < types.size(); ++i) {
        const QString name = path(QStringLiteral("t%1.ofdr").arg(i));
        writeMeasurementFile(name, types[i], i + 1);
        // Cleared in each round, so that a signal is credited to the file that caused it.
        recorder.clear();
        ui.readOFDRFile(name, false);
        for (RecordedSignal const& r : recorder.named("sig_systemTypeChanged"))
            emitted << QStringLiteral("%1:%2").arg(i).arg(r.arguments[0].toString());
        held << ui.systemType();
    }
    QCOMPARE(ui.traceHasData(), QVector<bool>(4, true));
    QCOMPARE(emitted, (QStringList{"0:OFDR-A", "3:OFDR-B"}));
    QCOMPARE(held, (QStringList{"OFDR-A", "OFDR-A", "OFDR-A", "OFDR-B"}));
}

void tst_ZefuiFiles::copy()
{
    ZEFUI ui;
    process(ui, 0, frame(1));
    process(ui, 1, frame(2));
    // These options differ from the ones slot 1 keeps, so finding them in the copy shows that they
    // came from the source slot.
    ui.setSpectralShowLoss(0, false);
    ui.setSpectralShowGroupDelay(0, true);
    ui.setRlIlThreshold(0, 5.5, -3.0);
    ui.slot_setSpectralCursorLocation(0.3);
    SignalRecorder recorder(&ui);
    ui.copyOFDR(0);

    // Slots 0 and 1 are taken, so the copy lands in slot 2, the first free one.
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, true, true, false}));
    QCOMPARE(ui.traceNameList().value(2), ui.traceNameList().value(0));
    const TraceOptions o = ui.traceOptions()[2];
    QCOMPARE(o.isCopied, true);
    QCOMPARE(o.isFromInstrument, false);
    QCOMPARE(o.spectralShowLoss, false);
    QCOMPARE(o.spectralShowGroupDelay, true);
    QCOMPARE(o.rlThreshold_db, 5.5);
    QCOMPARE(o.ilThreshold_db, -3.0);
    QCOMPARE(ui.trace(2)->getTimeStamp(), ui.trace(0)->getTimeStamp());
    const double f = ui.unitConverter(0)->unitConversion(StringCodes::Unit_ns, StringCodes::Unit_m);
    // The cursor was set as 0.3 in metres, the display unit here, and f is metres per nanosecond,
    // so the trace holds 0.3 / f.
    QCOMPARE(ui.trace(2)->getSpectralCursorLocation(), 0.3 / f);

    // A full trace of its own with the source's results.
    const Snapshot a = snapshot(ui, 0);
    const Snapshot b = snapshot(ui, 2);
    // Two empty read-outs would be equal too, so the source must have data for the comparisons to
    // mean something.
    QVERIFY(!a.amplitude.isEmpty());
    QCOMPARE(bytes(b.amplitude), bytes(a.amplitude));
    QCOMPARE(bytes(b.rl), bytes(a.rl));
    QCOMPARE(bytes(b.il), bytes(a.il));
    QCOMPARE(bytes(b.locations), bytes(a.locations));

    const QList<QByteArray> names = recorder.names();
    QCOMPARE(names.mid(names.size() - 2),
             (QList<QByteArray>{"sig_setNewSpectralCursorLocation", "sig_traceOptionsChanged"}));
    // The fourth argument of the plot signal is the slot that the data belongs to: the copy's, not
    // the source's.
    QCOMPARE(recorder.named("sig_newTimeDomainPlotData").value(0).arguments.value(3), QVariant(2));
    QCOMPARE(gateAndErrors(recorder), (QStringList{"ready=0", "ready=1"}));
}

void tst_ZefuiFiles::copyOfALoadedFile()
{
    writeMeasurementFile(path("loop.ofdr"), "OFDR-L");
    ZEFUI ui;
    ui.readOFDRFile(path("loop.ofdr"), false);
    ui.copyOFDR(0);
    // The copy keeps the name and the file path of the loaded trace, so both slots carry the name
    // loop; the isCopied flag tells them apart.
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, true, false, false}));
    QCOMPARE(ui.traceNameList(), (QStringList{"loop", "loop"}));
    QCOMPARE(ui.trace(1)->getFileName(), path("loop.ofdr"));
    QCOMPARE(ui.traceOptions()[1].isCopied, true);
    QCOMPARE(ui.traceOptions()[1].isFromInstrument, false);
    QCOMPARE(bytes(snapshot(ui, 1).amplitude), bytes(snapshot(ui, 0).amplitude));
}

void tst_ZefuiFiles::copyRefused()
{
    ZEFUI ui;
    for (int slot = 0; slot < 4; ++slot)
        process(ui, slot, frame(slot + 1));
    const QVector<TraceOptions> options = ui.traceOptions();
    SignalRecorder recorder(&ui);
    ui.copyOFDR(1);
    // With no free slot the copy is refused before the gate closes, using the same code 75 as a
    // file read into full slots.
    QCOMPARE(recorder.names(), QList<QByteArray>{"sig_error"});
    QCOMPARE(recorder.all().first().arguments, (QVariantList{75, QString()}));
    QVERIFY(ui.systemReady());

    // A cleared slot keeps its buffers, but there is nothing to copy.
    ui.clearOfdrData(2);
    ui.clearOfdrData(3);
    recorder.clear();
    ui.copyOFDR(3);
    ui.copyOFDR(-1);
    ui.copyOFDR(4);
    QCOMPARE(recorder.names(), QList<QByteArray>{});
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, true, false, false}));
    QVERIFY(!ui.trace(2)->hasData());
}

void tst_ZefuiFiles::clear()
{
    ZEFUI ui;
    process(ui, 0, frame(1));
    process(ui, 2, frame(2));
    // These options are moved off their defaults first, so that the comparison with fresh options
    // below proves a reset.
    ui.setRlIlThreshold(2, 6.0, -4.0);
    ui.setSpectralShowGroupDelay(2, true);
    ui.applyGaussianFilter(2, false, 0.00512);
    // The list reaches to the highest slot used so far: slot 2 makes three entries, with slot 1
    // between them unused.
    QCOMPARE(ui.traceNameList().size(), 3);
    SignalRecorder recorder(&ui);

    ui.clearOfdrData(2);
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, false, false, false}));
    QCOMPARE(ui.traceNameList().value(2), QString());
    QVERIFY(!ui.traceNameList().value(0).isEmpty());
    // Compared with a default-constructed record, so a newly added option is covered as soon as it
    // is declared as a property.
    QCOMPARE(optionDifferences(ui.traceOptions()[2], TraceOptions()), QStringList());
    QVERIFY(!ui.trace(2)->hasData());
    // The only slot showing group delay is gone: the right axis shows nothing again.
    QCOMPARE(recorder.names(), (QList<QByteArray>{"sig_traceHasDataChanged", "sig_hasLoadedTracesChanged",
                                                  "sig_spectralY2TraceChanged", "sig_traceNameListChanged",
                                                  "sig_traceOptionsChanged"}));
    QCOMPARE(ui.spectralY2Trace(), SpectralTraceTypeEnums::None);
    QVERIFY(ui.hasLoadedTraces());

    recorder.clear();
    ui.clearOfdrData(0);
    // Slot 0 was the last one with data, so here the answer changes. After the first clear it
    // still had to be true.
    QVERIFY(!ui.hasLoadedTraces());
    QCOMPARE(recorder.count("sig_hasLoadedTracesChanged"), 1);

    // A cleared slot is free again: a file read lands in the first one.
    writeMeasurementFile(path("again.ofdr"));
    ui.readOFDRFile(path("again.ofdr"), false);
    QCOMPARE(ui.traceHasData(), (QVector<bool>{true, false, false, false}));
    QCOMPARE(ui.traceNameList().value(0), QStringLiteral("again"));

    // A name list shorter than the slot grows to it.
    ZEFUI fresh;
    // Clearing slot 3 of an unused model brings the list to four empty names. Slot 7 does not
    // exist, and the list must not grow for it.
    fresh.clearOfdrData(3);
    QCOMPARE(fresh.traceNameList(), (QStringList{"", "", "", ""}));
    fresh.clearOfdrData(7);
    QCOMPARE(fresh.traceNameList().size(), 4);
}

void tst_ZefuiFiles::systemInfo()
{
    ZEFUI ui;
    ui.setDisplayUnits(StringCodes::Unit_mm);
    // The widths in millimetres before any record arrives. The first record brings the same widths
    // as the default list, so this must not change.
    const QStringList displayed = ui.gaussianFilterWidths_display();
    SignalRecorder recorder(&ui);

    // The same widths as held: only the traces take the record.
    ui.setSystemInfo(::systemInfo("OFDR-S", C_FilterWidths_m));
    for (int slot = 0; slot < ZEFUI::C_MaxTraces; ++slot)
        QCOMPARE(ui.trace(slot)->getSystemType(), QStringLiteral("OFDR-S"));
    QCOMPARE(recorder.count("sig_gaussianFitlerWidths_displayChanged"), 0);
    QCOMPARE(ui.gaussianFilterWidths_display(), displayed);

    // Other widths: rebuilt in the display unit, once.
    ui.setSystemInfo(::systemInfo("OFDR-S", {"0.02", "0.01"}));
    // 0.02 m and 0.01 m are shown as 20 and 10 in millimetres, in the order given and not sorted.
    // The next record differs in its type alone, so the count stays at one while the traces still
    // take the new type.
    QCOMPARE(recorder.count("sig_gaussianFitlerWidths_displayChanged"), 1);
    QCOMPARE(ui.gaussianFilterWidths_display(), (QStringList{"20", "10"}));
    ui.setSystemInfo(::systemInfo("OFDR-S2", {"0.02", "0.01"}));
    QCOMPARE(recorder.count("sig_gaussianFitlerWidths_displayChanged"), 1);
    QCOMPARE(ui.trace(3)->getSystemType(), QStringLiteral("OFDR-S2"));
    // The list is kept in metres: a unit change converts it again.
    ui.setDisplayUnits(StringCodes::Unit_m);
    QCOMPARE(ui.gaussianFilterWidths_display(), (QStringList{"0.02", "0.01"}));

    // The written file carries the record.
    process(ui, 0, frame());
    // Slot 0 received the record before its frame, so this also shows that processing a frame
    // keeps the system information.
    save(ui, 0, path("info.ofdr"));
    const QByteArray text = zeftest::readFile(path("info.ofdr"));
    QVERIFY(text.contains("\"system serial number\": \"SN-17\""));
    QVERIFY(text.contains("\"system type\": \"OFDR-S2\""));
}

// The guiless main supplies a QCoreApplication, which gives the event loop that saves and timers
// need without a display. The moc file is included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZefuiFiles)
#include "tst_zefuifiles.moc"
