// The replicas' meta-objects are the contract with the controller: the
// property, signal and slot lists, their order, types and parameter names.
#include "LinkRecords.h"
#include "LogCapture.h"

#include <QtTest>

namespace {

// One expected property, spelled as in the interface. contract_data() turns an entry into three
// texts: the property itself, its change signal and, unless it is writable, its push slot. The
// order in the tables is the order the meta-object must have, because the lists are compared index
// by index.
struct Property {
    const char* name;
    const char* type;
};

// "void name(type a, type b)" of every method the class itself declares.
QStringList ownMethods(const QMetaObject* meta, QMetaMethod::MethodType kind)
{
    QStringList methods;
    // Starting at methodOffset() leaves out what QRemoteObjectReplica and QObject declare, so the
    // result holds the replica's own methods in declaration order.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != kind)
            continue;
        QStringList params;
        // parameterTypes() and parameterNames() are parallel lists. Names are part of the text, so
        // renaming a parameter fails the comparison even when its type stays the same.
        for (int p = 0; p < m.parameterCount(); ++p)
            params << QString::fromLatin1(m.parameterTypes().at(p) + ' ' + m.parameterNames().at(p));
        methods << QStringLiteral("%1 %2(%3)")
                       .arg(QString::fromLatin1(m.typeName()), QString::fromLatin1(m.name()),
                            params.join(QLatin1String(", ")));
    }
    return methods;
}

QString upperFirst(const QString& name)
{
    // Builds the middle of a push slot's name: "spDcCaptureMode_m" becomes "SpDcCaptureMode_m". An
    // empty name stays empty, since left() and mid() both accept it.
    return name.left(1).toUpper() + name.mid(1);
}

// Method signatures spell qint64 as moc stores it.
QString normalized(const char* type)
{
    // Only a type that is exactly qint64 is replaced. One nested in a template argument would keep
    // its spelling.
    const QByteArray n = QMetaObject::normalizedType(type);
    return n == "qint64" ? QStringLiteral("qlonglong") : QString::fromLatin1(n);
}

const QList<Property> C_ZefProperties = {
    {"enableShutdown", "bool"},
    {"isCalibrated", "QVariantMap"},
    {"factoryCalibrationDate", "QVariantMap"},
    {"currentCalibrationDate", "QVariantMap"},
    {"nominalDelay_ns", "int"},
    {"controllerVersion", "QString"},
    {"serverStatus", "int"},
    {"initPercentComplete", "int"},
    {"errorStatus", "int"},
    {"daqErrorCode", "QString"},
    {"instrumentConnected", "bool"},
    {"measuringContinuous", "bool"},
    {"serverBusy", "bool"},
    {"systemInfo", "ITYPE_SystemInfo"},
    {"focusLength_ns", "float"},
    {"gaussianFilter", "ITYPE_GaussianFilter"},
    {"eventOptions", "ITYPE_EventOptions"},
    {"measurementCursorOptions", "ITYPE_MeasurementCursorOptions"},
    {"configFiles", "QStringList"},
    {"spDcCaptureMode_m", "float"},
    {"currentSPDcCalibrationDate", "QString"},
    {"factorySPDcCalibrationDate", "QString"},
    {"isSPDcCalibrated", "bool"},
    {"spDcCalibrationInProgress", "bool"},
};

// Expected after the change signals. Neighbouring literals without a comma join into one entry, so
// the first three lines are a single signature. A stray comma there would split it and shift the
// rest of the list.
const QStringList C_ZefEvents = {
    "void sig_ui_newInstrumentMeasurementData(int portIndex, ITYPE_spData spData, ITYPE_MeasurementSettings "
    "details, "
    "ITYPE_OfdrData dataParams)",
    "void sig_ui_measurementFrameReady(int sequence)",
    "void sig_ui_failedDeletedConfigFiles(QString configNames)",
    "void sig_ui_calibrate()",
    "void sig_ui_spDcCalibrationCompleted(bool success, int errorCode)",
    "void sig_ui_factoryPolarizationBootstrapped()",
    "void sig_ui_readyForConnectTransmissionJumper()",
};

// Expected after the push slots. The return type is compared too, which is why
// requestLatestMeasurement() carries its pending-reply type while the others start with void.
const QStringList C_ZefRemoteMethods = {
    "void slot_calibrate(int calibrationType)",
    "void slot_calibrateSPDc()",
    "void slot_restoreFactorySPDc()",
    "void slot_userAckTransmissionJumper()",
    "void slot_shutdown()",
    "void slot_measure(bool isContinuous)",
    "void slot_getLastMeasurement()",
    "void slot_stopMeasuring()",
    "QRemoteObjectPendingReply<ITYPE_MeasurementFrame> requestLatestMeasurement()",
    "void slot_updateMeasurementOptions(float rlWidth_ns, float ilWidth_ns, float spectralCursorWidth_ns, "
    "QString "
    "displayUnits)",
    "void slot_setControllerName(QString controllerName)",
    "void slot_setConfig(QString configName)",
    "void slot_saveConfig(QString configName)",
    "void slot_deleteConfig(QStringList configFiles)",
    "void slot_setDefaultConfig(QString configName)",
    "void slot_setAcquisitionSettings(int acquisitionType, int measurementModeLength_ns, float "
    "focusLength_ns)",
    "void slot_setPortandEventSettings(float groupIndex, bool applyGaussianFilter, float "
    "gaussianFilterWidth_ns, "
    "float minEventLocation_ns, float maxEventLocation_ns, float rlThreshold, float ilThreshold)",
};

const QList<Property> C_ConnectionProperties = {
    {"heartbeatTime", "qint64"},
    {"clientCheckHeartbeatTime", "qint64"},
    {"serverIsDebug", "bool"},
    {"clientConnections", "QVector<ITYPE_clientConnection>"},
};

const QStringList C_ConnectionRemoteMethods = {
    "void slot_addConnection(QString id, QString userName, QString ipAddress, bool fullFunctionality)",
    "void slot_removeConnection(QString connectionId)",
    "void slot_clientIsAlive(QString connectionId)",
};

} // namespace

// Lets a meta-object pointer travel through the QVariant-based test table. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespaces.
Q_DECLARE_METATYPE(const QMetaObject*)

class tst_ReplicaMetaObjects : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contract_data();
    void contract();
    void gettersWarnOnUnconvertibleValues();

private:
    // These two are built for what their construction registers. The tests themselves read the
    // static meta-objects and the SpoiltReplica objects.
    QScopedPointer<ZEFInterfaceReplica> m_zef;
    QScopedPointer<ConnectionInterfaceReplica> m_connection;
};

void tst_ReplicaMetaObjects::initTestCase()
{
    // Registers the records, so their names resolve to metatypes below.
    m_zef.reset(new ZEFInterfaceReplica);
    m_connection.reset(new ConnectionInterfaceReplica);
}

void tst_ReplicaMetaObjects::contract_data()
{
    // The columns must keep the order in which the add lambda streams its values; QTest checks the
    // types of a row against them.
    QTest::addColumn<const QMetaObject*>("meta");
    QTest::addColumn<QByteArray>("remoteType");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("readWrite");
    QTest::addColumn<QStringList>("signalList");
    QTest::addColumn<QStringList>("slotList");

    // Change signals in property order, then the events; push slots for
    // every property but the writable ones, then the remote methods.
    auto add = [](const char* row, const QMetaObject* meta, const char* type, const QList<Property>& props,
                  const QStringList& writable, const QStringList& events, const QStringList& remote) {
        QStringList properties;
        QStringList signalList;
        QStringList slotList;
        // For {"heartbeatTime", "qint64"} this gives "qint64 heartbeatTime", "void
        // heartbeatTimeChanged(qlonglong heartbeatTime)" and "void pushHeartbeatTime(qlonglong
        // heartbeatTime)". The property keeps the raw spelling because contract() resolves it to a
        // metatype, while the methods are compared as plain text and need the normalized one.
        for (const Property& p : props) {
            properties << QStringLiteral("%1 %2").arg(p.type, p.name);
            signalList << QStringLiteral("void %1Changed(%2 %1)").arg(p.name, normalized(p.type));
            if (!writable.contains(QLatin1String(p.name)))
                slotList << QStringLiteral("void push%1(%2 %3)")
                                .arg(upperFirst(p.name), normalized(p.type), p.name);
        }
        QTest::newRow(row) << meta << QByteArray(type) << properties << writable << signalList + events
                           << slotList + remote;
    };
    // errorStatus is the one writable property, so the 24 properties give 24 change signals but 23
    // push slots.
    add("instrument", &ZEFInterfaceReplica::staticMetaObject, "ZEFInterface", C_ZefProperties,
        {"errorStatus"}, C_ZefEvents, C_ZefRemoteMethods);
    add("connection", &ConnectionInterfaceReplica::staticMetaObject, "ConnectionInterface",
        C_ConnectionProperties, {}, {}, C_ConnectionRemoteMethods);
}

void tst_ReplicaMetaObjects::contract()
{
    QFETCH(const QMetaObject*, meta);
    QFETCH(QByteArray, remoteType);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, readWrite);
    QFETCH(QStringList, signalList);
    QFETCH(QStringList, slotList);

    QCOMPARE(meta->superClass(), &QRemoteObjectReplica::staticMetaObject);
    // indexOfClassInfo() searches base classes as well. An offset of 0 shows that the bases have
    // no class info, so the entries found below are the replica's own.
    QCOMPARE(meta->classInfoOffset(), 0);
    const int typeInfo = meta->indexOfClassInfo("RemoteObject Type");
    QVERIFY(typeInfo >= 0);
    QCOMPARE(QByteArray(meta->classInfo(typeInfo).value()), remoteType);
    const int signatureInfo = meta->indexOfClassInfo("RemoteObject Signature");
    QVERIFY(signatureInfo >= 0);
    // Only the form is checked, 40 lower-case hex digits. A signature with another value still
    // passes here.
    QVERIFY(QRegularExpression("^[0-9a-f]{40}$")
                .match(QString::fromLatin1(meta->classInfo(signatureInfo).value()))
                .hasMatch());

    // Properties: name, type (by metatype, so qint64 and qlonglong agree),
    // writability and change signal.
    QStringList actualProperties;
    QStringList actualWritable;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // value() gives an empty string past the end of the list, so a surplus property fails the
        // type comparison instead of reading out of range. A property missing at the end shows up
        // in the list comparison after the loop.
        const QString expected = properties.value(i - meta->propertyOffset());
        // Takes everything before the last space: "qint64 heartbeatTime" gives "qint64".
        const QString expectedType = expected.section(QLatin1Char(' '), 0, -2);
        QCOMPARE(p.userType(), QMetaType::type(expectedType.toLatin1().constData()));
        // Two unregistered types would both be UnknownType and compare equal above, so that case
        // is ruled out here.
        QVERIFY(p.userType() != QMetaType::UnknownType);
        actualProperties << expectedType + QLatin1Char(' ') + QString::fromLatin1(p.name());
        if (p.isWritable())
            actualWritable << QString::fromLatin1(p.name());
        QVERIFY(p.hasNotifySignal());
        QCOMPARE(p.notifySignal().name(), QByteArray(p.name()) + "Changed");
    }
    QCOMPARE(actualProperties, properties);
    QCOMPARE(actualWritable, readWrite);

    QCOMPARE(ownMethods(meta, QMetaMethod::Signal), signalList);
    QCOMPARE(ownMethods(meta, QMetaMethod::Slot), slotList);
    QCOMPARE(ownMethods(meta, QMetaMethod::Method), QStringList());
}

namespace {
// Fills a replica's property store with values of the wrong types, as a
// mismatching peer could.
template <typename Replica> struct SpoiltReplica : Replica {
    // Deriving from the replica gives access to the protected setProperties(). The call needs
    // this-> because the base class depends on the template parameter.
    explicit SpoiltReplica(int count)
    {
        QVariantList wrong;
        // A list of two strings converts to none of the types read below: not to a number, not to
        // a record and not to a vector of records.
        for (int i = 0; i < count; ++i)
            wrong << QVariant::fromValue(QStringList{"x", "y"});
        this->setProperties(wrong);
    }
};
} // namespace

void tst_ReplicaMetaObjects::gettersWarnOnUnconvertibleValues()
{
    // The count equals the number of entries in C_ZefProperties, and the 4 below that of
    // C_ConnectionProperties, so there is a wrong value for each property. Adding a property means
    // raising the count as well.
    SpoiltReplica<ZEFInterfaceReplica> zef(24);
    zeftest::LogCapture cap;
    // A getter that cannot convert returns a default-constructed value and logs one warning. The
    // expectations that follow list just the warning caused since the previous one.
    QVERIFY(zef.systemInfo() == ITYPE_SystemInfo());
    ZEF_EXPECT_LOG(cap,
                   {{QtWarningMsg, "QtRO cannot convert the property systemInfo to type ITYPE_SystemInfo"}});
    QCOMPARE(zef.errorStatus(), 0);
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "QtRO cannot convert the property errorStatus to type int"}});

    SpoiltReplica<ConnectionInterfaceReplica> connection(4);
    // QCOMPARE wants the same type on both sides, hence the 64-bit zero. The warning says qint64,
    // not the qlonglong that method signatures use.
    QCOMPARE(connection.heartbeatTime(), Q_INT64_C(0));
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "QtRO cannot convert the property heartbeatTime to type qint64"}});
    QVERIFY(connection.clientConnections().isEmpty());
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "QtRO cannot convert the property clientConnections to type "
                                        "QVector<ITYPE_clientConnection>"}});
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_ReplicaMetaObjects)
#include "tst_replicametaobjects.moc"
