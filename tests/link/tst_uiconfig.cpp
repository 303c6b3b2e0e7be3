// The client settings object in a private sandbox: the settings file in and
// out byte for byte, the setter rules, checked saves, identity, the lock-file
// test, starting a fake controller program, language files and manuals. The
// real lock file, the user's settings file and the desktop are never touched.

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "UIConfig.h"
#include "UIConfigSandbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtQml/qqml.h>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

// Makes QHostAddress a metatype, and with it QList<QHostAddress>, which clientIPAddressFrom_data()
// uses as a column type.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

const QString C_Ctor = QStringLiteral("UIConfig::UIConfig(QObject*)");
const QList<QHostAddress> C_Hosts{QHostAddress("127.0.0.1"), QHostAddress("192.0.2.10"), QHostAddress("::1"),
                                  QHostAddress("127.0.0.2"), QHostAddress("198.51.100.7")};
const QString C_HostsText = QStringLiteral("192.0.2.10, 127.0.0.2, 198.51.100.7");

// A file that cannot be opened reads as a null array, which QCOMPARE treats as equal to an empty
// one. Tests that care about the difference ask QFile::exists() as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so old content does not survive. The file is closed when f goes out of
    // scope, before the caller builds a UIConfig that reads it.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray settingsLine(const QByteArray& json)
{
    // A saved settings file is one line of compact JSON ended by CR LF. Test input written without
    // this ending makes it visible whether the object has saved the file.
    return json + "\r\n";
}

using Sandbox = zeftest::UIConfigSandbox;

// Every signal of the object, in order, as text; sandbox paths read $ROOT.
struct Recorder {
    // One list for all signals, so a comparison checks the order between different signals too,
    // which separate signal spies would not show.
    QStringList events;
    // The sandbox folder differs from test to test. init() sets this before an object exists, so
    // expected texts can be fixed strings such as "$ROOT/home/.zef.ini".
    QString root;

    static QString text(bool b) { return b ? "true" : "false"; }
    // replace() changes its string in place, hence the copy of the const argument.
    void add(const QString& e) { events << QString(e).replace(root, "$ROOT"); }
    // Hands over the events and empties the list, so the next comparison sees just what happened
    // in between.
    QStringList take() { return std::exchange(events, {}); }

    // The lambdas hold a pointer to this recorder and have no context object, so the connections
    // last as long as the UIConfig. The recorder must outlive it; as a member of the test class it
    // outlives objects local to a test.
    void attach(UIConfig* c)
    {
        QObject::connect(c, &UIConfig::ipAddressChanged, [this] { add("ipAddressChanged"); });
        QObject::connect(c, &UIConfig::autoConnectChanged, [this] { add("autoConnectChanged"); });
        QObject::connect(c, &UIConfig::connectToControllerChanged,
                         [this] { add("connectToControllerChanged"); });
        QObject::connect(c, &UIConfig::languageChanged, [this] { add("languageChanged"); });
        QObject::connect(c, &UIConfig::sig_omspPort,
                         [this](int p) { add(QString("sig_omspPort(%1)").arg(p)); });
        QObject::connect(c, &UIConfig::sig_useLocalController,
                         [this](bool b) { add(QString("sig_useLocalController(%1)").arg(text(b))); });
        QObject::connect(c, &UIConfig::sig_autoStartController,
                         [this](bool b) { add(QString("sig_autoStartController(%1)").arg(text(b))); });
        QObject::connect(c, &UIConfig::sig_enableKillController,
                         [this](bool b) { add(QString("sig_enableKillController(%1)").arg(text(b))); });
        QObject::connect(c, &UIConfig::sig_controllerAlreadyRunningAtStart, [this](bool b) {
            add(QString("sig_controllerAlreadyRunningAtStart(%1)").arg(text(b)));
        });
        QObject::connect(c, &UIConfig::sig_error,
                         [this](int e, const QString& a) { add(QString("sig_error(%1,%2)").arg(e).arg(a)); });
        QObject::connect(c, &UIConfig::sig_languageInstalled,
                         [this](const QString& l) { add("sig_languageInstalled(" + l + ")"); });
        QObject::connect(c, &UIConfig::sig_okToOverWriteLanguageFile,
                         [this](const QString& a, const QString& b) {
                             add("sig_okToOverWriteLanguageFile(" + a + "," + b + ")");
                         });
        QObject::connect(c, &UIConfig::sig_productionLocations, [this](const QStringList& l) {
            add("sig_productionLocations(" + l.join(',') + ")");
        });
    }
};

// setUrlHandler() calls its receiver by slot name, so this has to be a QObject with a slot
// open(QUrl).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Each test works on a new sandbox, recorder state and log capture, set up by init(). A typical
// test prepares files in the sandbox, builds the object with make(), consumes or clears the
// start-up log, compares the recorded signals with take(), and then looks at getters and file
// bytes.
class TestUIConfig : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_box;
    // Whatever a test leaves in here fails it in cleanup(), so log lines must be matched with
    // ZEF_EXPECT_LOG or dropped with clear().
    std::unique_ptr<zeftest::LogCapture> m_log;
    Recorder m_rec;
    UrlCatcher m_urls;

    // Builds the object with the recorder attached before anything is emitted.
    std::unique_ptr<UIConfig> make(UIConfig::Environment env)
    {
        // The constructor already emits, for example sig_useLocalController(false) on a fresh
        // start. Connecting after make_unique returned would miss those signals.
        env.connectEarly = [this](UIConfig* c) { m_rec.attach(c); };
        return std::make_unique<UIConfig>(std::move(env));
    }
    std::unique_ptr<UIConfig> make() { return make(m_box->env()); }
    std::unique_ptr<UIConfig> makeWithArguments(const QStringList& arguments)
    {
        // The list stands for the whole command line, so the program name comes first, as in
        // {"zef", "-k"}.
        return make(m_box->env(arguments));
    }

    // The constructor's one information line, depending on whether the controller program was
    // found. The two spaces before the quoted path belong to the expected text.
    QList<zeftest::LogLine> startLog(bool program) const
    {
        if (program)
            return {{QtInfoMsg, C_Ctor + " Found local ZEF_Server:  \"" + m_box->program() + "\""}};
        return {{QtInfoMsg, C_Ctor + " No local ZEF Server"}};
    }

    // The lock-file result is announced once the event loop runs.
    void waitForStartNotice()
    {
        // Matches the notice with either value, since the text ends at the opening bracket.
        // Everything recorded up to then is dropped, so that the late notice cannot slip into a
        // later comparison.
        QTRY_VERIFY(m_rec.events.join(';').contains("sig_controllerAlreadyRunningAtStart("));
        m_rec.take();
    }

private slots:
    void initTestCase()
    {
        // Manuals open here, never in a real viewer.
        QDesktopServices::setUrlHandler("file", &m_urls, "open");
    }
    // The handler is process-wide and points to m_urls, so it is removed while that member still
    // exists.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void init()
    {
        // The sandbox comes first because the recorder needs its path. The log capture starts last
        // and so leaves out messages from the setup itself.
        m_box = std::make_unique<Sandbox>();
        QVERIFY(m_box->root.isValid());
        m_rec.events.clear();
        m_rec.root = m_box->root.path();
        m_urls.urls.clear();
        m_log = std::make_unique<zeftest::LogCapture>();
    }
    void cleanup()
    {
        // By now the test function has returned and its local UIConfig objects are gone, so
        // messages from their destruction count as well.
        ZEF_EXPECT_NO_LOG(*m_log);
        m_log.reset();
        m_box.reset();
    }

    // ---- settings file ------------------------------------------------------

    void settingsFile_data()
    {
        // Null and empty mean different things here: null leaves the file out, while
        // QByteArray("") creates a file of zero bytes, which reads as an error.
        QTest::addColumn<QByteArray>("fileIn"); // null: no file
        QTest::addColumn<bool>("program");
        QTest::addColumn<QByteArray>("fileAfterStart"); // null: no file
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<bool>("connectToController");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("useLocal");
        QTest::addColumn<QStringList>("locations");
        QTest::addColumn<QString>("clientIP");
        QTest::addColumn<QStringList>("events");
        // What the file holds after one more save at the end of the test. It shows what the object
        // kept in memory, while fileAfterStart shows what construction alone did to the disk.
        QTest::addColumn<QByteArray>("rewritten");

        const QByteArray none;
        // The keys come out in alphabetical order because QJsonObject keeps them sorted.
        // "langugage" is the key as the files really spell it.
        const QByteArray defaults = settingsLine(
            R"({"autoconnect":false,"controller ip":"","langugage":"en","localController":false})");
        const QString err = "sig_error(95,$ROOT/home/.zef.ini)";
        const QString useFalse = "sig_useLocalController(false)", useTrue = "sig_useLocalController(true)";

        // With the program present and no settings file, local use is switched on by itself:
        // loopback address, automatic connection, and an immediate save.
        const QByteArray localFresh = settingsLine(
            R"({"autoconnect":true,"controller ip":"127.0.0.1","langugage":"en","localController":true})");
        // Nothing is written on this start, yet sig_useLocalController(false) is still emitted.
        // The location list stays empty because no file was read.
        QTest::newRow("fresh start, no program")
            << none << false << none << "" << false << false << "en" << false << QStringList{} << C_HostsText
            << QStringList{useFalse} << defaults;
        // autoConnect becomes true here, but connectToController stays false: in these rows it is
        // set when both the switch and an address come from the file.
        QTest::newRow("fresh start, program")
            << none << true << localFresh << "127.0.0.1" << true << false << "en" << true << QStringList{}
            << "127.0.0.1" << QStringList{"ipAddressChanged", "autoConnectChanged", useTrue} << localFresh;

        const QByteArray full = settingsLine(
            R"({"autoconnect":true,"controller ip":"10.1.2.3","langugage":"de","localController":true})");
        // The stored localController is true, but without the program it counts as false. The file
        // keeps its true until the next save, which writes false.
        QTest::newRow("full file, no program")
            << full << false << full << "10.1.2.3" << true << true << "de" << false << QStringList{"Tarn"}
            << C_HostsText << QStringList{"connectToControllerChanged", useFalse}
            << settingsLine(
                   R"({"autoconnect":true,"controller ip":"10.1.2.3","langugage":"de","localController":false})");
        // Without the CR LF, so the ending in the file afterwards proves that the start has
        // written it.
        const QByteArray fullNoCrLf =
            R"({"autoconnect":true,"controller ip":"10.1.2.3","langugage":"de","localController":true})";
        QTest::newRow("full file, program: the setter writes")
            << fullNoCrLf << true << full << "10.1.2.3" << true << true << "de" << true << QStringList{"Tarn"}
            << "127.0.0.1" << QStringList{"connectToControllerChanged", useTrue} << full;
        // Also without the ending, and here the bytes must stay as they are: the stored false
        // equals the initial value, so neither a signal nor a save follows.
        const QByteArray localOff =
            R"({"autoconnect":false,"controller ip":"10.1.2.3","langugage":"en","localController":false})";
        QTest::newRow("program, local use off: equal value writes nothing")
            << localOff << true << localOff << "10.1.2.3" << false << false << "en" << false
            << QStringList{"Tarn"} << C_HostsText << QStringList{} << settingsLine(localOff);

        // With no address there is nothing to connect to. autoConnect() still returns true, but
        // the next save writes "autoconnect":false. "Tarn" is the location list of a readable file
        // that has no usable list of its own.
        QTest::newRow("autoconnect without address")
            << QByteArray(R"({"autoconnect":true,"controller ip":"","langugage":"en"})") << false
            << QByteArray(R"({"autoconnect":true,"controller ip":"","langugage":"en"})") << "" << true
            << false << "en" << false << QStringList{"Tarn"} << C_HostsText << QStringList{} << defaults;
        QTest::newRow("autoconnect without ip key")
            << QByteArray(R"({"autoconnect":true})") << false << QByteArray(R"({"autoconnect":true})") << ""
            << true << false << "en" << false << QStringList{"Tarn"} << C_HostsText << QStringList{}
            << defaults;
        // An empty language in the file becomes "en". The setter is different: setLanguage("")
        // stores the empty string, as persistedSetters() shows.
        QTest::newRow("empty language gives en")
            << QByteArray(R"({"langugage":""})") << false << QByteArray(R"({"langugage":""})") << "" << false
            << false << "en" << false << QStringList{"Tarn"} << C_HostsText << QStringList{} << defaults;
        // The correctly spelled key is ignored, so "de" is not picked up. Changing the key would
        // lose the language in existing settings files.
        QTest::newRow("the key is spelled langugage")
            << QByteArray(R"({"language":"de"})") << false << QByteArray(R"({"language":"de"})") << ""
            << false << false << "en" << false << QStringList{"Tarn"} << C_HostsText << QStringList{}
            << defaults;
        const QByteArray wrongTypes =
            R"({"autoconnect":"yes","controller ip":5,"langugage":7,"localController":"true","production locations":"A"})";
        // No conversion takes place: "yes" is not true and 5 is not an address. The
        // localController key is present, even though with a wrong type, so its setter runs and
        // emits false. Rows whose file lacks the key show no such signal.
        QTest::newRow("wrong types read as defaults")
            << wrongTypes << false << wrongTypes << "" << false << false << "en" << false
            << QStringList{"Tarn"} << C_HostsText << QStringList{useFalse} << defaults;

        const QByteArray locations =
            R"({"production locations":[{"location":"A"},{"location":"B"},5,{"x":1},{"location":7},[]]})";
        // Six entries give three names: A, B and one empty name out of the four malformed ones.
        // The empty name is kept and written back like the others.
        QTest::newRow("production locations")
            << locations << false << locations << "" << false << false << "en" << false
            << QStringList{"A", "B", ""} << C_HostsText << QStringList{}
            << settingsLine(
                   R"({"autoconnect":false,"controller ip":"","langugage":"en","localController":false,)"
                   R"("production locations":[{"location":"A"},{"location":"B"},{"location":""}]})");
        // A list with a single location is readable but left out of the save. Two or more are
        // written, as the rows before and after show.
        QTest::newRow("one production location is not written")
            << QByteArray(R"({"production locations":[{"location":"Only"}]})") << false
            << QByteArray(R"({"production locations":[{"location":"Only"}]})") << "" << false << false << "en"
            << false << QStringList{"Only"} << C_HostsText << QStringList{} << defaults;
        const QByteArray carried =
            R"({"autoconnect":true,"controller ip":"10.0.0.9","langugage":"fr","localController":true,)"
            R"("production locations":[{"location":"A"},{"location":"B"}]})";
        // The start saves because of localController. Locations, language and address must have
        // been read before that save, or it would overwrite them with defaults.
        QTest::newRow("the local-controller write carries everything read")
            << carried << true << settingsLine(carried) << "10.0.0.9" << true << true << "fr" << true
            << QStringList{"A", "B"} << "127.0.0.1" << QStringList{"connectToControllerChanged", useTrue}
            << settingsLine(carried);

        // The garbage in the second line does no harm while reading, but it is gone after the next
        // save, which replaces the whole file.
        QTest::newRow("only the first line is read")
            << QByteArray("{\"langugage\":\"de\"}\n{garbage\n") << false
            << QByteArray("{\"langugage\":\"de\"}\n{garbage\n") << "" << false << false << "de" << false
            << QStringList{"Tarn"} << C_HostsText << QStringList{}
            << settingsLine(
                   R"({"autoconnect":false,"controller ip":"","langugage":"de","localController":false})");
        const QByteArray indented =
            QJsonDocument(QJsonObject{{"controller ip", "10.9.9.9"}, {"autoconnect", true}})
                .toJson(QJsonDocument::Indented);
        // Follows from reading one line: the first line of indented JSON is just "{", which does
        // not parse. The valid settings below it are not used and the defaults apply.
        QTest::newRow("indented file fails")
            << indented << false << indented << "" << false << false << "en" << false << QStringList{}
            << C_HostsText << QStringList{err} << defaults;
        QTest::newRow("not JSON") << QByteArray("hello\r\n") << false << QByteArray("hello\r\n") << ""
                                  << false << false << "en" << false << QStringList{} << C_HostsText
                                  << QStringList{err} << defaults;
        // A file of zero bytes counts as damaged, unlike a missing one: it gives the error signal,
        // and the file stays empty until a save.
        QTest::newRow("empty file") << QByteArray("") << false << QByteArray("") << "" << false << false
                                    << "en" << false << QStringList{} << C_HostsText << QStringList{err}
                                    << defaults;
        // Valid JSON, so there is no error. The document has no object, hence no keys, and it
        // reads like a file with an empty object.
        QTest::newRow("array root has no keys")
            << QByteArray("[1,2]\r\n") << false << QByteArray("[1,2]\r\n") << "" << false << false << "en"
            << false << QStringList{"Tarn"} << C_HostsText << QStringList{} << defaults;
        const QByteArray escaped = QStringLiteral("{\"langugage\":\"a\\\"b\\\\c \u00fc\"}").toUtf8();
        QTest::newRow("escaped UTF-8")
            << escaped << false << escaped << "" << false << false << QStringLiteral("a\"b\\c \u00fc")
            << false << QStringList{"Tarn"} << C_HostsText << QStringList{}
            << settingsLine(QStringLiteral("{\"autoconnect\":false,\"controller ip\":\"\",\"langugage\":"
                                           "\"a\\\"b\\\\c \u00fc\",\"localController\":false}")
                                .toUtf8());
    }
    void settingsFile()
    {
        QFETCH(QByteArray, fileIn);
        QFETCH(bool, program);
        QFETCH(QByteArray, fileAfterStart);
        QFETCH(QString, ip);
        QFETCH(bool, autoConnect);
        QFETCH(bool, connectToController);
        QFETCH(QString, language);
        QFETCH(bool, useLocal);
        QFETCH(QStringList, locations);
        QFETCH(QString, clientIP);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, rewritten);

        if (!fileIn.isNull())
            QVERIFY(writeAll(m_box->settings(), fileIn));
        if (program)
            QVERIFY(m_box->installProgram());

        auto cfg = make();
        // The log and the signals are checked before any getter or setter is called, so they
        // belong to construction alone.
        ZEF_EXPECT_LOG(*m_log, startLog(program));
        QCOMPARE(m_rec.take(), events);
        // Checked on its own because readAll() gives an empty result for a missing file as well as
        // for an empty one.
        QCOMPARE(QFile::exists(m_box->settings()), !fileAfterStart.isNull());
        QCOMPARE(readAll(m_box->settings()), fileAfterStart);

        QCOMPARE(cfg->ipAddress(), ip);
        QCOMPARE(cfg->autoConnect(), autoConnect);
        QCOMPARE(cfg->connectToController(), connectToController);
        QCOMPARE(cfg->language(), language);
        // localController() tells whether the program was found, useLocalController() whether it
        // is to be used. The second can be false while the first is true.
        QCOMPARE(cfg->localController(), program);
        QCOMPARE(cfg->useLocalController(), useLocal);
        QCOMPARE(cfg->productionLocations(), locations);
        QCOMPARE(cfg->clientIPAddress(), clientIP);

        // Any persisted setter rewrites the whole file from memory.
        cfg->setLanguage(cfg->language());
        // Setting the language to its present value still emits and saves, which makes it a way to
        // force a save without changing the state.
        QCOMPARE(m_rec.take(), QStringList{"languageChanged"});
        QCOMPARE(readAll(m_box->settings()), rewritten);
        // Checks the table rather than the object: the expected text must be one line with the
        // right ending.
        QVERIFY(rewritten.endsWith("}\r\n") && rewritten.count('\n') == 1);

        // The start-up notice comes once the event loop runs.
        QTRY_COMPARE(m_rec.events, QStringList{"sig_controllerAlreadyRunningAtStart(false)"});
        m_rec.take();
        QCOMPARE(cfg->connectToController(), connectToController);
    }

    // Only a whole address is kept: a partial one would be connected to at
    // start (Qt's node crashes on "10.0.0.", reads "1.2.3" as 1.2.0.3).
    void storedAddressMustBeWhole_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("whole");

        QTest::newRow("whole") << "10.0.0.1" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("trailing dot") << "10.0.0." << false;
        QTest::newRow("three numbers") << "1.2.3" << false;
        // Classic address parsers accept this short form as 127.0.0.1. Here four numbers are
        // required.
        QTest::newRow("two numbers") << "127.1" << false;
        QTest::newRow("one number and dot") << "1." << false;
        QTest::newRow("two numbers and dot") << "1.2." << false;
        // Classic parsers read a leading zero as octal, so 010 would mean 8. The form is refused
        // instead of being interpreted.
        QTest::newRow("leading zero") << "010.0.0.1" << false;
        QTest::newRow("number too large") << "10.0.0.256" << false;
        QTest::newRow("space") << " 10.0.0.1" << false;
        QTest::newRow("name") << "localhost" << false;
        QTest::newRow("IPv6") << "::1" << false;
    }
    void storedAddressMustBeWhole()
    {
        QFETCH(QString, stored);
        QFETCH(bool, whole);

        // Compact form keeps the JSON on one line, which is as far as the reader looks.
        // autoconnect is true in all rows, so connectToController depends on the address alone.
        const QByteArray line =
            QJsonDocument(QJsonObject{{"autoconnect", true}, {"controller ip", stored}, {"langugage", "en"}})
                .toJson(QJsonDocument::Compact);
        QVERIFY(writeAll(m_box->settings(), line));
        auto cfg = make();
        // The order of the two lines matters: the search for the controller program is logged
        // first, then the warning from reading the file.
        QList<zeftest::LogLine> want = startLog(false);
        if (!whole)
            want.append({QtWarningMsg, QStringLiteral("UIConfig::readIniFile(): WARNING ignoring the stored "
                                                      "controller address \"%1\": not a whole IPv4 address")
                                           .arg(stored)});
        ZEF_EXPECT_LOG(*m_log, want);
        QCOMPARE(cfg->ipAddress(), whole ? stored : QString());
        QCOMPARE(cfg->connectToController(), whole);
        QCOMPARE(readAll(m_box->settings()), line); // reading writes nothing
        // The notice has to be out of the way before the setter's signals are compared.
        waitForStartNotice();

        // The setter takes the same forms only; a refused one stores and writes nothing.
        cfg->setIpAddress("10.9.9.9");
        QCOMPARE(m_rec.take(), QStringList{"ipAddressChanged"});
        const QByteArray written = readAll(m_box->settings());
        cfg->setIpAddress(stored);
        if (whole) {
            QCOMPARE(m_rec.take(), QStringList{"ipAddressChanged"});
            QCOMPARE(cfg->ipAddress(), stored);
        } else {
            // A refusal logs a warning but emits nothing, neither the change signal nor sig_error.
            ZEF_EXPECT_LOG(*m_log, {{QtWarningMsg, QStringLiteral("UIConfig::setIpAddress(const QString&): "
                                                                  "WARNING refusing \"%1\": not a whole IPv4 "
                                                                  "address")
                                                       .arg(stored)}});
            QVERIFY(m_rec.take().isEmpty());
            QCOMPARE(cfg->ipAddress(), QStringLiteral("10.9.9.9"));
            QCOMPARE(readAll(m_box->settings()), written);
        }
    }

    void settingsLiveInTheHomeDirectory()
    {
        // HOME is put back before the first comparison. A failing QCOMPARE returns from the
        // function at once and would otherwise leave the later tests with the sandbox as their
        // home.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", m_box->home.toUtf8());
        const UIConfig::Environment env = UIConfig::Environment::fromSystem();
        qputenv("HOME", oldHome);
        QCOMPARE(env.settingsFilePath, m_box->home + "/.zef.ini");
        // Only the path text is compared. No object is built from this environment, so the real
        // lock file is not opened.
        QCOMPARE(env.lockFilePath, QStringLiteral("/tmp/zef_ctrlr_lockfile.lock"));
        QCOMPARE(env.applicationDirPath, QCoreApplication::applicationDirPath());
        QCOMPARE(env.arguments, QCoreApplication::arguments());
    }

    // ---- setters ------------------------------------------------------------

    void persistedSetters()
    {
        auto cfg = make();
        // The start-up line is covered by settingsFile(); here it just has to go, or cleanup()
        // would fail on it.
        m_log->clear();
        m_rec.take();
        // Without the program a fresh start writes nothing, so a file found later must come from a
        // setter.
        QVERIFY(!QFile::exists(m_box->settings()));

        cfg->setIpAddress(""); // ignored entirely
        QVERIFY(m_rec.take().isEmpty());
        QVERIFY(!QFile::exists(m_box->settings()));

        cfg->setIpAddress("10.0.0.5");
        // Persisted setters do not compare with the old value, so two equal calls give two
        // signals.
        cfg->setIpAddress("10.0.0.5"); // equal: stored and written again
        QCOMPARE(m_rec.take(), (QStringList{"ipAddressChanged", "ipAddressChanged"}));
        cfg->setAutoConnect(true);
        cfg->setAutoConnect(true);
        QCOMPARE(m_rec.take(), (QStringList{"autoConnectChanged", "autoConnectChanged"}));
        cfg->setLanguage("");
        QCOMPARE(m_rec.take(), QStringList{"languageChanged"});
        QCOMPARE(cfg->language(), QString());
        QCOMPARE(
            readAll(m_box->settings()),
            settingsLine(
                R"({"autoconnect":true,"controller ip":"10.0.0.5","langugage":"","localController":false})"));

        // Not persisted: equal values do nothing.
        cfg->setOmspPort(0);
        // The port starts at 0, so the call before this one is silent, and of the two calls with
        // 7000 the first one emits. The same rule reduces the five calls on the two switches to
        // two signals.
        cfg->setOmspPort(7000);
        cfg->setOmspPort(7000);
        cfg->setAutoStartController(false);
        cfg->setAutoStartController(true);
        cfg->setEnableKillController(false);
        cfg->setEnableKillController(true);
        cfg->setEnableKillController(true);
        // Replaces and announces even an equal list; written with the next save.
        cfg->setProductionLocations({"X", "Y"});
        cfg->setProductionLocations({"X", "Y"});
        QCOMPARE(m_rec.take(), (QStringList{"sig_omspPort(7000)", "sig_autoStartController(true)",
                                            "sig_enableKillController(true)", "sig_productionLocations(X,Y)",
                                            "sig_productionLocations(X,Y)"}));
        QCOMPARE(cfg->omspPort(), 7000);
        QVERIFY(cfg->autoStartController() && cfg->enableKillController());
        // The locations are in memory but not in the file yet. The setLanguage() call below saves
        // them along with everything else.
        QVERIFY(!readAll(m_box->settings()).contains("production"));
        cfg->setLanguage("en");
        QCOMPARE(
            readAll(m_box->settings()),
            settingsLine(
                R"({"autoconnect":true,"controller ip":"10.0.0.5","langugage":"en","localController":false,)"
                R"("production locations":[{"location":"X"},{"location":"Y"}]})"));
        m_rec.take();
    }

    void useLocalControllerSetter()
    {
        {
            // Without the program: false on every call, never written.
            auto cfg = make();
            m_log->clear();
            m_rec.take();
            // The request for true is answered with a false signal, so a user interface that has
            // already moved its switch is told to put it back.
            cfg->setUseLocalController(true);
            cfg->setUseLocalController(false);
            QCOMPARE(m_rec.take(),
                     (QStringList{"sig_useLocalController(false)", "sig_useLocalController(false)"}));
            QVERIFY(!cfg->useLocalController());
            QVERIFY(!QFile::exists(m_box->settings()));
            // Inside the block because the notice comes from this object, which must still exist
            // when the event loop runs.
            waitForStartNotice();
        }
        // The program is installed after the first object is gone. Its presence is a constant
        // property, so a new object is needed to see it.
        QVERIFY(m_box->installProgram());
        // The second object must find no settings file, so that local use is switched on by
        // default and the next call with true is an equal value.
        QVERIFY(QFile::remove(m_box->settings()) || !QFile::exists(m_box->settings()));
        auto cfg = make();
        m_rec.take();
        const QByteArray before = readAll(m_box->settings());
        cfg->setUseLocalController(true); // equal: nothing
        QVERIFY(m_rec.take().isEmpty());
        cfg->setUseLocalController(false);
        QCOMPARE(m_rec.take(), QStringList{"sig_useLocalController(false)"});
        QVERIFY(!cfg->useLocalController());
        // Switching local use off changes that one value. The loopback address and autoconnect,
        // set together with it at the start, stay in the file.
        QCOMPARE(readAll(m_box->settings()),
                 QByteArray(before).replace("\"localController\":true", "\"localController\":false"));
        m_log->clear();
    }

    void failedSaveKeepsValueAndFile()
    {
        QVERIFY(m_box->installProgram());
        auto cfg = make();
        m_log->clear();
        m_rec.take();
        // The start with the program present has already saved once. This is the content that the
        // failing saves must leave alone.
        const QByteArray good = readAll(m_box->settings());
        QVERIFY(good.startsWith("{\"autoconnect\":true"));

        {
            // Saves fail while this object exists; the closing brace ends that. A settings line
            // begins with {"autoconnect":true, which alone takes 19 bytes, so a complete one does
            // not fit in 16.
            zeftest::FileSizeLimit limit(16);
            QVERIFY(limit.ok());
            cfg->setIpAddress("10.20.30.40");
            cfg->setAutoConnect(false);
            cfg->setLanguage("de");
            cfg->setUseLocalController(false);
        }
        const QString err = "sig_error(95,$ROOT/home/.zef.ini)";
        // Four setters, four errors and no change signals: a failed save emits sig_error in place
        // of the setter's own signal.
        QCOMPARE(m_rec.take(), (QStringList{err, err, err, err}));
        QCOMPARE(readAll(m_box->settings()), good);
        // The settings file must be the sole entry in the folder, so a failed save may not leave a
        // temporary file behind.
        QCOMPARE(QDir(m_box->home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{".zef.ini"});
        // The values stay in memory and go out with the next good save.
        QCOMPARE(cfg->ipAddress(), QStringLiteral("10.20.30.40"));
        QVERIFY(!cfg->autoConnect());
        QCOMPARE(cfg->language(), QStringLiteral("de"));
        QVERIFY(!cfg->useLocalController());
        // One good save writes the three values that failed before as well, because a save puts
        // out the complete state.
        cfg->setAutoConnect(true);
        QCOMPARE(
            readAll(m_box->settings()),
            settingsLine(
                R"({"autoconnect":true,"controller ip":"10.20.30.40","langugage":"de","localController":false})"));
        m_rec.take();
    }

    void unopenableSettingsFile()
    {
        // A directory where the file should be: reading and writing both fail.
        QVERIFY(QDir().mkpath(m_box->settings()));
        QVERIFY(m_box->installProgram());
        auto cfg = make();
        m_log->clear();
        const QString err = "sig_error(95,$ROOT/home/.zef.ini)";
        QCOMPARE(m_rec.take(), QStringList{err});
        // The program is installed, but local use stays off. Switching it on by default is for a
        // missing file, not for one that exists and cannot be read.
        QVERIFY(!cfg->useLocalController() && !cfg->autoConnect() && !cfg->connectToController());
        QCOMPARE(cfg->productionLocations(), QStringList{});
        QCOMPARE(cfg->language(), QStringLiteral("en"));

        cfg->setIpAddress("10.0.0.1");
        cfg->setUseLocalController(true);
        // Both values are kept in memory although neither could be saved, as the two getters below
        // confirm.
        QCOMPARE(m_rec.take(), (QStringList{err, err}));
        QCOMPARE(cfg->ipAddress(), QStringLiteral("10.0.0.1"));
        QVERIFY(cfg->useLocalController());
        QVERIFY(QFileInfo(m_box->settings()).isDir());

        // A home directory that is missing altogether.
        UIConfig::Environment env = m_box->env();
        // Saving does not create the parent folder; it reports the path it was given.
        env.settingsFilePath = m_box->root.path() + "/nohome/.zef.ini";
        // m_rec is now attached to both objects and records the signals of either. The failing
        // first save of this one is dropped by the take() below.
        auto other = make(env);
        m_log->clear();
        m_rec.take();
        other->setAutoConnect(true);
        QCOMPARE(m_rec.take(), QStringList{"sig_error(95,$ROOT/nohome/.zef.ini)"});
        waitForStartNotice();
    }

    void settingsPathThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("directory") << "dir";
        QTest::newRow("10 MiB single line") << "long";
    }
    void settingsPathThatIsNoRegularFile()
    {
        // Each would block the start or read without bound if opened as a
        // file; each reads as a file that cannot be read, and stays as it was.
        QFETCH(QString, kind);
        const QString path = m_box->settings();
        // Valid JSON, since spaces before the closing brace are allowed. 10 << 20 is 10485760
        // spaces, so only the length can be the reason for refusing it. If the line were read, the
        // language would be "de" and not the "en" expected below.
        const QByteArray longLine = "{\"langugage\":\"de\"" + QByteArray(10 << 20, ' ') + "}\r\n";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "dir")
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(writeAll(path, longLine));
        QVERIFY(m_box->installProgram());

        auto cfg = make();
        ZEF_EXPECT_LOG(*m_log, startLog(true));
        // One error and nothing else. The installed program does not lead to a save that would
        // replace the object at this path.
        QCOMPARE(m_rec.take(), QStringList{"sig_error(95,$ROOT/home/.zef.ini)"});
        QCOMPARE(cfg->ipAddress(), QString());
        QVERIFY(!cfg->autoConnect() && !cfg->connectToController() && !cfg->useLocalController());
        QCOMPARE(cfg->language(), QStringLiteral("en"));
        QCOMPARE(cfg->productionLocations(), QStringList{});

        const QFileInfo after(path);
        if (kind == "fifo") {
            struct stat st;
            // lstat() looks at the entry itself without opening it. Reading the FIFO here would
            // block the test, as no one writes to it.
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        } else if (kind == "zero") {
            // The link must still be a link. A save through a temporary file and a rename would
            // have put a regular file in its place.
            QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
        } else if (kind == "dir") {
            QVERIFY(after.isDir());
        } else {
            QCOMPARE(readAll(path), longLine);
        }
        // QDir::System is needed for FIFOs and links to devices to be listed; without it those
        // rows would see an empty folder.
        QCOMPARE(QDir(m_box->home)
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{".zef.ini"});
        waitForStartNotice();
    }

    // ---- identity -----------------------------------------------------------

    void identity()
    {
        auto cfg = makeWithArguments({"zef", "-k"});
        ZEF_EXPECT_LOG(*m_log, startLog(false));
        // "-k" switches the kill permission on and is announced after the local-controller state.
        QCOMPARE(m_rec.take(),
                 (QStringList{"sig_useLocalController(false)", "sig_enableKillController(true)"}));
        QVERIFY(cfg->enableKillController());

        const QString pid = QString::number(QCoreApplication::applicationPid());
        // The identifier has three parts: eight hex digits from the machine id, the process id,
        // and the time in milliseconds. The time is accepted within 60000 ms, one minute, of now.
        const QRegularExpression form("^([0-9a-f]{8})-" + pid + "-([0-9]+)$");
        const QRegularExpressionMatch m = form.match(cfg->connectionId());
        QVERIFY2(m.hasMatch(), qPrintable(cfg->connectionId()));
        QVERIFY(qAbs(m.captured(2).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);
        // Keyed: not the raw id, stable for one id, different for another.
        QVERIFY(!QByteArray("0123456789abcdef0123456789abcdef").toHex().startsWith(m.captured(1).toLatin1()));
        QVERIFY(!QByteArray("0123456789abcdef").startsWith(m.captured(1).toLatin1()));
        // The static function gives the same eight digits as the object. The next check changes
        // just the last character of the id, which must be enough to change the prefix.
        QCOMPARE(UIConfig::connectionIdPrefix("0123456789abcdef0123456789abcdef"), m.captured(1));
        QVERIFY(UIConfig::connectionIdPrefix("0123456789abcdef0123456789abcdeg") != m.captured(1));
        QCOMPARE(UIConfig::connectionIdPrefix(QByteArray()), QString());

        UIConfig::Environment noId = m_box->env();
        // With no machine id the prefix is empty but the dash stays, so the identifier starts with
        // "-" and the process id.
        noId.machineId.clear();
        auto anonymous = make(noId);
        m_log->clear();
        QVERIFY2(QRegularExpression("^-" + pid + "-[0-9]+$").match(anonymous->connectionId()).hasMatch(),
                 qPrintable(anonymous->connectionId()));

        QCOMPARE(cfg->clientHostName(), QStringLiteral("bench-host"));
        // The real host name is tested through fromSystem(), while the object above reports the
        // name from its sandbox environment.
        QCOMPARE(UIConfig::Environment::fromSystem().hostName, QHostInfo::localHostName());
        QCOMPARE(cfg->portId(), 50010);
        QCOMPARE(cfg->portIdConnectionManager(), 50011);
        QCOMPARE(cfg->maxInt(), 2147483647);
        // The same version is part of the controller's file name in programPath_data(), so both
        // change together.
        QCOMPARE(cfg->clientVersion(), QStringLiteral("3.2.2"));
        QCOMPARE(cfg->clientRC(), QStringLiteral("RC2"));
        QCOMPARE(cfg->omspPort(), 0);
        QVERIFY(!cfg->autoStartController());
        waitForStartNotice();
    }

    void userName_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("logname");
        QTest::addColumn<QString>("want");
        QTest::newRow("USER") << QByteArray("alice") << QByteArray("bob") << "alice";
        // A variable that is set but empty counts as missing, so LOGNAME is used.
        QTest::newRow("LOGNAME when USER is empty") << QByteArray("") << QByteArray("bob") << "bob";
        QTest::newRow("neither") << QByteArray("") << QByteArray("") << "";
    }
    void userName()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, logname);
        QFETCH(QString, want);
        const QByteArray oldUser = qgetenv("USER"), oldLogname = qgetenv("LOGNAME");
        qputenv("USER", user);
        qputenv("LOGNAME", logname);
        // The environment is restored right after construction and the name compared later. This
        // shows that the name is read once, in the constructor, and also protects later tests if
        // the comparison fails.
        auto cfg = make();
        qputenv("USER", oldUser);
        qputenv("LOGNAME", oldLogname);
        m_log->clear();
        QCOMPARE(cfg->userName(), want);
    }

    void clientIPAddressFrom_data()
    {
        QTest::addColumn<QList<QHostAddress>>("addresses");
        QTest::addColumn<QString>("want");
        QTest::newRow("none") << QList<QHostAddress>{} << "";
        QTest::newRow("only 127.0.0.1") << QList<QHostAddress>{QHostAddress("127.0.0.1")} << "";
        QTest::newRow("order kept, other loopback stays") << C_Hosts << C_HostsText;
        QTest::newRow("IPv6 left out")
            << QList<QHostAddress>{QHostAddress("fe80::1"), QHostAddress("203.0.113.5"), QHostAddress("::1")}
            << "203.0.113.5";
    }
    void clientIPAddressFrom()
    {
        QFETCH(QList<QHostAddress>, addresses);
        QFETCH(QString, want);
        // The filter is a static function of the address list, so no object and no real network
        // interface is involved.
        QCOMPARE(UIConfig::clientIPAddressFrom(addresses), want);
    }

    void programPath_data()
    {
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QString>("program");
        QTest::newRow("beside the client") << "/opt/zef/bin"
                                           << "/opt/zef/bin/ZEF_Server_v3.2.2";
        // In a build tree the project name is replaced in both places: /src/ZEF_UserInterface/...
        // becomes /src/ZEF_Server/..., and so does the last folder. The next two rows each lack
        // one of the two conditions and fall back to the client's own folder.
        QTest::newRow("developer build tree")
            << "/src/ZEF_UserInterface/build/Qt_5_15-Debug/ZEF_UserInterface"
            << "/src/ZEF_Server/build/Qt_5_15-Debug/ZEF_Server/ZEF_Server_v3.2.2";
        QTest::newRow("build tree without the project name") << "/src/x/build/Qt_5/bin"
                                                             << "/src/x/build/Qt_5/bin/ZEF_Server_v3.2.2";
        QTest::newRow("project name outside a build tree") << "/opt/ZEF_UserInterface/bin"
                                                           << "/opt/ZEF_UserInterface/bin/ZEF_Server_v3.2.2";
    }
    void programPath()
    {
        QFETCH(QString, appDir);
        QFETCH(QString, program);
        UIConfig::Environment env = m_box->env();
        env.applicationDirPath = appDir;
        auto cfg = make(env);
        // The folders are made up, so the program is not found. The path is still computed and can
        // be compared.
        ZEF_EXPECT_LOG(*m_log, {{QtInfoMsg, C_Ctor + " No local ZEF Server"}});
        QCOMPARE(cfg->localControllerProgramPath(), program);
        QVERIFY(!cfg->localController());
    }

    // ---- lock file and local controller -----------------------------------

    void lockFileHeldByARunningController()
    {
        QVERIFY(m_box->installProgram());
        // Held by the test process itself, standing in for a running controller. tryLock(0) does
        // not wait, so a lock that is already taken fails at once.
        QLockFile held(m_box->lock);
        QVERIFY(held.tryLock(0));
        auto cfg = make();
        m_log->clear();
        QVERIFY(cfg->controllerAlreadyRunningAtStart());
        QVERIFY(cfg->useLocalController());
        m_rec.take();
        QTRY_COMPARE(m_rec.events, QStringList{"sig_controllerAlreadyRunningAtStart(true)"});
        m_rec.take();

        const QByteArray settings = readAll(m_box->settings());
        // With a controller running at start this does nothing: no process, no signal, no save.
        // The held lock file must also survive the check.
        cfg->startLocalController();
        QCOMPARE(m_box->startsBeforeNow(), QStringList{});
        QVERIFY(m_rec.take().isEmpty());
        QCOMPARE(readAll(m_box->settings()), settings);
        QVERIFY(QFile::exists(m_box->lock));
    }

    void staleLockFileIsRemoved()
    {
        // Left by a controller that died long ago.
        QVERIFY(
            writeAll(m_box->lock, "2147483646\nZEF_Server\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        // setFileTime() works on an open file, hence the open and close around it. The time goes
        // back 3600 seconds, and the process id in the content is far beyond those a system hands
        // out, so QLockFile takes the lock for stale.
        QFile lock(m_box->lock);
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();

        auto cfg = make();
        m_log->clear();
        QVERIFY(!cfg->controllerAlreadyRunningAtStart());
        // The check removes the stale file and does not keep its own lock either, which would stop
        // a controller from starting.
        QVERIFY(!QFile::exists(m_box->lock));
        // contains() instead of a comparison, because the signals of construction are still in the
        // list.
        QTRY_VERIFY(m_rec.events.contains("sig_controllerAlreadyRunningAtStart(false)"));
        m_rec.take();
    }

    void startLocalController_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"zef"} << "-l|";
        // The lower-case options are forwarded, playback before save whatever their order on the
        // command line. "-k" is for the client alone, "--DATA-SAVE" does not match, and the
        // client's own "-l" does not double the one that is added.
        QTest::newRow("forwarded in fixed order")
            << QStringList{"zef", "--data-save", "-k", "--data-playback", "--DATA-SAVE", "-l"}
            << "-l|--data-playback|--data-save|";
        QTest::newRow("exact matches only")
            << QStringList{"zef", "--data-save=1", "--Data-Playback"} << "-l|";
    }
    void startLocalController()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QVERIFY(m_box->installProgram());
        auto cfg = makeWithArguments(arguments);
        m_log->clear();
        QVERIFY(cfg->useLocalController());
        QVERIFY(!cfg->controllerAlreadyRunningAtStart());
        QTRY_VERIFY(m_rec.events.contains("sig_controllerAlreadyRunningAtStart(false)"));
        m_rec.take();

        cfg->startLocalController();
        // A second call starts the program again: the decision rests on the state found at the
        // start, not on an earlier launch.
        cfg->startLocalController();
        // The program runs as a separate process and writes its arguments in its own time, so up
        // to 10 seconds are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(m_box->argLines().size(), 2, 10000);
        QCOMPARE(m_box->argLines(), (QStringList{line, line}));
        // Both values were set by the fresh start already, but the setters announce equal values
        // too, so each call gives the pair again.
        QCOMPARE(m_rec.take(), (QStringList{"autoConnectChanged", "ipAddressChanged", "autoConnectChanged",
                                            "ipAddressChanged"}));
        QVERIFY(cfg->autoConnect());
        QCOMPARE(cfg->ipAddress(), QStringLiteral("127.0.0.1"));
        QVERIFY(!QFile::exists(m_box->lock));
    }

    void noStartWithoutLocalUse()
    {
        QVERIFY(m_box->installProgram());
        QVERIFY(writeAll(m_box->settings(), R"({"localController":false})"));
        auto cfg = make();
        m_log->clear();
        QVERIFY(!cfg->useLocalController());
        cfg->startLocalController();
        QCOMPARE(m_box->startsBeforeNow(), QStringList{});
        // The bytes are unchanged, even without the CR LF that a save would add, so neither the
        // start nor the call has written the file.
        QCOMPARE(readAll(m_box->settings()), QByteArray(R"({"localController":false})"));
        waitForStartNotice();
    }

    // ---- language files -----------------------------------------------------

    void languageFiles()
    {
        auto cfg = make();
        m_log->clear();
        waitForStartNotice();
        // Two naming forms: "i18n_de.qm" gives the language "de", while "lang_fr.qm" lacks that
        // prefix and is announced by its whole base name, "lang_fr".
        const QString de = m_box->sources + "/i18n_de.qm", fr = m_box->sources + "/lang_fr.qm";
        QVERIFY(writeAll(de, "DE1"));
        QVERIFY(writeAll(fr, "FR"));
        // The folder does not exist yet, so the first installation has to create it.
        QVERIFY(!QFileInfo::exists(m_box->translations()));

        QVERIFY(!cfg->doesTranslationExist("de"));
        cfg->installLanguageFile(de);
        QCOMPARE(m_rec.take(), QStringList{"sig_languageInstalled(de)"});
        QVERIFY(cfg->doesTranslationExist("de"));
        QVERIFY(!cfg->doesTranslationExist("DE"));
        QCOMPARE(readAll(m_box->translations() + "/i18n_de.qm"), QByteArray("DE1"));

        // Again: only the question whether to overwrite.
        cfg->installLanguageFile(de);
        // The existing file is left alone. The signal carries source and target, the two arguments
        // overWriteLanguageFile() takes once the user agrees.
        QCOMPARE(m_rec.take(), QStringList{"sig_okToOverWriteLanguageFile($ROOT/sources/i18n_de.qm,$ROOT/app "
                                           "dir/translations/i18n_de.qm)"});
        // New content in the source, so the bytes in the target show whether it was really
        // replaced.
        QVERIFY(writeAll(de, "DE2"));
        cfg->overWriteLanguageFile(de, m_box->translations() + "/i18n_de.qm");
        QCOMPARE(m_rec.take(), QStringList{"sig_languageInstalled(de)"});
        QCOMPARE(readAll(m_box->translations() + "/i18n_de.qm"), QByteArray("DE2"));

        cfg->installLanguageFile(fr);
        QCOMPARE(m_rec.take(), QStringList{"sig_languageInstalled(lang_fr)"});
        QVERIFY(!cfg->doesTranslationExist("fr"));

        cfg->installLanguageFile(m_box->sources + "/i18n_xx.qm");
        QCOMPARE(m_rec.take(), QStringList{"sig_error(94,$ROOT/sources/i18n_xx.qm)"});

        // Files already in the folder at start do not count.
        QVERIFY(writeAll(m_box->translations() + "/i18n_it.qm", "IT"));
        // The file is in the folder, but the answer is no: doesTranslationExist() goes by what
        // this object has installed, not by the folder's content.
        QVERIFY(!cfg->doesTranslationExist("it"));
    }

    void languageFolderCannotBeMade()
    {
        auto cfg = make();
        m_log->clear();
        waitForStartNotice();
        // A regular file takes the folder's name, so the folder cannot be created. The error then
        // comes with an empty text, unlike the missing source file, which is named.
        QVERIFY(writeAll(m_box->translations(), "a file, not a folder"));
        QVERIFY(writeAll(m_box->sources + "/i18n_de.qm", "DE"));
        cfg->installLanguageFile(m_box->sources + "/i18n_de.qm");
        QCOMPARE(m_rec.take(), QStringList{"sig_error(94,)"});
    }

    void overWriteStaysInsideTranslations()
    {
        auto cfg = make();
        m_log->clear();
        waitForStartNotice();
        QVERIFY(QDir().mkpath(m_box->translations()));
        const QString src = m_box->sources + "/i18n_de.qm";
        QVERIFY(writeAll(src, "NEW"));
        const QString outside = m_box->app + "/precious.qm";
        QVERIFY(writeAll(outside, "KEEP"));
        // A link inside the folder that leads out of it. Comparing path texts is not enough for
        // "/up/precious.qm"; the link has to be resolved.
        QVERIFY(QFile::link(m_box->app, m_box->translations() + "/up"));

        // The first three are different ways to name the same file outside the folder. The next
        // three name the folder itself or its parent, and the last is a relative path.
        const QStringList targets{outside,
                                  m_box->translations() + "/../precious.qm",
                                  m_box->translations() + "/up/precious.qm",
                                  m_box->translations() + "/..",
                                  m_box->translations() + "/.",
                                  m_box->translations(),
                                  "precious.qm"};
        for (const QString& target : targets) {
            cfg->overWriteLanguageFile(src, target);
            // The error carries the target as it was passed in, not a resolved path. The recorder
            // has already shortened the root, so the expected text needs the same replacement.
            QCOMPARE(m_rec.take(),
                     QStringList{"sig_error(94," + QString(target).replace(m_rec.root, "$ROOT") + ")"});
        }
        QCOMPARE(readAll(outside), QByteArray("KEEP"));
        QVERIFY(QFileInfo(m_box->translations()).isDir());

        // Removal and copy failures report the file's error text.
        QVERIFY(QDir().mkpath(m_box->translations() + "/i18n_de.qm/inside"));
        cfg->overWriteLanguageFile(src, m_box->translations() + "/i18n_de.qm");
        QStringList got = m_rec.take();
        QCOMPARE(got.size(), 1);
        // "sig_error(94,)" with no text has 14 characters, so more than 15 asks for a real
        // message. Its wording comes from the system and is not compared.
        QVERIFY2(got.at(0).startsWith("sig_error(94,") && got.at(0).size() > 15, qPrintable(got.join(';')));
        QVERIFY(writeAll(m_box->translations() + "/i18n_fr.qm", "OLD"));
        // The target exists but the source does not, so the copy fails. The language must not be
        // counted as installed after that.
        cfg->overWriteLanguageFile(m_box->sources + "/missing.qm", m_box->translations() + "/i18n_fr.qm");
        got = m_rec.take();
        QCOMPARE(got.size(), 1);
        QVERIFY2(got.at(0).startsWith("sig_error(94,") && got.at(0).size() > 15, qPrintable(got.join(';')));
        QVERIFY(!cfg->doesTranslationExist("fr"));
    }

    // ---- manuals ------------------------------------------------------------

    void manualIsCopiedToAPrivateFolderAndOpened()
    {
        auto cfg = make();
        m_log->clear();
        waitForStartNotice();
        QVERIFY(QDir().mkpath(m_box->manuals));
        // Qt's permission values are hexadecimal digits for owner, user, group and others. 0x7755
        // lets group and others read the folder, and the test expects displayPdfFile() to take
        // that away.
        QVERIFY(QFile::setPermissions(m_box->manuals, QFileDevice::Permissions(0x7755)));
        const QString target = m_box->manuals + "/User Manual.pdf";
        QVERIFY(writeAll(target, "stale copy"));
        // The old copy is read-only, so it has to be replaced, not just opened for writing.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
        QVERIFY(writeAll(m_box->manuals + "/Other.pdf", "keep"));

        cfg->displayPdfFile("User Manual.pdf");
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
        QCOMPARE(readAll(target), readAll(":/Documentation/User Manual.pdf"));
        // Needed beside the comparison above: if both the copy and the resource were missing, both
        // would read as empty and compare equal.
        QVERIFY(readAll(target).startsWith("%PDF"));
        // The mask 0x0077 picks out the bits for group and others, and none may be left.
        QCOMPARE(QFileInfo(m_box->manuals).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(readAll(m_box->manuals + "/Other.pdf"), QByteArray("keep"));

        // Again, and once more after we are gone the copy stays for the viewer.
        cfg->displayPdfFile("User Manual.pdf");
        QCOMPARE(m_urls.urls.size(), 2);
        // Destroying the object must not delete the copy, since a viewer may still have it open.
        cfg.reset();
        QVERIFY(QFile::exists(target));
        QVERIFY(m_rec.take().isEmpty());
    }

    void manualNameMustBePlain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("up and over") << "../Other.pdf";
        QTest::newRow("sub path") << "sub/User Manual.pdf";
        QTest::newRow("absolute") << "/etc/passwd";
        // A file of this name is placed in the manuals folder, but there is no such manual among
        // the resources. It must be neither opened nor removed.
        QTest::newRow("not a manual") << "Missing.pdf";
        // QString keeps the NUL, while C path functions stop at it and would see the valid name
        // "User Manual.pdf".
        QTest::newRow("NUL") << QString("User Manual.pdf") + QChar(0);
    }
    void manualNameMustBePlain()
    {
        QFETCH(QString, name);
        auto cfg = make();
        m_log->clear();
        QVERIFY(QDir().mkpath(m_box->manuals));
        QVERIFY(writeAll(m_box->manuals + "/Other.pdf", "keep"));
        QVERIFY(writeAll(m_box->manuals + "/Missing.pdf", "keep too"));
        cfg->displayPdfFile(name);
        QVERIFY(m_urls.urls.isEmpty());
        // entryList() sorts by name, so a fixed list works. It shows that no file was added and
        // none removed.
        QCOMPARE(QDir(m_box->manuals).entryList(QDir::Files), (QStringList{"Missing.pdf", "Other.pdf"}));
        QCOMPARE(readAll(m_box->manuals + "/Missing.pdf"), QByteArray("keep too"));
        ZEF_EXPECT_NO_LOG(*m_log);
    }

    // ---- meta-object and QML ------------------------------------------------

    void qmlInterface()
    {
        const QMetaObject& mo = UIConfig::staticMetaObject;
        QStringList properties, signalList, invokables;
        // Starting at the offset leaves out objectName, which comes from QObject. The same goes
        // for the methods below.
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
            properties << mo.property(i).name();
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            // Slots fall into neither list, so adding a plain slot does not fail this test, while
            // a new signal or invokable does.
            if (m.methodType() == QMetaMethod::Signal)
                signalList << m.methodSignature();
            else if (m.methodType() == QMetaMethod::Method)
                invokables << m.methodSignature();
        }
        QCOMPARE(properties, (QStringList{"connectionId",
                                          "userName",
                                          "ipAddress",
                                          "autoConnect",
                                          "enableKillController",
                                          "connectToController",
                                          "language",
                                          "portId",
                                          "portIdConnectionManager",
                                          "maxInt",
                                          "clientVersion",
                                          "clientRC",
                                          "clientHostName",
                                          "clientIPAddress",
                                          "omspPort",
                                          "localController",
                                          "useLocalController",
                                          "autoStartController",
                                          "controllerAlreadyRunningAtStart",
                                          "productionLocations"}));
        QCOMPARE(
            signalList,
            (QStringList{"ipAddressChanged()", "autoConnectChanged()", "connectToControllerChanged()",
                         "languageChanged()", "sig_omspPort(int)", "sig_useLocalController(bool)",
                         "sig_autoStartController(bool)", "sig_enableKillController(bool)",
                         "sig_controllerAlreadyRunningAtStart(bool)", "sig_error(int,QString)",
                         "sig_languageInstalled(QString)", "sig_okToOverWriteLanguageFile(QString,QString)",
                         "sig_productionLocations(QStringList)"}));
        QCOMPARE(invokables, (QStringList{"doesTranslationExist(QString)", "displayPdfFile(QString)",
                                          "startLocalController()", "installLanguageFile(QString)",
                                          "overWriteLanguageFile(QString,QString)"}));
        // Constant properties need no change signal for QML bindings. A misspelled name gives
        // index -1 and an invalid property, which is not constant, so it fails with the name
        // shown.
        for (const char* constant :
             {"connectionId", "userName", "portId", "portIdConnectionManager", "maxInt", "clientVersion",
              "clientRC", "clientHostName", "clientIPAddress", "localController"})
            QVERIFY2(mo.property(mo.indexOfProperty(constant)).isConstant(), constant);

        UIConfig::registerQmlType();
        // qmlTypeId() returns -1 for an unknown type, so 0 or more means the registration worked
        // under this module, version and name.
        QVERIFY(qmlTypeId("UIConfig", 1, 0, "UIConfig") >= 0);
    }
};

// QDesktopServices belongs to Qt Gui, so this test uses the full main and not the guiless one.
QTEST_MAIN(TestUIConfig)
#include "tst_uiconfig.moc"
