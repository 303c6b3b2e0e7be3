// Binary container image (byte-exact writing, defensive reading) and the file
// wrapper's load, save and default-value paths with their codes and log lines.
#include "BinMapFile.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using datalib::BinMap;
using datalib::keys::String;
using filelib::BinMapFile;
using Blobs = QMap<QByteArray, QByteArray>;

// Lets the map be used as a QTest column. The alias is needed because the comma in the template
// arguments would split the macro's argument.
Q_DECLARE_METATYPE(Blobs)

using zeftest::quoted;
using zeftest::readFile;
using zeftest::writeFile;

namespace {

const QString C_Corrupt = "ERROR Corrupt file detected; offsets do not match.";

// The container stores its numbers big-endian, so the expected bytes are built independently of
// the host's byte order.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be64(quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A record takes the key's length plus 17 bytes: the terminating NUL, then 8 bytes each for offset
// and size. Offsets count from the start of the image.
QByteArray record(QByteArray const& key, quint64 offset, quint64 size)
{
    return key + QByteArray(1, '\0') + be64(offset) + be64(size);
}

// Version 1, the given count, then the rest as given.
QByteArray image(quint32 count, QByteArray const& rest)
{
    return be32(1) + be32(count) + rest;
}

// The blob starts at 0x23 = 35: 8 bytes of version and count, plus a record of 10 + 17 bytes for
// the key BINMAPID_0. With the three bytes of "abc" the image is 38 bytes long. fromHex skips the
// spaces.
const QByteArray C_Example = QByteArray::fromHex("00000001 00000001"
                                                 "42494E4D41504944 5F30 00"
                                                 "0000000000000023"
                                                 "0000000000000003"
                                                 "616263");

// A valid two-blob image: "a" -> "xy", "bb" -> "z".
QByteArray twoBlobImage()
{
    // 8 + 18 + 19 = 45, where the records end. "xy" lies at 45 and "z" at 47.
    const quint64 start = 8 + (1 + 17) + (2 + 17);
    return image(2, record("a", start, 2) + record("bb", start + 2, 1) + "xyz");
}

// Turns the map of shared holders into plain values, so that comparisons look at the contents and
// not at the pointers.
Blobs blobsOf(BinMap const& map)
{
    Blobs out;
    for (auto const& kv : map.m_blobs)
        out.insert(QByteArray::fromStdString(kv.first.bytes()), *kv.second);
    return out;
}

BinMap mapOf(Blobs const& blobs)
{
    BinMap m;
    // Uses set with an explicit key length, so the automatic key counter stays at 0 and a key is
    // not cut at an embedded NUL.
    for (auto it = blobs.cbegin(); it != blobs.cend(); ++it)
        m.set(String(it.key().constData(), ulong(it.key().size())), it.value());
    return m;
}

// Records which virtual slots the base operations reach.
class TracingFile : public BinMapFile {
public:
    QStringList calls;
    // Returned by both dataSet overrides after the base class has stored the data, so a test can
    // simulate a failing setter.
    datalib::Error dataSetResult = 0;

    datalib::Error dataSet(BinMap const& d) override
    {
        calls << "dataSet(copy)";
        BinMapFile::dataSet(d);
        return dataSetResult;
    }
    datalib::Error dataSet(std::shared_ptr<BinMap> d) override
    {
        calls << "dataSet(ptr)";
        // The base call is qualified, so it runs the real implementation without being dispatched
        // back to this override. The same holds for the other overrides.
        BinMapFile::dataSet(std::move(d));
        return dataSetResult;
    }
    datalib::Error load() override
    {
        calls << "load";
        return BinMapFile::load();
    }
    datalib::Error loadByteArray(QByteArray const& b) override
    {
        calls << "loadByteArray";
        return BinMapFile::loadByteArray(b);
    }
    datalib::Error loadFilePath(QString const& p) override
    {
        calls << "loadFilePath";
        return BinMapFile::loadFilePath(p);
    }
    datalib::Error save() override
    {
        calls << "save()";
        return BinMapFile::save();
    }
    datalib::Error save(QString const& p) override
    {
        calls << "save(path)";
        return BinMapFile::save(p);
    }
    QByteArray toByteArray() const override
    {
        // The base declares this method const, yet the call must be recorded. The cast is well
        // defined because the objects traced here are not const themselves.
        const_cast<TracingFile*>(this)->calls << "toByteArray";
        return BinMapFile::toByteArray();
    }
    std::shared_ptr<BinMap> data() const override
    {
        const_cast<TracingFile*>(this)->calls << "data";
        return BinMapFile::data();
    }
};

} // namespace

class TstBinMapFile : public QObject, zeftest::TempFolder {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row. If the folder is not ready,
    // the test body is not run.
    void init() { QVERIFY(folderReady()); }

    // ---- image ----------------------------------------------------------

    void writesExampleImage()
    {
        BinMap m;
        QCOMPARE(m.add("abc"), String("BINMAPID_0"));
        // Guards the hand-written example itself before it is used as the reference.
        QCOMPARE(C_Example.size(), 38);
        QCOMPARE(BinMapFile(m).toByteArray(), C_Example);
        QCOMPARE(BinMapFile().toByteArray(), QByteArray::fromHex("0000000100000000"));
    }

    void writtenImagesReadBack_data()
    {
        QTest::addColumn<Blobs>("blobs");
        QTest::newRow("empty") << Blobs{};
        QTest::newRow("one") << Blobs{{"BINMAPID_0", "abc"}};
        QTest::newRow("empty key and empty blob") << Blobs{{"", "e"}, {"k", ""}};
        Blobs many;
        // Blob sizes run from 0 to 343 bytes, so the set includes an empty blob as well as blobs
        // of different lengths. The entry added after the loop has a non-ASCII key and a blob that
        // starts with a NUL.
        for (int i = 0; i < 50; ++i)
            many.insert("key" + QByteArray::number(i), QByteArray(i * 7, char('a' + i % 26)));
        many.insert(QString::fromUtf8("Grüße µ").toUtf8(), QByteArray("\0\1\2", 3));
        QTest::newRow("many") << many;
    }
    void writtenImagesReadBack()
    {
        QFETCH(Blobs, blobs);
        const QByteArray img = BinMapFile(mapOf(blobs)).toByteArray();
        // The size computed in advance must agree with the bytes actually written.
        QCOMPARE(qint64(img.size()), BinMapFile::imageSize(mapOf(blobs)));
        zeftest::LogCapture cap;
        BinMapFile f;
        QCOMPARE(f.loadByteArray(img), datalib::Error(0));
        ZEF_EXPECT_NO_LOG(cap);
        QCOMPARE(blobsOf(*f.data()), blobs);
        // The image does not store the counter. A loaded map starts again at 0, and add steps over
        // any automatic keys that are already present.
        QCOMPARE(f.data()->m_keyCounter, 0u);
    }

    void readsImages_data()
    {
        QTest::addColumn<QByteArray>("img");
        // The code is 0 on success, 129 for an unknown version and 133 for a corrupt structure.
        QTest::addColumn<uint>("code");
        QTest::addColumn<Blobs>("blobs");
        QTest::addColumn<QStringList>("warnings");

        const QStringList none;
        const QStringList corrupt{C_Corrupt};
        QTest::newRow("example") << C_Example << 0u << Blobs{{"BINMAPID_0", "abc"}} << none;
        QTest::newRow("empty map") << QByteArray::fromHex("0000000100000000") << 0u << Blobs{} << none;
        // With no records there is no first offset to check, so whatever follows the count is
        // ignored.
        QTest::newRow("count 0, trailing bytes") << image(0, "whatever") << 0u << Blobs{} << none;
        QTest::newRow("two blobs") << twoBlobImage() << 0u << Blobs{{"a", "xy"}, {"bb", "z"}} << none;
        QTest::newRow("trailing bytes after the blobs")
            << twoBlobImage() + "tail" << 0u << Blobs{{"a", "xy"}, {"bb", "z"}} << none;
        // An image without any bytes is reported as version 0 with code 129, while one to seven
        // bytes count as corrupt with 133.
        QTest::newRow("empty image") << QByteArray() << 129u << Blobs{}
                                     << QStringList{"ERROR Unexpected file format version: 0"};
        QTest::newRow("version 2") << QByteArray::fromHex("0000000200000000") << 129u << Blobs{}
                                   << QStringList{"ERROR Unexpected file format version: 2"};
        QTest::newRow("version max") << QByteArray::fromHex("FFFFFFFF00000001") + C_Example.mid(8) << 129u
                                     << Blobs{}
                                     << QStringList{"ERROR Unexpected file format version: 4294967295"};
        // An image shorter than version and count is cut short.
        for (int n = 1; n <= 7; ++n)
            QTest::newRow(qPrintable(QString("%1-byte image").arg(n)))
                << C_Example.left(n) << 133u << Blobs{} << corrupt;
        {
            QByteArray img = C_Example;
            // Index 26 is the last byte of the first offset: 8 header bytes, 11 for the key and
            // its NUL, then 7 more. The offset becomes 36, while the records end at 35, and the
            // first blob has to start exactly there.
            img[8 + 11 + 7] = img[8 + 11 + 7] + 1; // first offset + 1
            QTest::newRow("first offset off by one") << img << 133u << Blobs{} << corrupt;
        }
        {
            // Records with one-letter keys are 18 bytes long, so two of them end at 8 + 36 = 44.
            const quint64 start = 8 + 2 * 18;
            QTest::newRow("duplicate keys: the later wins")
                << image(2, record("k", start, 3) + record("k", start + 3, 3) + "onetwo") << 0u
                << Blobs{{"k", "two"}} << none;
        }
        // The records are intact and only the last blob byte is missing. The blob is shortened to
        // what is there, and the load still succeeds without a warning.
        QTest::newRow("cut inside the blob area")
            << C_Example.left(37) << 0u << Blobs{{"BINMAPID_0", "ab"}} << none;
        QTest::newRow("cut at the blob area")
            << C_Example.left(35) << 0u << Blobs{{"BINMAPID_0", ""}} << none;
        {
            const quint64 start = 8 + 2 * 18;
            // The image is 45 bytes long, so offset 1000 has nothing to read. Only the first
            // record's offset is held to a fixed position; later ones may point anywhere.
            QTest::newRow("offset past the end gives an empty blob")
                << image(2, record("a", start, 1) + record("b", 1000, 5) + "x") << 0u
                << Blobs{{"a", "x"}, {"b", ""}} << none;
            // Only the low 32 bits of offset and size count; sums never wrap.
            QTest::newRow("high bits ignored")
                << image(2, record("a", start | (quint64(7) << 32), (quint64(1) << 40) | 2) +
                                record("b", start + 2, 1) + "xyz")
                << 0u << Blobs{{"a", "xy"}, {"b", "z"}} << none;
            // 44 + 0xFFFFFFFF is 2^32 + 43 and would wrap to 43 in 32 bits, giving an end before
            // the start. Clipping to the image leaves the three bytes "xyz".
            QTest::newRow("size reaching past 2^32 is clipped")
                << image(2, record("a", start, 0xFFFFFFFFu) + record("b", 0xFFFFFFFFu, 0xFFFFFFFFu) + "xyz")
                << 0u << Blobs{{"a", "xyz"}, {"b", ""}} << none;
            // 0x80000000 would turn negative in a signed 32-bit integer. It has to be treated as
            // lying past the end, which gives an empty blob.
            QTest::newRow("offset above 2^31")
                << image(2, record("a", start, 1) + record("b", 0x80000000u, 0x7FFFFFFFu) + "x") << 0u
                << Blobs{{"a", "x"}, {"b", ""}} << none;
        }
        {
            // Records over the same range share one copy, however many there are.
            const quint64 start = 8 + 8 * 18;
            QByteArray recs;
            Blobs same;
            for (char k = 'a'; k < 'i'; ++k) {
                recs += record(QByteArray(1, k), start, 4);
                same.insert(QByteArray(1, k), "data");
            }
            QTest::newRow("many records over one range") << image(8, recs + "data") << 0u << same << none;
            // Distinct overlapping ranges adding up to more than four images.
            recs.clear();
            // Each range starts one byte later and is clipped at the end of the image, so their
            // lengths are 200 down to 193, together 1572 bytes. The image is 152 + 200 = 352 bytes
            // and four times that is 1408, so the load is refused.
            for (char k = 'a'; k < 'i'; ++k)
                recs += record(QByteArray(1, k), start + quint64(k - 'a'), 0xFFFFFFFFu);
            QTest::newRow("overlapping ranges beyond four images")
                << image(8, recs + QByteArray(200, 'x')) << 133u << Blobs{} << corrupt;
            // Overlapping ranges within four images still read.
            const quint64 start2 = 8 + 2 * 18;
            // Here the ranges add up to 200 + 199 = 399 bytes against an image of 244, well within
            // the limit of 976.
            QTest::newRow("overlapping ranges within four images")
                << image(2, record("a", start2, 0xFFFFFFFFu) + record("b", start2 + 1, 0xFFFFFFFFu) +
                                QByteArray(200, 'x'))
                << 0u << Blobs{{"a", QByteArray(200, 'x')}, {"b", QByteArray(199, 'x')}} << none;
        }
        // The first offset, 62, is right for three records, but the image ends after the second
        // one at byte 44.
        QTest::newRow("count beyond the image")
            << image(3, record("a", 8 + 3 * 18, 0) + record("b", 0, 0)) << 133u << Blobs{} << corrupt;
        // A huge count must fail on the missing records. The single record present has the offset
        // that would suit a count of 1.
        QTest::newRow("count 2^32-1") << image(0xFFFFFFFFu, record("a", 26, 0)) << 133u << Blobs{} << corrupt;
        QTest::newRow("key without terminator")
            << image(1, QByteArray(40, 'k')) << 133u << Blobs{} << corrupt;
        {
            // An invalid UTF-8 key: the next record starts after its raw bytes.
            const quint64 start = 8 + 18 + 18;
            // The key is one byte in the image, but the replacement character it decodes to takes
            // three bytes in UTF-8. Advancing by the length of the decoded key would start the
            // second record two bytes too late.
            QTest::newRow("invalid UTF-8 key")
                << image(2, record("\xff", start, 1) + record("b", start + 1, 1) + "xy") << 0u
                << Blobs{{QString(QChar(0xFFFD)).toUtf8(), "x"}, {"b", "y"}} << none;
        }
    }
    void readsImages()
    {
        QFETCH(QByteArray, img);
        QFETCH(uint, code);
        QFETCH(Blobs, blobs);
        QFETCH(QStringList, warnings);
        BinMapFile f;
        // Old content shows whether a load replaces the map. The pointer kept next to it shows
        // whether the old map was altered in the process.
        f.data()->set("stale", "x");
        const std::shared_ptr<BinMap> before = f.data();
        zeftest::LogCapture cap;
        QCOMPARE(f.loadByteArray(img), datalib::Error(code));
        QList<zeftest::LogLine> want;
        for (QString const& w : warnings)
            want.append({QtWarningMsg, w});
        ZEF_EXPECT_LOG(cap, want);
        // The map is replaced even when the image is rejected; the document is then a new, empty
        // map. A file that cannot be read at all behaves differently and leaves the document in
        // place.
        QVERIFY(f.data() != before);
        QCOMPARE(blobsOf(*f.data()), blobs);
        QCOMPARE(blobsOf(*before), (Blobs{{"stale", "x"}})); // an earlier map keeps its contents
    }

    void blobsOutliveARawImage()
    {
        // A record may span the whole image; its blob must still be a copy of its own.
        const quint64 start = 8 + 2 * 18;
        // The second record starts at 0 and is start + 1 = 45 bytes long, exactly the whole image,
        // records included.
        QByteArray backing = image(2, record("a", start, 1) + record("b", 0, start + 1) + "x");
        const QByteArray whole = backing;
        BinMapFile f;
        QCOMPARE(f.loadByteArray(QByteArray::fromRawData(backing.constData(), backing.size())),
                 datalib::Error(0));
        backing.fill('\xee');
        backing.clear();
        QCOMPARE(blobsOf(*f.data()), (Blobs{{"a", "x"}, {"b", whole}}));
    }

    void everyCutInsideTheHeaderIs133()
    {
        const QByteArray full = twoBlobImage();
        const int headerEnd = 8 + 18 + 19;
        // Cuts shorter than 8 bytes are covered by the rows above. From 8 up to 44 the version and
        // count are complete but at least one record is not, and no partial map may remain.
        for (int n = 8; n < headerEnd; ++n) {
            zeftest::LogCapture cap;
            BinMapFile f;
            QCOMPARE(f.loadByteArray(full.left(n)), datalib::Error(133));
            ZEF_EXPECT_LOG(cap, {{QtWarningMsg, C_Corrupt}});
            QVERIFY(f.data()->m_blobs.empty());
        }
    }

    void headerRecord()
    {
        BinMapFile::_HeaderRecord r;
        r.key = QString::fromUtf8("ké");
        // Every byte of the offset is different, so a swapped byte order cannot go unnoticed.
        r.offset = 0x0102030405060708ull;
        r.size = 3;
        const QByteArray bytes = r.toByteArray();
        QCOMPARE(bytes, QByteArray::fromHex("6BC3A9 00 0102030405060708 0000000000000003"));
        unsigned int consumed = 0;
        const BinMapFile::_HeaderRecord back =
            BinMapFile::_HeaderRecord::fromByteArray(bytes + "more", consumed);
        // The key takes three bytes in UTF-8, then come the NUL and 16 bytes of numbers: 20 in
        // all. The bytes appended after the record are not counted.
        QCOMPARE(consumed, 20u);
        QCOMPARE(back.key, r.key);
        QCOMPARE(back.offset, r.offset);
        QCOMPARE(back.size, r.size);
        for (int n = 0; n < bytes.size(); ++n) {
            // A consumed count of 0 is the sign of an incomplete record. No complete record can
            // give it, since even an empty key takes 17 bytes.
            BinMapFile::_HeaderRecord::fromByteArray(bytes.left(n), consumed);
            QCOMPARE(consumed, 0u);
        }
    }

    // ---- file wrapper ---------------------------------------------------

    void saveAndLoad()
    {
        const QString p = path("sub/dir/blobs.tarnbinmap"); // missing folders are made
        BinMapFile f;
        // data() hands out the held map and not a copy, so adding to it changes what save writes.
        f.data()->add("abc"); // the held map itself
        zeftest::LogCapture cap;
        QCOMPARE(f.save(p), datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {{QtInfoMsg, "File " + quoted(p) + " successfully written."}});
        QCOMPARE(readFile(p), C_Example);
        QCOMPARE(f.fileName(), p);
        // Hidden files are listed too, so a temporary file left behind by the save would show up.
        QCOMPARE(QDir(QFileInfo(p).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"blobs.tarnbinmap"});

        BinMapFile g;
        QCOMPARE(g.loadFilePath(p), datalib::Error(0));
        // A successful load is silent, whereas a successful save logs an information line.
        ZEF_EXPECT_NO_LOG(cap);
        QCOMPARE(blobsOf(*g.data()), (Blobs{{"BINMAPID_0", "abc"}}));
        QVERIFY(!g.file().isOpen());
    }

    void relativeNameIsLoggedAsSet()
    {
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder()));
        zeftest::LogCapture cap;
        BinMapFile f;
        const datalib::Error e = f.save("rel.tarnbinmap");
        // The working directory belongs to the whole process, and a failing QCOMPARE returns at
        // once, so it is put back before anything is checked.
        QDir::setCurrent(old);
        QCOMPARE(e, datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {{QtInfoMsg, "File \"rel.tarnbinmap\" successfully written."}});
        QVERIFY(QFile::exists(path("rel.tarnbinmap")));
    }

    void newFileGetsOrdinaryPermissions()
    {
        // The mask can be read only by setting it, so it is changed briefly and then restored.
        const mode_t mask = umask(022);
        umask(mask);
        BinMapFile f;
        QCOMPARE(f.save(path("perm")), datalib::Error(0));
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(path("perm")).constData(), &st), 0);
        // With a mask of 022 this expects 0644, the mode a file opened for writing in the ordinary
        // way would get.
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("warning");
        // The read warnings name the folder, not the file.
        QTest::newRow("missing file") << "nothing/here.bin" << 67u << "File does not exist at path:  ";
        QTest::newRow("directory") << "adir" << 141u << "Unable to open file in read mode at path:  ";
        QTest::newRow("file as parent folder") << "plain/x.bin" << 67u << "File does not exist at path:  ";
    }
    void loadFailures()
    {
        QFETCH(QString, name);
        QFETCH(uint, code);
        QFETCH(QString, warning);
        QVERIFY(QDir(folder()).mkpath("adir"));
        QVERIFY(writeFile(path("plain"), "p"));
        BinMapFile f;
        // Content that must survive: when the file cannot be read, the document stays the same
        // object with the same entries.
        f.data()->set("keep", "me");
        const std::shared_ptr<BinMap> doc = f.data();
        zeftest::LogCapture cap;
        QCOMPARE(f.loadFilePath(path(name)), datalib::Error(code));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning + " " + quoted(QFileInfo(path(name)).absolutePath())}});
        QCOMPARE(f.data(), doc);
        QCOMPARE(blobsOf(*doc), (Blobs{{"keep", "me"}}));
        QVERIFY(!f.file().isOpen());
    }

    void fileTooLargeForMemoryIs141()
    {
        const QString p = path("huge.bin");
        {
            // The inner scope closes the file before it is loaded.
            QFile big(p);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // 2^31 bytes is one more than a signed 32-bit size can express. The file takes up
            // hardly any disk space, but its reported size is what the load has to refuse.
            if (!big.resize(qint64(1) << 31)) // sparse: no data is written
                QSKIP("no sparse files here");
        }
        BinMapFile f;
        zeftest::LogCapture cap;
        QCOMPARE(f.loadFilePath(p), datalib::Error(141));
        ZEF_EXPECT_LOG(cap,
                       {{QtWarningMsg, "Unable to open file in read mode at path:   " + quoted(folder())}});
        QVERIFY(!f.file().isOpen());
        QVERIFY(QFile::remove(p));
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        // A failed open names the file itself, while failed folder creation names the parent
        // folder. All three cases give code 142.
        QTest::newRow("directory") << "adir"
                                   << "Unable to open file in write mode at path:   " + quoted(path("adir"));
        QTest::newRow("file as parent folder")
            << "plain/x.bin"
            << "Unable to create directories for path:   " + quoted(path("plain"));
        QTest::newRow("file as grandparent folder")
            << "plain/sub/x.bin"
            << "Unable to create directories for path:   " + quoted(path("plain/sub"));
    }
    void saveFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        QVERIFY(QDir(folder()).mkpath("adir"));
        QVERIFY(writeFile(path("plain"), "p"));
        BinMapFile f;
        zeftest::LogCapture cap;
        QCOMPARE(f.save(path(name)), datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
        // A failed save must not damage what was in its way: the folder is still an empty folder
        // and the plain file keeps its content.
        QVERIFY(QFileInfo(path("adir")).isDir());
        QCOMPARE(readFile(path("plain")), QByteArray("p"));
        QCOMPARE(QDir(path("adir")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());

        // Opening for writing alone fails the same way.
        f.setFileName(path(name));
        QCOMPARE(f._fileOpenWrite(), datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
        QVERIFY(!f.file().isOpen());
    }

    void openWriteMakesFoldersAndTruncates()
    {
        // One name exists already and the other lies in folders that do not. Opening has to empty
        // the first and create the second.
        QVERIFY(writeFile(path("old"), "earlier content"));
        for (QString const& name : {QString("old"), QString("new/sub/f.bin")}) {
            BinMapFile f;
            f.setFileName(path(name));
            zeftest::LogCapture cap;
            QCOMPARE(f._fileOpenWrite(), datalib::Error(0));
            ZEF_EXPECT_NO_LOG(cap);
            QVERIFY(f.file().isOpen());
            QVERIFY(f.file().isWritable() && !f.file().isReadable());
            // _fileOpenWrite leaves the file open on success, so closing it is up to the caller.
            f.file().close();
            QCOMPARE(readFile(path(name)), QByteArray());
        }
    }

    void shortWriteKeepsEarlierFile()
    {
        // A folder of its own, so that the listing further down contains nothing but this file and
        // possible leftovers.
        QVERIFY(QDir(folder()).mkpath("cut"));
        const QString p = path("cut/cut.tarnbinmap");
        QVERIFY(writeFile(p, "earlier content"));
        BinMapFile f;
        // 65536 bytes, far more than the 4096 allowed below, so the write is bound to stop part of
        // the way.
        f.data()->add(QByteArray(64 * 1024, 'x'));
        zeftest::LogCapture cap;
        datalib::Error e = 0;
        {
            zeftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            e = f.save(p);
        } // limit lifted before asserting
        QCOMPARE(e, datalib::Error(142));
        // A write that fails midway is reported through the code alone. The log lines for failed
        // saves belong to opening the file and creating folders.
        ZEF_EXPECT_NO_LOG(cap);
        QCOMPARE(readFile(p), QByteArray("earlier content"));
        QCOMPARE(QDir(path("cut")).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.tarnbinmap"});

        // Without the limit the same save goes through.
        QCOMPARE(f.save(p), datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {{QtInfoMsg, "File " + quoted(p) + " successfully written."}});
        // 8 bytes of version and count, 10 for the key BINMAPID_0, 17 for the rest of its record,
        // then the blob: 65571 bytes.
        QCOMPARE(readFile(p).size(), 8 + 10 + 17 + 64 * 1024);
    }

    void unwritableFolderIs142()
    {
        if (geteuid() == 0)
            QSKIP("root writes into any folder");
        const QString dir = path("ro");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(dir + "/f.bin", "earlier"));
        // The folder loses its write permission while the file in it remains writable. The save
        // must fail and leave the file as it was.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        BinMapFile f;
        zeftest::LogCapture cap;
        const datalib::Error e = f.save(dir + "/f.bin");
        // Restored before the checks, because a failing check returns early and the folder could
        // then no longer be emptied.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(e, datalib::Error(142));
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, "Unable to open file in write mode at path:   " + quoted(dir + "/f.bin")}});
        QCOMPARE(readFile(dir + "/f.bin"), QByteArray("earlier"));
    }

    void temporaryFileCannotBeMade()
    {
        // No file descriptor left: the temporary file cannot be opened (works as root too).
        const QString p = path("nofd.bin");
        QVERIFY(writeFile(p, "earlier"));
        BinMapFile f;
        zeftest::LogCapture cap;
        datalib::Error e = 0;
        {
            rlimit old{};
            QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
            // dup returns the lowest free descriptor number. The limit is one above the highest
            // number allowed, so setting it to this value leaves none free: if dup gives 5, only 0
            // to 4 remain, and they are in use.
            const int lowestFree = dup(0);
            QVERIFY(lowestFree >= 0);
            close(lowestFree);
            rlimit lim = old;
            // Only the soft limit is lowered. The hard limit stays as it was, so the process may
            // raise the soft one again afterwards.
            lim.rlim_cur = rlim_t(lowestFree);
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &lim), 0);
            e = f.save(p);
            // Lifted before the checks, since reading the file back needs a descriptor as well.
            setrlimit(RLIMIT_NOFILE, &old);
        }
        QCOMPARE(e, datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "Unable to open file in write mode at path:   " + quoted(p)}});
        QCOMPARE(readFile(p), QByteArray("earlier"));
    }

    void nulKeyIsRefused()
    {
        const QString p = path("nul.bin");
        QVERIFY(writeFile(p, "earlier"));
        BinMapFile f;
        // The explicit length keeps the NUL inside the key. In the image a NUL ends the key, so
        // such a key would be read back as "a" and the numbers after it misread.
        f.data()->set(String("a\0b", 3), "x");
        zeftest::LogCapture cap;
        QCOMPARE(f.save(p), datalib::Error(142));
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, "ERROR Blob key contains a NUL byte; nothing written: \"a\\u0000b\""}});
        QCOMPARE(readFile(p), QByteArray("earlier"));
        QCOMPARE(f.save(path("nul2.bin")), datalib::Error(142));
        cap.clear();
        // The refusal comes before any file is created, and an existing file keeps its content.
        QVERIFY(!QFile::exists(path("nul2.bin")));
        // The empty key is a valid key.
        BinMapFile g;
        g.data()->set("", "e");
        QCOMPARE(g.save(p), datalib::Error(0));
        BinMapFile h;
        QCOMPARE(h.loadFilePath(p), datalib::Error(0));
        QCOMPARE(blobsOf(*h.data()), (Blobs{{"", "e"}}));
    }

    void nullDocumentWritesEmptyContainer()
    {
        BinMapFile f;
        // A null pointer is accepted and data() then returns null, so code that uses data() after
        // such a call has to check it. Writing treats it as an empty map, and a later load puts a
        // real map in place.
        f.dataSet(std::shared_ptr<BinMap>());
        QVERIFY(!f.data());
        QCOMPARE(f.toByteArray(), QByteArray::fromHex("0000000100000000"));
        QCOMPARE(f.save(path("null.bin")), datalib::Error(0));
        QCOMPARE(readFile(path("null.bin")), QByteArray::fromHex("0000000100000000"));
        QCOMPARE(f.loadByteArray(C_Example), datalib::Error(0));
        QCOMPARE(blobsOf(*f.data()), (Blobs{{"BINMAPID_0", "abc"}}));
    }

    void loadWithDefault()
    {
        BinMap fallback;
        fallback.set("f", "b");
        zeftest::LogCapture cap;

        BinMapFile a;
        // The load error is still returned although the default is now in use, so the caller can
        // tell a default from loaded data.
        QCOMPARE(a.loadWithDefault(path("missing"), fallback), datalib::Error(67));
        cap.clear();
        QCOMPARE(blobsOf(*a.data()), (Blobs{{"f", "b"}}));
        a.data()->set("g", "c");
        QVERIFY(!fallback.contains("g")); // a copy

        auto shared = std::make_shared<BinMap>(fallback);
        BinMapFile b;
        QCOMPARE(b.loadWithDefault(path("missing"), shared), datalib::Error(67));
        cap.clear();
        // The overload taking a pointer adopts the caller's map, so later changes through either
        // side are seen by both. The overload taking a reference makes a copy.
        QCOMPARE(b.data(), shared); // the very pointer

        QVERIFY(writeFile(path("good"), C_Example));
        BinMapFile c;
        QCOMPARE(c.loadWithDefault(path("good"), shared), datalib::Error(0));
        QCOMPARE(blobsOf(*c.data()), (Blobs{{"BINMAPID_0", "abc"}}));

        // This file can be read but has an unknown version. The default replaces the document
        // after that kind of failure too.
        QVERIFY(writeFile(path("bad"), QByteArray::fromHex("0000000200000000")));
        BinMapFile d;
        QCOMPARE(d.loadWithDefault(path("bad"), fallback), datalib::Error(129));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "ERROR Unexpected file format version: 2"}});
        QCOMPARE(blobsOf(*d.data()), (Blobs{{"f", "b"}}));
    }

    void defaultThatCannotBeSetIsLogged()
    {
        TracingFile t;
        // Makes the setter report a failure. The result is still the load's 67; the setter's 5
        // appears only in the log.
        t.dataSetResult = 5;
        zeftest::LogCapture cap;
        QCOMPARE(t.loadWithDefault(path("missing"), BinMap()), datalib::Error(67));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "File does not exist at path:   " + quoted(folder())},
                             {QtWarningMsg, "ERROR while setting default value after failed file load: 5"}});
    }

    void saveAsKeepsOrTakesTheName()
    {
        BinMapFile named;
        QCOMPARE(named.save(path("one")), datalib::Error(0));
        QCOMPARE(named.saveAs(path("two")), datalib::Error(0));
        // saveAs writes to the other path but leaves an existing name alone. A file without a name
        // takes the new one.
        QCOMPARE(named.fileName(), path("one"));
        QVERIFY(QFile::exists(path("two")));

        BinMapFile unnamed;
        QCOMPARE(unnamed.saveAs(path("three")), datalib::Error(0));
        QCOMPARE(unnamed.fileName(), path("three"));
    }

    void assignment()
    {
        BinMapFile a;
        a.setFileName(path("a"));
        a.data()->set("k", "v");
        BinMapFile b;
        b = a;
        QCOMPARE(b.fileName(), path("a"));
        // Assignment gives the target a map of its own that points to the same blobs. Adding an
        // entry to one side does not show on the other.
        QVERIFY(b.data() != a.data());
        QCOMPARE(b.data()->m_blobs.at("k"), a.data()->m_blobs.at("k")); // blobs stay shared
        a.data()->set("new", "x");
        QVERIFY(!b.data()->contains("new"));

        BinMapFile empty;
        // Assigning from a file whose document is null must copy the null and the empty name, not
        // keep the target's old state.
        empty.dataSet(std::shared_ptr<BinMap>());
        b = empty;
        QVERIFY(!b.data());
        QVERIFY(b.fileName().isEmpty());
    }

    void saveToOpenFileWritesAtPosition()
    {
        QFile out(path("embedded"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("{}\0", 3);
        BinMapFile f;
        f.data()->add("abc");
        zeftest::LogCapture cap;
        QCOMPARE(f.save(out), datalib::Error(0));
        out.close();
        ZEF_EXPECT_NO_LOG(cap);
        // The image follows the three bytes already written and is unchanged by them. Its offsets
        // still count from its own start, so a reader has to cut the image out before loading it.
        QCOMPARE(readFile(path("embedded")), QByteArray("{}\0", 3) + C_Example);
    }

    void operationsDispatchThroughVirtualSlots()
    {
        TracingFile t;
        t.calls.clear();
        t.save(path("t"));
        // Saving to a path goes through the nameless save and then toByteArray, so a subclass that
        // overrides only the last one changes what both write.
        QCOMPARE(t.calls, (QStringList{"save(path)", "save()", "toByteArray"}));
        t.calls.clear();
        t.saveAs(path("u"));
        QCOMPARE(t.calls, (QStringList{"save(path)", "save()", "toByteArray"}));
        t.calls.clear();
        t.loadFilePath(path("t"));
        // loadByteArray stores its result through the copying dataSet, so an override of that sees
        // loaded documents as well.
        QCOMPARE(t.calls, (QStringList{"loadFilePath", "load", "loadByteArray", "dataSet(copy)"}));
        t.calls.clear();
        t.clear();
        QCOMPARE(t.calls, (QStringList{"dataSet(copy)"}));
        t.calls.clear();
        {
            zeftest::LogCapture cap;
            t.loadWithDefault(path("missing"), std::make_shared<BinMap>());
        }
        // The missing file stops load before loadByteArray, and the default arrives through the
        // pointer overload because a pointer was passed in.
        QCOMPARE(t.calls, (QStringList{"loadFilePath", "load", "dataSet(ptr)"}));
        TracingFile other;
        other.calls.clear();
        t.calls.clear();
        // The cast selects the base class assignment. The derived one would also copy the list of
        // recorded calls and spoil the checks below.
        static_cast<BinMapFile&>(t) = other;
        QCOMPARE(other.calls, QStringList{"data"});
        QCOMPARE(t.calls, QStringList{"dataSet(copy)"});
    }
};

QTEST_GUILESS_MAIN(TstBinMapFile)
#include "tst_binmapfile.moc"
