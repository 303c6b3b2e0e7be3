// Blob map: automatic keys, replacement, shared holders and the key search rules.
#include "BinMap.h"

#include <QtTest>

#include <cstdint>
#include <stdexcept>

using datalib::BinMap;
using datalib::keys::String;

namespace {

// Gives a recognisable text for an absent key, because at() would throw and end the test without
// showing which comparison went wrong.
QByteArray blobOf(BinMap const& m, String const& k)
{
    return m.contains(k) ? *m.m_blobs.at(k) : QByteArray("<missing>");
}

} // namespace

class TstBinMap : public QObject {
    Q_OBJECT
private slots:
    void successiveAdds()
    {
        BinMap m;
        QCOMPARE(m.m_keyCounter, 0u);
        QCOMPARE(m.add("a"), String("BINMAPID_0"));
        QCOMPARE(m.add("b"), String("BINMAPID_1"));
        // The counter holds the number of the last key handed out, not the next one: after
        // BINMAPID_0 and BINMAPID_1 it is 1.
        QCOMPARE(m.m_keyCounter, 1u);
        QCOMPARE(m.add("c"), String("BINMAPID_2"));
        QCOMPARE(blobOf(m, "BINMAPID_1"), QByteArray("b"));
        QCOMPARE(m.m_blobs.size(), std::size_t(3));
    }

    void addStepsOverSetKeys()
    {
        BinMap m;
        m.set("BINMAPID_1", "x");
        // Setting a key by hand does not move the counter, even when the key looks like an
        // automatic one. It is add that notices the taken key and moves on from 0 to 2.
        QCOMPARE(m.m_keyCounter, 0u);
        QCOMPARE(m.add("a"), String("BINMAPID_0"));
        QCOMPARE(m.add("b"), String("BINMAPID_2"));
        QCOMPARE(m.m_keyCounter, 2u);
    }

    void mapFilledBySetProbesFromZero()
    {
        BinMap m;
        for (const char* k : {"BINMAPID_0", "BINMAPID_1", "BINMAPID_2", "other"})
            m.set(k, k);
        QCOMPARE(m.add("n"), String("BINMAPID_3"));
    }

    void emptyBlobReservesKey()
    {
        BinMap m;
        // An empty blob is still an entry, so its key counts as taken and the next add gets number
        // 1.
        const String k = m.add(QByteArray());
        QVERIFY(m.contains(k));
        QVERIFY(m.m_blobs.at(k)->isEmpty());
        QCOMPARE(m.add("x"), String("BINMAPID_1"));
    }

    void setReplacesAndCopiesKeepOld()
    {
        BinMap m;
        m.set("k", "old");
        // Copying the map copies pointers to the blobs. This works because set installs a new
        // holder instead of writing into the old one, so the copy keeps "old".
        const BinMap before = m;
        QCOMPARE(before.m_blobs.at("k"), m.m_blobs.at("k")); // shared holder
        QCOMPARE(&m.set("k", "new"), &m);
        QCOMPARE(m.m_blobs.size(), std::size_t(1));
        QCOMPARE(blobOf(m, "k"), QByteArray("new"));
        QCOMPARE(blobOf(before, "k"), QByteArray("old"));
    }

    void copiesHandOutTheSameNextKey()
    {
        BinMap m;
        m.add("0");
        m.add("1");
        // Copy construction and assignment both carry the counter along. From then on the maps are
        // independent, so the same key can name different blobs in each.
        BinMap copy(m);
        BinMap assigned;
        assigned = m;
        QCOMPARE(copy.add("c"), String("BINMAPID_2"));
        QCOMPARE(m.add("m"), String("BINMAPID_2"));
        QCOMPARE(assigned.add("a"), String("BINMAPID_2"));
        QCOMPARE(blobOf(copy, "BINMAPID_2"), QByteArray("c"));
        QCOMPARE(blobOf(m, "BINMAPID_2"), QByteArray("m"));
    }

    void emptyKeyIsAKey()
    {
        BinMap m;
        QVERIFY(!m.contains(""));
        m.set("", "e");
        QVERIFY(m.contains(""));
        QVERIFY(!m.contains("BINMAPID_0"));
    }

    void blobIsAnOrdinaryCopy()
    {
        QByteArray source("abc");
        BinMap m;
        const String k = m.add(source);
        // Writing to the source detaches it from the data it shares with the stored blob, so the
        // map keeps "abc".
        source[0] = 'X';
        QCOMPARE(blobOf(m, k), QByteArray("abc"));
    }

    void counterWrapsAround()
    {
        BinMap m;
        // The largest 32-bit value. It is free, so the first add uses it as it stands, and the
        // next one wraps to 0.
        m.m_keyCounter = 4294967295u;
        QCOMPARE(m.add("a"), String("BINMAPID_4294967295"));
        QCOMPARE(m.m_keyCounter, 4294967295u);
        QCOMPARE(m.add("b"), String("BINMAPID_0"));
        QCOMPARE(m.m_keyCounter, 0u);

        BinMap n;
        // The search passes 4294967294, 4294967295 and 0, all taken, and stops at 1.
        n.m_keyCounter = 4294967294u;
        n.set("BINMAPID_4294967294", "");
        n.set("BINMAPID_4294967295", "");
        n.set("BINMAPID_0", "");
        QCOMPARE(n.add("x"), String("BINMAPID_1"));
        QCOMPARE(n.m_keyCounter, 1u);
    }

    void exhaustedKeySpaceThrows()
    {
        // The same search over an 8-bit counter: all 256 keys taken.
        QSet<QString> taken;
        const auto isTaken = [&](String const& k) { return taken.contains(k.toQString()); };
        for (int i = 0; i < 256; ++i)
            taken.insert(QStringLiteral("BINMAPID_%1").arg(i));
        // Starting at 200 makes the search cover 200 to 255 and then 0 to 199 before it gives up.
        std::uint8_t counter = 200;
        QString what;
        try {
            datalib::binmap_detail::findFreeKey(counter, isTaken);
        } catch (std::length_error const& e) {
            what = e.what();
        }
        QCOMPARE(what, QString("Exceeded limit of UINT_MAX auto-generated entries."));
        // A failed search leaves the counter where it was, so a later attempt starts from the same
        // place.
        QCOMPARE(int(counter), 200);

        // One free key below the start is found after wrapping.
        taken.remove("BINMAPID_3");
        // The predicate captures the set by reference and so sees the removal. The search wraps
        // past 255 and reaches 3 after finding 0, 1 and 2 taken.
        QCOMPARE(datalib::binmap_detail::findFreeKey(counter, isTaken), String("BINMAPID_3"));
        QCOMPARE(int(counter), 3);
    }
};

QTEST_GUILESS_MAIN(TstBinMap)
#include "tst_binmap.moc"
