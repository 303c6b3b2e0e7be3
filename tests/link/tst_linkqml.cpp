// The link's QML types as the scene uses them: enumerations by name,
// uncreatable holders, the dictionary and the two replicas.
#include "LinkQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRemoteObjectReplica>
#include <QtTest>

// Compiles small QML documents from strings and checks what a scene gets out of the registered
// link types. The tests share one engine, and initTestCase registers the types before any document
// imports them. The enumerator rows go through evaluate(), which wraps one expression in a
// QtObject and hands back its value. The other tests build their own component, since they need
// its errors or several properties at once.
class tst_LinkQml : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void enumeratorsByName_data();
    void enumeratorsByName();
    void holdersAreNotCreatable_data();
    void holdersAreNotCreatable();
    void dictionaryFromScene();
    void replicasFromScene();

private:
    QVariant evaluate(const QByteArray& imports, const QByteArray& expression);

    QQmlEngine m_engine;
};

// Binds the expression to a var property, so script evaluates it while create() runs, and copies
// the result out before the object is deleted. With module StringCodes and StringCodes.Ready the
// document holds "property var value: StringCodes.Ready" and the result is 200. A document that
// does not compile gives an invalid QVariant and its errors as a warning.
QVariant tst_LinkQml::evaluate(const QByteArray& imports, const QByteArray& expression)
{
    QQmlComponent component(&m_engine);
    component.setData(
        "import QtQml 2.15\n" + imports + "\nQtObject { property var value: " + expression + " }\n", QUrl());
    QScopedPointer<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errors();
        return QVariant();
    }
    return object->property("value");
}

void tst_LinkQml::initTestCase()
{
    // Registration is global to the process, so it reaches m_engine although that was constructed
    // earlier with the test object.
    registerLinkQmlTypes();
}

void tst_LinkQml::enumeratorsByName_data()
{
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<int>("value");

    QTest::newRow("NULL_String") << QByteArray("StringCodes") << QByteArray("StringCodes.NULL_String") << 0;
    QTest::newRow("NOVALUE") << QByteArray("StringCodes") << QByteArray("StringCodes.NOVALUE") << 1;
    QTest::newRow("Copyright") << QByteArray("StringCodes") << QByteArray("StringCodes.Copyright") << 39;
    QTest::newRow("None code") << QByteArray("StringCodes") << QByteArray("StringCodes.None") << 186;
    QTest::newRow("Ready") << QByteArray("StringCodes") << QByteArray("StringCodes.Ready") << 200;
    QTest::newRow("Status") << QByteArray("StringCodes") << QByteArray("StringCodes.Status") << 239;
    QTest::newRow("Unit_ns") << QByteArray("StringCodes") << QByteArray("StringCodes.Unit_ns") << 261;
    QTest::newRow("Yes") << QByteArray("StringCodes") << QByteArray("StringCodes.Yes") << 273;
    QTest::newRow("CALIBRATE") << QByteArray("CalibrationEnums") << QByteArray("CalibrationEnums.CALIBRATE")
                               << 0;
    QTest::newRow("RESTORE_CALIBRATION")
        << QByteArray("CalibrationEnums") << QByteArray("CalibrationEnums.RESTORE_CALIBRATION") << 1;
    QTest::newRow("ReflectionMeasurement") << QByteArray("AcquisitionTypeEnums")
                                           << QByteArray("AcquisitionTypeEnums.ReflectionMeasurement") << 0;
    QTest::newRow("TransmissionMeasurement")
        << QByteArray("AcquisitionTypeEnums") << QByteArray("AcquisitionTypeEnums.TransmissionMeasurement")
        << 1;
    // None is 0 here and 186 in StringCodes, so the name has to be looked up in its own holder
    // rather than in a pool common to the modules.
    QTest::newRow("None axis") << QByteArray("SpectralTraceTypeEnums")
                               << QByteArray("SpectralTraceTypeEnums.None") << 0;
    QTest::newRow("AmplitudeLoss") << QByteArray("SpectralTraceTypeEnums")
                                   << QByteArray("SpectralTraceTypeEnums.AmplitudeLoss") << 1;
    QTest::newRow("GroupDelay") << QByteArray("SpectralTraceTypeEnums")
                                << QByteArray("SpectralTraceTypeEnums.GroupDelay") << 2;
}

void tst_LinkQml::enumeratorsByName()
{
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, expression);
    QFETCH(int, value);
    const QVariant result = evaluate("import " + module + " 1.0", expression);
    // An invalid QVariant turns into 0 with toInt(). Without this check a failed import would pass
    // in the rows that expect 0, such as NULL_String and CALIBRATE.
    QVERIFY(result.isValid());
    QCOMPARE(result.toInt(), value);
}

void tst_LinkQml::holdersAreNotCreatable_data()
{
    QTest::addColumn<QByteArray>("type");
    for (const char* type :
         {"StringCodes", "CalibrationEnums", "AcquisitionTypeEnums", "SpectralTraceTypeEnums"})
        QTest::newRow(type) << QByteArray(type);
}

void tst_LinkQml::holdersAreNotCreatable()
{
    QFETCH(QByteArray, type);
    QQmlComponent component(&m_engine);
    component.setData("import QtQml 2.15\nimport " + type + " 1.0\nQtObject { property var held: " + type +
                          " {} }\n",
                      QUrl());
    // No create() call is needed: the refusal already comes while the document is compiled.
    QVERIFY(component.isError());
    const QList<QQmlError> errors = component.errors();
    // A missing module would also make the component fail, so the count and the exact text pin the
    // error to the refused creation. description() leaves out the URL and position that toString()
    // would add.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().description(), QStringLiteral("Not creatable as it is an enum type"));
}

void tst_LinkQml::dictionaryFromScene()
{
    QQmlComponent component(&m_engine);
    // arg() is QML's own addition to strings and runs in script on the returned text, so that text
    // must arrive with its place marker still in it for 42 to show up.
    component.setData(
        "import QtQml 2.15\nimport Dictionary 1.0\nimport StringCodes 1.0\n"
        "QtObject {\n"
        "  property Dictionary dictionaryId: Dictionary {}\n"
        "  property string ready: dictionaryId.getString(StringCodes.Ready)\n"
        "  property string status: dictionaryId.getString(StringCodes.InitializingSystem).arg(42)\n"
        "  property string none: dictionaryId.getString(78)\n"
        "}\n",
        QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("ready").toString(), QStringLiteral("Ready"));
    QCOMPARE(object->property("status").toString(), QStringLiteral("Initializing system... (42% complete)"));
    // QString comparison treats null and empty alike, so either would satisfy this.
    QCOMPARE(object->property("none").toString(), QString());
}

void tst_LinkQml::replicasFromScene()
{
    // Before any node is attached, every property reads its default.
    QQmlComponent component(&m_engine);
    component.setData(
        "import QtQml 2.15\nimport ZEFInterface 1.0\nimport ConnectionInterface 1.0\n"
        "QtObject {\n"
        "  property ZEFInterfaceReplica zefIntfId: ZEFInterfaceReplica { objectName: \"zefIntfId\" }\n"
        "  property ZEFConnectionInterfaceReplica connection: ZEFConnectionInterfaceReplica {}\n"
        "  property int serverStatus: zefIntfId.serverStatus\n"
        "  property string serial: zefIntfId.systemInfo.serialNumber\n"
        "  property int lengths: zefIntfId.systemInfo.measurementLengths.length\n"
        "  property int clients: connection.clientConnections.length\n"
        "  property int state: zefIntfId.state\n"
        "}\n",
        QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("serverStatus").toInt(), 0);
    QCOMPARE(object->property("serial").toString(), QString());
    QCOMPARE(object->property("lengths").toInt(), 0);
    QCOMPARE(object->property("clients").toInt(), 0);
    // The state belongs to QRemoteObjectReplica, not to the link's interface, and stays
    // Uninitialized until a node acquires the replica. The cast is there because QCOMPARE wants
    // one type on both sides.
    QCOMPARE(object->property("state").toInt(), int(QRemoteObjectReplica::Uninitialized));
}

QTEST_GUILESS_MAIN(tst_LinkQml)
#include "tst_linkqml.moc"
