// End to end: the QML test host in its own process, driven over the session
// bus by the harness client. Covers the bus interface as introspected, the
// registration of a second instance, and the name's release at exit.
#include "GuiServiceClient.h"
#include "QmlHostProcess.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QXmlStreamReader>
#include <QtTest>

using zeftest::GuiServiceClient;
using zeftest::QmlHostProcess;

namespace {
// Both macros must expand to string literals, because the compiler joins them with the
// neighbouring literal. A bare path in the build definition would not compile.
const QString C_Scene = QStringLiteral(ZEF_AUTOMATION_SCENES "/AutomationScene.qml");
const QString C_Service = QStringLiteral("local.zef.bellis.GuiService.ZEF_UserInterface");
} // namespace

// One host process and one client serve the whole class. Qt Test runs the private slots in
// declaration order, so a test inherits the scene as the one before it left it, and a test that
// opens a window has to close it again.
class tst_GuiServiceHost : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void introspection();
    void appName();
    void clickChangesTheSceneAndCaptureShowsIt();
    void frontCheckStopsClicksBehindADialog();
    void failureRepliesCrossTheBus();
    void secondInstanceIsRefused();
    void nameReleasedAtExit(); // last: ends the host

private:
    QmlHostProcess m_host{QStringLiteral(ZEF_QML_TEST_HOST)};
    GuiServiceClient m_client;
};

void tst_GuiServiceHost::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without a started host and a registered name.
    QVERIFY2(m_host.start(C_Scene), qPrintable(m_host.standardError()));
    QVERIFY(m_client.isRegistered());
}

void tst_GuiServiceHost::cleanup()
{
    // This runs after each test function, including the last one, which has already ended the
    // host. Without the check a capture would then be requested from a process that is gone.
    if (m_host.isRunning())
        m_client.saveCaptureIfFailed();
}

void tst_GuiServiceHost::introspection()
{
    QDBusMessage call = QDBusMessage::createMethodCall(C_Service, QStringLiteral("/GuiService"),
                                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                       QStringLiteral("Introspect"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // A failed QCOMPARE returns from the test, so the arguments below are read only from a proper
    // method reply.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().constFirst().toString();

    // Each method as "name(in args)->out types"; and anything else declared.
    QStringList methods;
    QStringList others;
    QXmlStreamReader reader(xml);
    // The introspection data can also describe the standard D-Bus interfaces. This flag is true
    // only between the start and end tags of the service's own interface, so methods declared
    // elsewhere stay out of the lists.
    bool inOurs = false;
    QString current;
    QStringList ins;
    QStringList outs;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringRef name = reader.name();
        if (reader.isStartElement() && name == QLatin1String("interface")) {
            inOurs = reader.attributes().value(QLatin1String("name")) ==
                     QLatin1String("local.zef.bellis.GuiService");
        } else if (reader.isEndElement() && name == QLatin1String("interface")) {
            inOurs = false;
        } else if (!inOurs) {
            continue;
        } else if (reader.isStartElement() && name == QLatin1String("method")) {
            current = reader.attributes().value(QLatin1String("name")).toString();
            // Arguments gather until the method's end tag, so both lists must start empty or one
            // method would show the arguments of the one before.
            ins.clear();
            outs.clear();
        } else if (reader.isStartElement() && name == QLatin1String("arg")) {
            const QXmlStreamAttributes a = reader.attributes();
            // An argument without a direction attribute lands in the input branch, which matches
            // the D-Bus default for method arguments. Output arguments keep only their type.
            if (a.value(QLatin1String("direction")) == QLatin1String("out"))
                outs.append(a.value(QLatin1String("type")).toString());
            else
                ins.append(a.value(QLatin1String("name")) + QLatin1Char(':') +
                           a.value(QLatin1String("type")));
        } else if (reader.isEndElement() && name == QLatin1String("method")) {
            // For clickAt the inputs x:i, y:i and windowTitle:s with the output s become
            // "clickAt(x:i,y:i,windowTitle:s)->s".
            methods.append(current + QLatin1Char('(') + ins.join(QLatin1Char(',')) + QLatin1String(")->") +
                           outs.join(QLatin1Char(',')));
        } else if (reader.isStartElement() && name != QLatin1String("annotation")) {
            others.append(name.toString());
        }
    }
    // atEnd() also turns true on a parse error, so the loop would stop quietly on broken XML with
    // only part of the methods read.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The lists are compared element by element, so reordering methods or renaming an argument
    // fails here just as a changed type does.
    QCOMPARE(methods,
             QStringList({"capture()->s", "captureNamed(objectName:s)->s", "appName()->s",
                          "listPopupWindows()->s", "listWidgets(filter:s)->s",
                          "getWidgetInfo(identifier:s)->s", "clickWidget(identifier:s)->s",
                          "clickAt(x:i,y:i,windowTitle:s)->s", "setWidgetValue(identifier:s,value:s)->s",
                          "setWidgetValueAt(x:i,y:i,value:s,windowTitle:s)->s"}));
    QCOMPARE(others, QStringList()); // no signals, no properties
}

void tst_GuiServiceHost::appName()
{
    QCOMPARE(m_client.appName(), QStringLiteral("ZEF_UserInterface"));
}

void tst_GuiServiceHost::clickChangesTheSceneAndCaptureShowsIt()
{
    const QJsonObject marker =
        m_client.getWidgetInfo(QStringLiteral("marker")).value(QStringLiteral("geometry")).toObject();
    // The centre is offset plus half the size in integer arithmetic: x 100 and w 41 would give
    // 120. The values then serve directly as pixel positions in the capture, so one unit of
    // geometry has to be one captured pixel.
    const QPoint inMarker(marker.value("x").toInt() + marker.value("w").toInt() / 2,
                          marker.value("y").toInt() + marker.value("h").toInt() / 2);
    // Retrying gives the scene time to draw its first frame. The green start also proves that the
    // red seen later comes from the click.
    QTRY_COMPARE(m_client.captureImage(QStringLiteral("Automation Scene")).pixelColor(inMarker),
                 QColor(QStringLiteral("green")));

    QCOMPARE(m_client.click(QStringLiteral("Press Me")), QString());
    // The click's reply does not promise that the scene is repainted, so new captures are taken
    // until the marker is red.
    QVERIFY(GuiServiceClient::waitFor([&]() {
        return m_client.captureImage(QStringLiteral("Automation Scene")).pixelColor(inMarker) ==
               QColor(Qt::red);
    }));
    const QImage image = m_client.captureImage(QStringLiteral("Automation Scene"));
    QCOMPARE(image.size(), QSize(800, 600));
}

void tst_GuiServiceHost::frontCheckStopsClicksBehindADialog()
{
    QCOMPARE(m_client.frontProblem(QStringLiteral("Automation Scene")), QString());
    QCOMPARE(m_client.click(QStringLiteral("openDialogButton")), QString());
    QVERIFY(GuiServiceClient::waitFor([&]() {
        return m_client.frontProblem(QStringLiteral("Automation Scene")) ==
               QLatin1String("window \"Modal Dialog\" stands in front of \"Automation Scene\"");
    }));
    // The button lies in the covered window, so the click must come back with the blocking
    // window's description instead of the empty string that means success.
    QCOMPARE(m_client.click(QStringLiteral("pressButton")),
             QStringLiteral("window \"Modal Dialog\" stands in front of \"Automation Scene\""));
    QCOMPARE(m_client.click(QStringLiteral("closeDialogButton")), QString());
    // Later tests use the same host, so this one ends only when the dialog is reported as not
    // visible.
    QVERIFY(GuiServiceClient::waitFor([&]() {
        return m_client.frontProblem(QStringLiteral("Modal Dialog")).contains(QLatin1String("not visible"));
    }));
}

void tst_GuiServiceHost::failureRepliesCrossTheBus()
{
    QCOMPARE(m_client.set(QStringLiteral("badge"), QStringLiteral("x")),
             QStringLiteral("Cannot set property: text"));
    // The service's refusal travels as an ordinary reply. The call error stays empty because the
    // bus call itself succeeded, and callers have to check the two separately.
    QCOMPARE(m_client.lastCallError(), QString());
    QCOMPARE(m_client.set(QStringLiteral("nameField"), QStringLiteral("typed")), QString());
    QVERIFY(
        m_client.waitForInfo(QStringLiteral("nameField"), QStringLiteral("text"), QStringLiteral("typed")));
    QCOMPARE(m_client.setWidgetValueAt(1, 1, QStringLiteral("v")).value(QStringLiteral("error")).toString(),
             QStringLiteral("No window available"));
    // The title is given in lower case, while the reply names the window as it is really titled,
    // so the lookup ignores case.
    QCOMPARE(
        m_client.clickAt(10, 10, QStringLiteral("second window")).value(QStringLiteral("window")).toString(),
        QStringLiteral("Second Window"));
}

void tst_GuiServiceHost::secondInstanceIsRefused()
{
    QmlHostProcess second{QStringLiteral(ZEF_QML_TEST_HOST)};
    // Starting must succeed even though m_host already owns the name: the refusal shows up as a
    // warning on standard error and not as a failed start.
    QVERIFY(second.start(C_Scene, QStringLiteral("ZEF_UserInterface"), false));
    const QString warning = QStringLiteral("TarnQtGuiService: failed to register \"%1\" \"\"").arg(C_Service);
    QVERIFY2(second.waitForError(warning), qPrintable(second.standardError()));
    const QStringList lines = second.standardError().split(QLatin1Char('\n'));
    // Comparing whole lines is stricter than finding the text somewhere in the output: extra words
    // before or after the warning would fail here.
    QVERIFY2(lines.contains(warning), qPrintable(second.standardError()));
    QCOMPARE(m_client.appName(), QStringLiteral("ZEF_UserInterface"));
    QVERIFY(second.quit());
    // Its exit leaves the first instance's name in place.
    QVERIFY(m_client.isRegistered());
    QCOMPARE(m_client.appName(), QStringLiteral("ZEF_UserInterface"));
}

void tst_GuiServiceHost::nameReleasedAtExit()
{
    // The host has to be gone before the checks below, which expect an unowned name.
    QVERIFY2(m_host.quit(), qPrintable(m_host.standardError()));
    QVERIFY(!m_client.isRegistered());
    QCOMPARE(m_client.appName(), QString());
    // Only the error name at the start is compared, as the text after it is the bus's own wording.
    // A failed call also makes appName() return an empty string, so the error is what tells the
    // cause.
    QVERIFY(m_client.lastCallError().startsWith(QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")));
}

QTEST_MAIN(tst_GuiServiceHost)
#include "tst_guiservicehost.moc"
