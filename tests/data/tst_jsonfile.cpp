// JSON document file: plain, embedded-container and sidecar layouts, reading
// back with blobs attached to every node, the name rules and every failure path.
#include "FileSizeLimit.h"
#include "IppNfcCpp.h"
#include "JsonFile.h"
#include "LogCapture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <stdexcept>

using datalib::BinMap;
using datalib::Ipp32fcCpp;
using datalib::Ipp32fcCppVector;
using datalib::Json;
using datalib::conversions::json::Format;
using filelib::BinMapFile;
using filelib::JsonFile;

using zeftest::quoted;
using zeftest::readFile;
using zeftest::writeFile;

namespace {

const QString C_Failed =
    "FAILED to resolve key/index from target; returning an empty object not associated with a "
    "parent JSON tree.  Modifications to this object will be lost!";

zeftest::LogLine written(QString const& path)
{
    return {QtInfoMsg, "File " + quoted(path) + " successfully written."};
}

// Sample i is (scale*i, 0.5 - scale*i), so samples(3, 1) is (0, 0.5), (1, -0.5), (2, -1.5). The
// parts run in opposite directions and another scale gives other data, so swapped parts or
// channels show up.
Ipp32fcCppVector samples(int n, float scale)
{
    Ipp32fcCppVector v;
    for (int i = 0; i < n; ++i)
        v.append(Ipp32fcCpp(scale * i, -scale * i + 0.5f));
    return v;
}

// {"name": "trace", "s": vector, "p": vector}
std::shared_ptr<Json> twoChannelTree(Ipp32fcCppVector const& s, Ipp32fcCppVector const& p)
{
    // The channels are held as whole vector values, so the kind of save decides their form in the
    // file: a plain save writes arrays of samples, saveWithBinary() one record per vector.
    auto tree = datalib::makeShared<Json>();
    tree->set("name", datalib::makeShared<Json>(QString("trace")));
    tree->set("s", datalib::makeShared<Json>(s));
    tree->set("p", datalib::makeShared<Json>(p));
    return tree;
}

// JSON text has no raw NUL byte, so the first one marks the end of the text and the start of the
// blob container. A file without one is parsed whole. Text that does not parse, or whose root is
// no object, gives an empty object, so a caller sees missing keys and not an error.
QJsonObject textPart(QByteArray const& file)
{
    const int nul = file.indexOf('\0');
    return QJsonDocument::fromJson(nul < 0 ? file : file.left(nul)).object();
}

// Copies the bytes out from behind the blob pointers, so that two maps compare by content. The
// stored pointers must not be null.
QMap<QByteArray, QByteArray> blobsOf(BinMap const& map)
{
    QMap<QByteArray, QByteArray> out;
    for (auto const& kv : map.m_blobs)
        out.insert(QByteArray::fromStdString(kv.first.bytes()), *kv.second);
    return out;
}

// Every node of the subtree carries exactly these blobs.
bool everyNodeCarries(Json const& node, QMap<QByteArray, QByteArray> const& blobs)
{
    if (blobsOf(node.binMap()) != blobs)
        return false;
    // Holes in an array have no node to carry blobs and are skipped.
    if (node.isArray())
        for (auto const& c : *node._arrayPtr())
            if (c && !everyNodeCarries(*c, blobs))
                return false;
    if (node.isObject())
        for (auto const& kv : *node._objectPtr())
            if (kv.second && !everyNodeCarries(*kv.second, blobs))
                return false;
    return true;
}

// Records which virtual functions the base class calls on itself. An override notes its name
// before it calls on, so an outer call stands before the inner one in calls. The using line is
// needed because declaring save here would hide base overloads such as save(path).
class TracingJsonFile : public JsonFile {
public:
    using JsonFile::save;
    QStringList calls;
    datalib::Error loadByteArray(QByteArray const& b) override
    {
        calls << "loadByteArray";
        return JsonFile::loadByteArray(b);
    }
    datalib::Error save() override
    {
        calls << "save()";
        return JsonFile::save();
    }
    datalib::Error save(QJsonDocument::JsonFormat const& f) override
    {
        calls << "save(format)";
        return JsonFile::save(f);
    }
};

} // namespace

// Most of these tests save into a temporary directory, then compare bytes, log lines and error
// codes. A saved file is JSON text, followed by a NUL byte and a BinMapFile image when there are
// blobs to embed; with a sidecar the image is a file of its own.
class TstJsonFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString path(QString const& name) const { return m_tmp->filePath(name); }

private slots:
    // Qt Test calls this before each test function and each data row. Replacing m_tmp deletes the
    // previous directory with its files, so names can be reused, and path() needs it to have run.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void sidecarNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sidecar");
        // A lower-case .json suffix is replaced, so run.json gives run.tarnbinmap. The other
        // names, run.JSON included, get the new suffix appended.
        QTest::newRow("json") << "/data/run.json"
                              << "/data/run.tarnbinmap";
        QTest::newRow("two dots") << "/data/a.b.json"
                                  << "/data/a.b.tarnbinmap";
        QTest::newRow("upper case") << "/data/run.JSON"
                                    << "/data/run.JSON.tarnbinmap";
        QTest::newRow("ofdr") << "/data/run.ofdr"
                              << "/data/run.ofdr.tarnbinmap";
        QTest::newRow("no suffix") << "/data/run"
                                   << "/data/run.tarnbinmap";
        // Replacing the suffix rebuilds the name with its directory, which is "." for a bare name.
        // Appending leaves the given text as it was, so "run.ofdr" gets no "./".
        QTest::newRow("relative json") << "run.json"
                                       << "./run.tarnbinmap";
        QTest::newRow("relative ofdr") << "run.ofdr"
                                       << "run.ofdr.tarnbinmap";
        QTest::newRow("percent") << "/data/%1.ofdr"
                                 << "/data/%1.ofdr.tarnbinmap";
    }
    void sidecarNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, sidecar);
        QCOMPARE(JsonFile::sidecarName(file), sidecar);
    }

    // ---- plain layout ------------------------------------------------------

    void plainSave()
    {
        const QString p = path("plain.json");
        JsonFile f;
        f.dataSet(QJsonObject{{"b", 1}, {"a", QJsonArray{true, "x"}}});
        zeftest::LogCapture cap;
        // Saving to a path also gives the object that name, which the later save(Compact) without
        // a path relies on.
        QCOMPARE(f.save(p), datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {written(p)});
        const QByteArray text = readFile(p);
        // The indented form ends in a newline; the compact form below does not.
        QVERIFY(text.endsWith("}\n"));
        QVERIFY(!text.contains('\0'));
        QCOMPARE(text, f.toByteArray());
        QCOMPARE(text, f.data()->toJsonQByteArray(false));

        QCOMPARE(f.save(QJsonDocument::Compact), datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {written(p)});
        QCOMPARE(readFile(p), QByteArray("{\"a\":[true,\"x\"],\"b\":1}"));

        JsonFile back;
        QCOMPARE(back.loadFilePath(p), datalib::Error(0));
        QVERIFY(back == f);
        ZEF_EXPECT_NO_LOG(cap);
    }

    void plainSaveWritesVectorsAsSampleArrays()
    {
        JsonFile f;
        f.dataSet(twoChannelTree(samples(2, 1), samples(1, 2)));
        QCOMPARE(f.save(path("v.json")), datalib::Error(0));
        const QJsonObject text = textPart(readFile(path("v.json")));
        // A plain save spreads the vector into one record per sample, so s is an array with 2
        // entries and the type name is that of the element.
        QVERIFY(text["s"].isArray());
        QCOMPARE(text["s"].toArray().size(), 2);
        QCOMPARE(text["s"].toArray()[1].toObject()["_header"].toObject()["record_type"].toString(),
                 QString("Ipp32fcCpp"));
    }

    void defaultSaveWithBinaryIsInline()
    {
        const QString p = path("inline.json");
        // The second argument says whether to read the file at once. False sets the name alone,
        // which is what a file that does not exist yet needs.
        JsonFile f(p, false);
        f.dataSet(twoChannelTree(samples(3, 1), samples(3, 2)));
        QCOMPARE(f.saveWithBinary(), datalib::Error(0));
        const QByteArray bytes = readFile(p);
        // The default format keeps the vector bytes inside the JSON text, so there is no container
        // and no NUL. Here s is one object for the whole vector with revision 1L, not the array of
        // a plain save.
        QVERIFY(!bytes.contains('\0'));
        QCOMPARE(textPart(bytes)["s"].toObject()["_header"].toObject()["record_rev"].toString(),
                 QString("1L"));
        JsonFile back(p, true);
        bool ok = false;
        QCOMPARE(back.data()->toValue<Ipp32fcCppVector>("s", &ok), samples(3, 1));
        QVERIFY(ok);
    }

    void scalarsIgnoreTheFormat()
    {
        JsonFile f(path("scalars.json"), false);
        f.dataSet(QJsonObject{{"a", 1.5}, {"b", QJsonArray{true, "x", QJsonValue()}}});
        QCOMPARE(f.saveWithBinary(), datalib::Error(0));
        const QByteArray reference = readFile(path("scalars.json"));
        // Format 8 throws when there is a vector to encode, as badFormatPassesOut() shows, but
        // passes here because nothing in the tree uses the format. Even numbers ask for a sidecar,
        // and without blobs none is written.
        for (int fmt = 0; fmt <= 9; ++fmt) {
            QCOMPARE(f.saveWithBinary(QJsonDocument::Indented, Format(fmt), fmt % 2 == 0), datalib::Error(0));
            QCOMPARE(readFile(path("scalars.json")), reference);
        }
        QVERIFY(!QFile::exists(path("scalars.tarnbinmap")));
    }

    void rootIsNotAContainer()
    {
        // QJsonDocument holds an object or an array at its root, so a null or a bare number has no
        // text form here and the save succeeds with an empty file.
        for (auto const& root : {Json(), Json(5.0)}) {
            JsonFile f;
            f.dataSet(root);
            // Earlier content is needed: an empty file afterwards proves that the save replaced it
            // and did not skip writing.
            QVERIFY(writeFile(path("r"), "earlier"));
            QCOMPARE(f.save(path("r")), datalib::Error(0));
            QCOMPARE(readFile(path("r")), QByteArray());
            QCOMPARE(f.saveWithBinary(), datalib::Error(0));
            QCOMPARE(readFile(path("r")), QByteArray());
            // With blobs on the root the file starts with the NUL byte.
            BinMap m;
            m.set("k", "v");
            f.data()->binMapSet(m);
            QCOMPARE(f.save(), datalib::Error(0));
            QCOMPARE(readFile(path("r")), QByteArray(1, '\0') + BinMapFile(m).toByteArray());
        }
    }

    // ---- embedded container --------------------------------------------------

    void twoVectorsInOneFile()
    {
        const QString p = path("trace.ofdr");
        const Ipp32fcCppVector s = samples(2000, 0.25f);
        const Ipp32fcCppVector pch = samples(1500, -1.5f);
        JsonFile f(p, false);
        f.dataSet(twoChannelTree(s, pch));
        zeftest::LogCapture cap;
        QCOMPARE(f.saveWithBinary(p, QJsonDocument::Indented, Format::BinMapZlib7, false), datalib::Error(0));
        ZEF_EXPECT_LOG(cap, {written(p)});

        const QByteArray bytes = readFile(p);
        const int nul = bytes.indexOf('\0');
        QVERIFY(nul > 0);
        QCOMPARE(bytes.at(nul - 1), '\n');
        const QJsonObject text = textPart(bytes);
        QCOMPARE(text.keys(), (QStringList{"name", "p", "s"}));
        QSet<QString> named;
        for (const char* ch : {"s", "p"}) {
            const QJsonObject rec = text[ch].toObject();
            // Revision 1XL marks a record whose bytes lie in the container, and binMapFileId is
            // the key of its blob there.
            QCOMPARE(rec["_header"].toObject()["record_rev"].toString(), QString("1XL"));
            named.insert(rec["data"].toObject()["binMapFileId"].toString());
        }
        BinMapFile container;
        // The bytes after the first NUL have to load as a container on their own. mid(nul + 1)
        // skips the separator, which belongs to neither part.
        QCOMPARE(container.loadByteArray(bytes.mid(nul + 1)), datalib::Error(0));
        QSet<QString> stored;
        for (auto const& kv : container.data()->m_blobs)
            stored.insert(kv.first.toQString());
        // Equal sets mean that no record points to a lost blob and no blob is left without a
        // record. The size check is still needed, since two channels sharing one key would also
        // give equal sets.
        QCOMPARE(stored, named);
        QCOMPARE(stored.size(), 2);

        JsonFile back;
        QCOMPARE(back.loadFilePath(p), datalib::Error(0));
        ZEF_EXPECT_NO_LOG(cap);
        bool ok = false;
        QCOMPARE(back.data()->toValue<Ipp32fcCppVector>("s", &ok), s);
        QVERIFY(ok);
        QCOMPARE(back.data()->toValue<Ipp32fcCppVector>("p", &ok), pch);
        QVERIFY(ok);
        // Loading puts the blobs of the whole container on each node, not just on the records that
        // use them.
        QVERIFY(everyNodeCarries(*back.data(), blobsOf(*container.data())));
    }

    void measurementFileRoad()
    {
        // Written on a pool thread's own file object; read by opening it directly.
        const QString p = path("m.ofdr");
        {
            JsonFile out(p, false);
            out.dataSet(twoChannelTree(samples(10, 1), samples(10, 2)));
            QCOMPARE(out.saveWithBinary(QJsonDocument::Indented, Format::BinMapZlib7, false),
                     datalib::Error(0));
        }
        JsonFile in(p, false);
        // Reaches the result of loadFilePath() by hand: open, read the bytes, close, then
        // loadByteArray(), which splits text and container itself.
        QCOMPARE(in._fileOpenRead(), datalib::Error(0));
        const QByteArray bytes = in.file().readAll();
        in.file().close();
        QCOMPARE(in.loadByteArray(bytes), datalib::Error(0));
        QCOMPARE(in.data()->toValue<Ipp32fcCppVector>("p", nullptr), samples(10, 2));
    }

    void rootBlobsMakeSaveBinary()
    {
        BinMap m;
        m.set("k", "blob");
        auto tree = datalib::makeShared<Json>(QJsonValue(QJsonObject{{"a", 1}}));
        tree->binMapSet(m);
        JsonFile f;
        f.dataSet(tree);
        // Blobs on the tree make even a plain save write the container, with the same bytes as an
        // embedded Zlib7 save. Compact text has no final newline, so the NUL follows the brace
        // directly.
        QCOMPARE(f.save(path("one"), QJsonDocument::Compact), datalib::Error(0));
        QCOMPARE(f.saveWithBinary(path("two"), QJsonDocument::Compact, Format::BinMapZlib7, false),
                 datalib::Error(0));
        QCOMPARE(readFile(path("one")), readFile(path("two")));
        QCOMPARE(readFile(path("one")), QByteArray("{\"a\":1}") + '\0' + BinMapFile(m).toByteArray());
    }

    void blobsBelowTheRootAreWritten()
    {
        BinMap m;
        m.set("deep", "bytes");
        auto tree = datalib::makeShared<Json>(QJsonValue(QJsonObject{{"a", QJsonObject{{"b", 1}}}}));
        // The blobs sit on the child alone, so the save has to walk the tree to find them; a look
        // at the root would write plain JSON.
        tree->get("a")->binMapSet(m);
        JsonFile f;
        f.dataSet(tree);
        QCOMPARE(f.save(path("deep")), datalib::Error(0));
        const QByteArray bytes = readFile(path("deep"));
        QVERIFY(bytes.contains('\0'));
        JsonFile back;
        QCOMPARE(back.loadFilePath(path("deep")), datalib::Error(0));
        // After reading, the map is on the root and the scalar too: which node held it before is
        // not kept.
        QVERIFY(everyNodeCarries(*back.data(), blobsOf(m)));
    }

    void readingContainers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("code");
        QTest::addColumn<bool>("nullTree");
        QTest::addColumn<QStringList>("blobs");
        QTest::addColumn<QStringList>("warnings");
        BinMap m;
        m.set("k", "v");
        const QByteArray image = BinMapFile(m).toByteArray();
        QTest::newRow("embedded") << QByteArray("{\"a\":1}\n") + '\0' + image << 0u << false
                                  << QStringList{"k"} << QStringList{};
        // The text is good and is kept, but no bytes follow the NUL, so the container fails with
        // 129. A nonzero code therefore does not mean an empty tree.
        QTest::newRow("ends in the NUL") << QByteArray("{\"a\":1}") + '\0' << 129u << false << QStringList{}
                                         << QStringList{"ERROR Unexpected file format version: 0"};
        QTest::newRow("starts with the NUL")
            << QByteArray(1, '\0') + image << 0u << true << QStringList{"k"} << QStringList{};
        // The split is at the first NUL. Later ones are left to the container, and one extra byte
        // after the image is tolerated.
        QTest::newRow("second NUL belongs to the container")
            << QByteArray("{\"a\":1}") + '\0' + image + '\0' << 0u << false << QStringList{"k"}
            << QStringList{};
        // Keeping 20 bytes cuts the image short. The load gives 133, the parsed text stays, and no
        // blob is attached.
        QTest::newRow("corrupt container")
            << QByteArray("{\"a\":1}") + '\0' + image.left(20) << 133u << false << QStringList{}
            << QStringList{"ERROR Corrupt file detected; offsets do not match."};
    }
    void readingContainers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, code);
        QFETCH(bool, nullTree);
        QFETCH(QStringList, blobs);
        QFETCH(QStringList, warnings);
        JsonFile f;
        // Holding the old pointer shows that loading fills the existing tree, so code that already
        // shares it sees the new content.
        const std::shared_ptr<Json> held = f.data();
        zeftest::LogCapture cap;
        QCOMPARE(f.loadByteArray(bytes), datalib::Error(code));
        QList<zeftest::LogLine> want;
        for (QString const& w : warnings)
            want.append({QtWarningMsg, w});
        ZEF_EXPECT_LOG(cap, want);
        QCOMPARE(f.data(), held); // changed in place
        QCOMPARE(f.data()->isNull(), nullTree);
        if (!nullTree)
            QCOMPARE(f.data()->toQJsonValue(), QJsonValue(QJsonObject{{"a", 1}}));
        QStringList keys;
        for (auto const& kv : f.data()->binMap().m_blobs)
            keys << kv.first.toQString();
        QCOMPARE(keys, blobs);
    }

    void unparsableTextClearsTheTree()
    {
        JsonFile f;
        // The old tree has content and blobs of its own, and the new bytes end in a complete
        // container. After the bad text neither the old nor the new blobs may remain.
        f.dataSet(QJsonObject{{"x", 1}});
        BinMap m;
        m.set("k", "v");
        f.data()->binMapSet(m);
        zeftest::LogCapture cap;
        QCOMPARE(f.loadByteArray(QByteArray("{\"a\":") + '\0' + BinMapFile(m).toByteArray()),
                 datalib::Error(129));
        const QList<zeftest::LogLine> lines = cap.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].text.startsWith("ERROR while parsing `QByteArray` offset "));
        QVERIFY(f.data()->isNull());
        QVERIFY(f.data()->binMap().m_blobs.empty());
    }

    // ---- sidecar ---------------------------------------------------------------

    void sidecarLayout()
    {
        const QString p = path("run.json");
        JsonFile f;
        f.dataSet(twoChannelTree(samples(4, 1), samples(4, 2)));
        zeftest::LogCapture cap;
        QCOMPARE(f.saveWithBinary(p, QJsonDocument::Indented, Format::BinMapZlib9, true), datalib::Error(0));
        // The sidecar comes first and the JSON that refers to it second, so a failed sidecar
        // leaves no new JSON pointing to missing blobs.
        ZEF_EXPECT_LOG(cap, {written(path("run.tarnbinmap")), written(p)});
        const QByteArray text = readFile(p);
        QVERIFY(!text.contains('\0'));
        BinMapFile side;
        QCOMPARE(side.loadFilePath(path("run.tarnbinmap")), datalib::Error(0));
        QCOMPARE(side.data()->m_blobs.size(), std::size_t(2));

        // Read back alone it is plain JSON: the records cannot find their blobs.
        JsonFile back;
        // Loading does not look for the sidecar next to the file. The text parses with code 0, and
        // the trouble shows when a vector is read.
        QCOMPARE(back.loadFilePath(p), datalib::Error(0));
        bool ok = true;
        QVERIFY(back.data()->toValue<Ipp32fcCppVector>("s", &ok).isEmpty());
        QVERIFY(!ok);
        const QString key = textPart(text)["s"].toObject()["data"].toObject()["binMapFileId"].toString();
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, "Given `BinMap` does not have expected key " + quoted(key) + "."},
                  {QtWarningMsg, "There was a problem converting the given `datalib::Json` to a "
                                 "`QVector<datalib::Ipp32fcCpp>`."},
                  {QtWarningMsg, "ERROR (129) encountered while loading JSON; returning default value."}});
    }

    void sidecarThatCannotBeWritten()
    {
        // A regular file stands where a directory is needed, so creating plain/sub fails whatever
        // rights the user has.
        QVERIFY(writeFile(path("plain"), "p"));
        const QString p = path("plain/sub/run.json");
        JsonFile f;
        f.dataSet(twoChannelTree(samples(4, 1), samples(4, 2)));
        zeftest::LogCapture cap;
        QCOMPARE(f.saveWithBinary(p, QJsonDocument::Indented, Format::BinMapZlib7, true),
                 datalib::Error(142));
        // A single warning and no written line: after the sidecar fails the JSON file is not
        // tried.
        ZEF_EXPECT_LOG(
            cap, {{QtWarningMsg, "Unable to create directories for path:   " + quoted(path("plain/sub"))}});
        QVERIFY(!QFile::exists(p));
    }

    // ---- refusals ----------------------------------------------------------------

    void refusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("warning");
        // The full path is added in refusals(), because init() makes the directory for a row after
        // this table is filled.
        QTest::newRow("conflicting blob maps")
            << 0 << "ERROR Conflicting blobs under one key; nothing written: ";
        QTest::newRow("NUL in a blob key")
            << 1 << "ERROR Blob key contains a NUL byte; nothing written: \"a\\u0000b\"";
    }
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, warning);
        const QString p = path("refused.json");
        QVERIFY(writeFile(p, "earlier"));
        auto tree =
            datalib::makeShared<Json>(QJsonValue(QJsonObject{{"x", QJsonObject{}}, {"y", QJsonObject{}}}));
        BinMap a, b;
        // Kind 0 puts the key k with two different contents on sibling nodes. The save gathers
        // blobs from the tree into one container, which cannot keep both under one key.
        if (kind == 0) {
            a.set("k", "one");
            b.set("k", "two");
            warning += quoted(p);
        } else {
            // The length 3 is required: taken as a plain C string the literal would end at the
            // NUL, and the key would be an ordinary "a".
            a.set(datalib::keys::String("a\0b", 3), "one");
        }
        tree->get("x")->binMapSet(a);
        tree->get("y")->binMapSet(b);
        JsonFile f(p, false);
        f.dataSet(tree);
        zeftest::LogCapture cap;
        // Embedded, plain and sidecar saves must refuse alike. The old content and the absent
        // sidecar below show that a refusal leaves the directory as it was.
        QCOMPARE(f.saveWithBinary(QJsonDocument::Indented, Format::BinMapZlib7, false), datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
        QCOMPARE(f.save(), datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
        QCOMPARE(f.saveWithBinary(QJsonDocument::Indented, Format::BinMapZlib7, true), datalib::Error(142));
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, warning}});
        QCOMPARE(readFile(p), QByteArray("earlier"));
        QVERIFY(!QFile::exists(JsonFile::sidecarName(p)));
    }

    void badFormatPassesOut()
    {
        const QString p = path("bad.json");
        JsonFile f(p, false);
        f.dataSet(twoChannelTree(samples(2, 1), samples(2, 1)));
        // An unknown format comes out as an exception and not as an Error, so checking the code is
        // not enough. If nothing is thrown, this string stays empty and the comparison fails.
        QString what;
        try {
            f.saveWithBinary(QJsonDocument::Indented, Format(8), false);
        } catch (std::invalid_argument const& e) {
            what = e.what();
        }
        QCOMPARE(what, QString("Unexpected format specified."));
        QVERIFY(!QFile::exists(p));
    }

    void shortWriteKeepsEarlierFile()
    {
        const QString p = path("cut.ofdr");
        QVERIFY(writeFile(p, "earlier"));
        JsonFile f(p, false);
        // 5000 samples for each channel are far more than the 1024 bytes allowed below, and Zlib0
        // keeps compression from shrinking them.
        f.dataSet(twoChannelTree(samples(5000, 1), samples(5000, 3)));
        zeftest::LogCapture cap;
        datalib::Error e = 0;
        {
            // The limit ends with this block, so it covers the save alone; e is declared outside
            // to carry the code out.
            zeftest::FileSizeLimit limit(1024);
            QVERIFY(limit.ok());
            e = f.saveWithBinary(QJsonDocument::Indented, Format::BinMapZlib0, false);
        }
        QCOMPARE(e, datalib::Error(142));
        ZEF_EXPECT_NO_LOG(cap);
        // The old content is intact, so the new bytes cannot have gone straight into the target
        // file. The return code is the one sign of the failure, as nothing is logged.
        QCOMPARE(readFile(p), QByteArray("earlier"));
    }

    // ---- the wrapper's other operations ------------------------------------------

    void loadNowAndMissingFiles()
    {
        QVERIFY(writeFile(path("a.json"), "{\"v\":2}"));
        zeftest::LogCapture cap;
        const JsonFile now(path("a.json"), true);
        QCOMPARE(now.data()->toValue<int>("v", nullptr), 2);
        const JsonFile later(path("a.json"), false);
        QVERIFY(later.data()->isNull());
        QCOMPARE(later.fileName(), path("a.json"));
        ZEF_EXPECT_NO_LOG(cap);

        JsonFile missing(path("none/x.json"), true); // its code is lost, its warning shows
        ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "File does not exist at path:   " + quoted(path("none"))}});
        QVERIFY(missing.data()->isNull());
        JsonFile f;
        f.dataSet(QJsonObject{{"keep", 1}});
        // A file that cannot be found leaves the old tree alone, unlike text that fails to parse,
        // which clears it.
        QCOMPARE(f.loadFilePath(path("none/x.json")), datalib::Error(67));
        cap.clear();
        QCOMPARE(f.data()->toValue<int>("keep", nullptr), 1);
    }

    void dataSetForms()
    {
        JsonFile f;
        // Kept to tell the kinds of dataSet() apart: Qt values are written into the existing tree,
        // so holders of this pointer see them, while a Json or a shared pointer replaces the tree
        // and leaves this one behind.
        const std::shared_ptr<Json> earlier = f.data();
        QCOMPARE(f.dataSet(QJsonObject{{"a", 1}}), datalib::Error(0));
        QCOMPARE(f.data(), earlier);
        QCOMPARE(earlier->toQJsonValue(), QJsonValue(QJsonObject{{"a", 1}}));
        QCOMPARE(f.dataSet(QJsonArray{1, 2}), datalib::Error(0));
        QCOMPARE(earlier->toQJsonValue(), QJsonValue(QJsonArray{1, 2}));
        QCOMPARE(f.dataSet(QJsonValue(3.5)), datalib::Error(0));
        QCOMPARE(earlier->toValue<double>(nullptr), 3.5);

        Json tree(QJsonValue(QJsonObject{{"b", 2}}));
        QCOMPARE(f.dataSet(tree), datalib::Error(0));
        QVERIFY(f.data() != earlier);
        auto shared = datalib::makeShared<Json>();
        QCOMPARE(f.dataSet(shared), datalib::Error(0));
        QCOMPARE(f.data(), shared);

        // Without a tree, the in-place forms start one.
        f.dataSet(std::shared_ptr<Json>());
        QCOMPARE(f.dataSet(QJsonObject{{"c", 3}}), datalib::Error(0));
        QVERIFY(f.data());
        f.dataSet(std::shared_ptr<Json>());
        // Having no tree is a valid state: it serialises to nothing, saves an empty file with
        // success, and loading creates a tree.
        QCOMPARE(f.toByteArray(), QByteArray());
        QCOMPARE(f.save(path("null")), datalib::Error(0));
        QCOMPARE(readFile(path("null")), QByteArray());
        QCOMPARE(f.loadByteArray("[1]"), datalib::Error(0));
        QVERIFY(f.data() && f.data()->isArray());
    }

    void equality()
    {
        JsonFile a, b;
        // Different names with equal trees: the name takes no part in ==.
        a.setFileName("x");
        b.setFileName("y");
        a.dataSet(QJsonObject{{"k", 1}});
        b.dataSet(QJsonObject{{"k", 1}});
        QVERIFY(a == b);
        b.dataSet(QJsonObject{{"k", 2}});
        QVERIFY(!(a == b));
        JsonFile n1, n2;
        n1.dataSet(std::shared_ptr<Json>());
        n2.dataSet(std::shared_ptr<Json>());
        QVERIFY(n1 == n2);
        // Both orders are tested, because the null tree may stand on either side and must not be
        // dereferenced.
        QVERIFY(!(n1 == a));
        QVERIFY(!(a == n1));

        JsonFile c;
        c = a;
        QCOMPARE(c.fileName(), QString("x"));
        QVERIFY(c == a);
        // Assignment gives c a tree of its own and not the pointer held by a.
        QVERIFY(c.data() != a.data());
    }

    void saveAsNames()
    {
        JsonFile f;
        f.dataSet(QJsonObject{{"a", 1}});
        // Saving under another name keeps the name the object has, except that in this form an
        // unnamed object takes the new one.
        QCOMPARE(f.saveAs(path("1.json")), datalib::Error(0));
        QCOMPARE(f.fileName(), path("1.json")); // had no name: takes it
        QCOMPARE(f.saveAs(path("2.json")), datalib::Error(0));
        QCOMPARE(f.fileName(), path("1.json"));
        QCOMPARE(f.saveAs(path("3.json"), QJsonDocument::Compact), datalib::Error(0));
        QCOMPARE(f.fileName(), path("1.json"));
        QCOMPARE(readFile(path("3.json")), QByteArray("{\"a\":1}"));

        JsonFile unnamed;
        unnamed.dataSet(QJsonObject{{"a", 1}});
        QCOMPARE(unnamed.saveAs(path("4.json"), QJsonDocument::Indented), datalib::Error(0));
        QVERIFY(unnamed.fileName().isEmpty()); // the format form always sets the old name back
        QVERIFY(QFile::exists(path("4.json")));
    }

    void baseOperationsReachTheOverrides()
    {
        QVERIFY(writeFile(path("t.json"), "{}"));
        TracingJsonFile t;
        t.loadFilePath(path("t.json"));
        QCOMPARE(t.calls, QStringList{"loadByteArray"});
        t.calls.clear();
        t.save(path("u.json"));
        // save(path) goes through the virtual save(), and that through save(format), so a subclass
        // overriding the last one is reached from both.
        QCOMPARE(t.calls, (QStringList{"save()", "save(format)"}));
        t.calls.clear();
        t.saveAs(path("v.json"));
        QCOMPARE(t.calls, (QStringList{"save()", "save(format)"}));
        t.calls.clear();
        // The file exists, so the default is passed over and its bytes go through loadByteArray()
        // as in loadFilePath().
        t.loadWithDefault(path("t.json"), Json());
        QCOMPARE(t.calls, QStringList{"loadByteArray"});
    }
};

QTEST_GUILESS_MAIN(TstJsonFile)
#include "tst_jsonfile.moc"
