// The shared application constants: fixed texts, the paths derived from the
// home directory, and that they are fixed at static initialisation.

#include "AppConstants.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

// Checks constants whose values exist before main() runs against literals, against Qt's own
// answers for the home directory, and, for two path helpers, against a table of made-up homes. The
// last test changes HOME while running and so must put it back, because the comparisons here ask
// QDir::homePath() afresh.
class TestAppConstants : public QObject {
    Q_OBJECT

private slots:
    void fixedTexts()
    {
        QCOMPARE(C_CustPath, QStringLiteral("/cust"));
        QCOMPARE(C_CtrlrLockFileNameAndPath, QStringLiteral("/tmp/zef_ctrlr_lockfile.lock"));
        QCOMPARE(C_DISCOVERY_REQUEST.toUtf8(), QByteArray("FIND_ZEF_CONTROLLER"));
        QCOMPARE(C_DISCOVERY_REQUEST.toUtf8().size(), 19);
        QCOMPARE(C_RESPONSE_PREFIX.toUtf8(), QByteArray("ZEF_CONTROLLER:"));
        QCOMPARE(C_RESPONSE_PREFIX.toUtf8().size(), 15);
    }

    void filterWidths()
    {
        const QStringList want{"0.01024", "0.00512", "0.00256", "0.00128", "0.00064", "0.00032", "0.00016"};
        // Order counts as well as content: the loop below takes each entry's predecessor as its
        // double, for example 0.00512 * 2 against 0.01024, and so starts at index 1.
        QCOMPARE(C_FilterWidths_m, want);
        // Each width is half the one before, read locale-independently.
        for (int i = 1; i < C_FilterWidths_m.size(); ++i) {
            bool ok = false;
            const double w = C_FilterWidths_m.at(i).toDouble(&ok);
            QVERIFY(ok);
            QCOMPARE(w * 2, C_FilterWidths_m.at(i - 1).toDouble());
        }
    }

    void homeDerivedPaths()
    {
        QCOMPARE(C_HomePath, QDir::homePath());
        QCOMPARE(C_DownLoadPATH, QDir::homePath() + "/Downloads");
        QCOMPARE(C_MediaPath, "/media/" + QDir(QDir::homePath()).dirName());
        // A display name, not a path.
        QCOMPARE(C_DeskTopPATH, QStandardPaths::displayName(QStandardPaths::DesktopLocation));
        QVERIFY(!C_DeskTopPATH.contains('/'));
    }

    void mediaPathIsHomeDirectoryName_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("media");
        QTest::newRow("home") << "/home/op"
                              << "/media/op";
        QTest::newRow("other parent") << "/srv/users/op"
                                      << "/media/op";
        // QDir drops the final slash, so dirName() gives "op" and not an empty text. The download
        // path is plain concatenation and keeps it: "/export/op//Downloads".
        QTest::newRow("trailing slash") << "/export/op/"
                                        << "/media/op";
        QTest::newRow("root home") << "/root"
                                   << "/media/root";
        QTest::newRow("blank in name") << "/home/my op"
                                       << "/media/my op";
    }
    void mediaPathIsHomeDirectoryName()
    {
        QFETCH(QString, home);
        QFETCH(QString, media);
        QCOMPARE(appconstants::mediaPathFor(home), media);
        // Whether or not the folder exists.
        QCOMPARE(appconstants::downloadPathFor(home), home + "/Downloads");
    }

    void valuesAreFixedAtStart()
    {
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", "/nonexistent/elsewhere");
        // The copies are taken while HOME points elsewhere; a constant worked out on each use
        // would show "/nonexistent/elsewhere" here.
        const QString home = C_HomePath, media = C_MediaPath, downloads = C_DownLoadPATH;
        // HOME goes back before the first QCOMPARE, since a failing one returns at once and would
        // leave the wrong home behind.
        qputenv("HOME", oldHome);
        QCOMPARE(home, QDir::homePath());
        QCOMPARE(media, "/media/" + QDir(QDir::homePath()).dirName());
        QCOMPARE(downloads, QDir::homePath() + "/Downloads");
    }
};

QTEST_GUILESS_MAIN(TestAppConstants)
#include "tst_appconstants.moc"
