// The two replicas against the fake controller over loopback TCP, through
// the nodes' relays: state, properties, event signals, commands, the pull
// reply, the errorStatus write, a dropped link and a controller of a
// different definition.
#include "FakeController.h"
#include "LinkNode.h"
#include "LogCapture.h"
#include "MismatchZEFInterface.h"

#include <QtTest>

#include <cstring>
#include <limits>

namespace {

// QVariant's == can compare the contents of a custom type only once a comparator is registered; in
// Qt 5 two equal values held in separate variants would otherwise count as different. The check
// comes first because Qt warns when a type is registered twice.
template <typename T> void registerEquals()
{
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

// Calls a signal or slot with arguments held in variants.
bool invoke(QObject* object, const QByteArray& name, const QVariantList& args)
{
    // The search goes by name alone and takes the first match, base classes first, so it suits
    // names without overloads. The result is false for an unknown name, for more than ten
    // arguments and for arguments whose types do not fit the method.
    const QMetaObject* meta = object->metaObject();
    int index = -1;
    for (int i = 0; i < meta->methodCount() && index < 0; ++i) {
        if (meta->method(i).name() == name)
            index = i;
    }
    if (index < 0 || args.size() > 10)
        return false;
    // QMetaMethod::invoke() takes at most ten arguments, which is why longer lists are turned away
    // above. Elements left default-constructed have no name and mark the end of the list.
    QGenericArgument a[10];
    // Only pointers into the variants are stored, so args must live until the call is over. The
    // direct connection guarantees that, as the method runs before invoke() returns. Type names
    // must match the signature: a float parameter needs a variant holding a float, not a double.
    for (int i = 0; i < args.size(); ++i)
        a[i] = QGenericArgument(args[i].typeName(), args[i].constData());
    return meta->method(index).invoke(object, Qt::DirectConnection, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                      a[7], a[8], a[9]);
}

// Gives the method itself, as QSignalSpy needs it for a signal known only by name. An unknown name
// gives an invalid QMetaMethod, which the caller has to check with isValid().
QMetaMethod methodNamed(const QObject* object, const QByteArray& name)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name)
            return meta->method(i);
    }
    return QMetaMethod();
}

// Compares by representation instead of by value: a NaN equals itself when its bits are the same,
// and -0.0 differs from 0.0, the opposite of what == on floats says. The bytes are copied, so the
// result does not depend on v afterwards.
QByteArray bytesOf(const FloatVector& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.constData()), v.size() * int(sizeof(float)));
}

// The numbers differ from field to field, and the three gain settings count on from 1 to 12, so
// two numeric fields exchanged on the way would make the comparison fail.
ITYPE_OfdrData ofdrData()
{
    return ITYPE_OfdrData("06/01/2024 10:11:12", 120, 1234.5f, 0.25f, 1.5f, -0.75f, 1.4682f, -3.5f, -1.25f,
                          0.0125f, -2.5f, 10, 4000, 96, 24, ITYPE_GainSettings(1, 2, 3, 4, true, false),
                          ITYPE_GainSettings(5, 6, 7, 8, false, true),
                          ITYPE_GainSettings(9, 10, 11, 12, true, true), 200, 193414.5f, true, 0.54, 1.852);
}

ITYPE_MeasurementSettings settings()
{
    return ITYPE_MeasurementSettings(400, 1000, 12.5f, 1.4682f, 1, "2024-06-01 10:11:12", true);
}

// Spectra with values a float operator or a byte swap would alter.
ITYPE_spData spectra(int numPts)
{
    // Each vector has two floats per point, so numPts 0 gives empty vectors and 1000 gives 2000
    // values in each.
    FloatVector s(2 * numPts);
    FloatVector p(2 * numPts);
    for (int i = 0; i < 2 * numPts; ++i) {
        s[i] = float(i) * 0.5f - 3.25f;
        // Sevenths have no exact binary form, so these samples fill the low bits of the mantissa.
        // The first one, for i = 0, is -0.0.
        p[i] = -float(i) / 7.0f;
    }
    // The highest index written below is 5, and from four points on the vectors have at least
    // eight elements. Smaller spectra keep the plain ramp and hold no NaN.
    if (numPts >= 4) {
        s[0] = std::numeric_limits<float>::quiet_NaN();
        s[1] = -std::numeric_limits<float>::infinity();
        s[2] = std::numeric_limits<float>::denorm_min();
        s[3] = -0.0f;
        p[5] = std::numeric_limits<float>::max();
    }
    return ITYPE_spData(numPts, s, p);
}

// Compares field by field, since a frame with a NaN sample is unequal even to its own copy. A
// failed check returns from this function only; the calling test is marked as failed but goes on.
void compareFrames(const ITYPE_MeasurementFrame& actual, const ITYPE_MeasurementFrame& expected)
{
    QCOMPARE(actual.portIndex(), expected.portIndex());
    QCOMPARE(actual.sequence(), expected.sequence());
    QCOMPARE(actual.valid(), expected.valid());
    QCOMPARE(actual.spData().numPtsToProcess(), expected.spData().numPtsToProcess());
    QCOMPARE(bytesOf(actual.spData().sData()), bytesOf(expected.spData().sData()));
    QCOMPARE(bytesOf(actual.spData().pData()), bytesOf(expected.spData().pData()));
    QVERIFY(actual.details() == expected.details());
    QVERIFY(actual.dataParams() == expected.dataParams());
    // The nested gain settings are compared on their own too, so the result does not rest on
    // whether == of the parameters includes them.
    QVERIFY(actual.dataParams().gainUsedForTransmissionCorrection() ==
            expected.dataParams().gainUsedForTransmissionCorrection());
}

} // namespace

// Each test gets a controller and two connected replicas of its own from init(). Tests change the
// fake's side and wait for the replica, or call the replica and wait for the fake's record of
// commands. The QTRY macros run the event loop meanwhile, which the traffic needs because both
// ends live in this process.
class tst_LinkLoopback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsBeforeValid();
    void instrumentProperties_data();
    void instrumentProperties();
    void eventSignals_data();
    void eventSignals();
    void commands_data();
    void commands();
    void pullReturnsQueuedFrames();
    void pullWithNothingQueuedGivesInvalidFrame();
    void errorStatusWriteIsEchoed();
    void connectionProperties();
    void connectionCommands();
    void droppedLinkTurnsSuspectAndRecovers();
    void otherDefinitionGivesSignatureMismatch();
    void fakeRefusesNonLoopback();

private:
    // init() fills these before each test function and each data row, and cleanup() empties them
    // again. Between tests they are null.
    QScopedPointer<FakeController> m_fake;
    QScopedPointer<LinkNode> m_node;
    QScopedPointer<LinkNode> m_connectionNode;
    QScopedPointer<ZEFInterfaceReplica> m_zef;
    QScopedPointer<ConnectionInterfaceReplica> m_connection;
};

// Runs once before the tests. The types listed travel inside QVariant in the property, signal and
// command tests, which compare whole variants; a new type used there needs a line here.
void tst_LinkLoopback::initTestCase()
{
    registerEquals<FloatVector>();
    registerEquals<ITYPE_spData>();
    registerEquals<ITYPE_MeasurementSettings>();
    registerEquals<ITYPE_OfdrData>();
    registerEquals<ITYPE_SystemInfo>();
    registerEquals<ITYPE_GaussianFilter>();
    registerEquals<ITYPE_EventOptions>();
    registerEquals<ITYPE_MeasurementCursorOptions>();
    registerEquals<ITYPE_clientConnection>();
    registerEquals<QVector<ITYPE_clientConnection>>();
}

void tst_LinkLoopback::init()
{
    m_fake.reset(new FakeController);
    QVERIFY(m_fake->start());
    QCOMPARE(m_fake->instrumentUrl().host(), QStringLiteral("127.0.0.1"));
    // The controller is started without fixed ports, so the tests take both from its URLs. The two
    // interfaces must listen on different ones.
    QVERIFY(m_fake->instrumentUrl().port() > 0);
    QVERIFY(m_fake->connectionUrl().port() > 0);
    QVERIFY(m_fake->connectionUrl().port() != m_fake->instrumentUrl().port());

    // As the scene does: one node per interface, replicas made first.
    m_zef.reset(new ZEFInterfaceReplica);
    m_connection.reset(new ConnectionInterfaceReplica);
    m_node.reset(new LinkNode);
    m_connectionNode.reset(new LinkNode);
    m_zef->setNode(m_node.data());
    m_connection->setNode(m_connectionNode.data());
    QVERIFY(m_node->connectToNode(m_fake->instrumentUrl()));
    QVERIFY(m_connectionNode->connectToNode(m_fake->connectionUrl()));
    // A replica becomes valid once it has the source's property values. Waiting for both here
    // means that a change signal seen later in a test comes from that test and not from the first
    // synchronisation.
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Valid);
    QTRY_COMPARE(m_connection->state(), QRemoteObjectReplica::Valid);
}

void tst_LinkLoopback::cleanup()
{
    // Users go before what they use: replicas first, then the nodes they are attached to, then the
    // controller the nodes are connected to. QtTest calls this after a failed test as well, and
    // resetting an empty pointer does nothing.
    m_zef.reset();
    m_connection.reset();
    m_node.reset();
    m_connectionNode.reset();
    m_fake.reset();
}

void tst_LinkLoopback::defaultsBeforeValid()
{
    // Never given a node, this replica stays uninitialised and must answer its getters with
    // defaults, unlike m_zef further down, which has been synchronised.
    ZEFInterfaceReplica replica;
    QCOMPARE(replica.state(), QRemoteObjectReplica::Uninitialized);
    QCOMPARE(replica.serverStatus(), 0);
    QCOMPARE(replica.errorStatus(), 0);
    QVERIFY(replica.systemInfo() == ITYPE_SystemInfo());
    QVERIFY(replica.isCalibrated().isEmpty());
    QCOMPARE(replica.focusLength_ns(), 0.0f);
    ConnectionInterfaceReplica connection;
    QCOMPARE(connection.heartbeatTime(), Q_INT64_C(0));
    QVERIFY(connection.clientConnections().isEmpty());

    // Synchronised with an untouched controller, the values stay the defaults.
    QCOMPARE(m_zef->serverStatus(), 0);
    QVERIFY(m_zef->gaussianFilter() == ITYPE_GaussianFilter());
}

void tst_LinkLoopback::instrumentProperties_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("value");

    ITYPE_SystemInfo info({"200", "400", "1000"}, 37.5f, "OFDR-100", "SN0042", "3.2.2", "F1.7", "E2.0",
                          "default", "Lab", {"0.01024", "0.00512"});
    auto row = [](const char* name, const QVariant& value) {
        QTest::newRow(name) << QByteArray(name) << value;
    };
    // Each value has to differ from what the fresh controller starts with, since the test waits
    // for a change signal. That is why the flags are set to true and the codes are not 0.
    row("enableShutdown", true);
    row("isCalibrated", QVariantMap{{"20", true}, {"40", false}});
    row("factoryCalibrationDate", QVariantMap{{"20", "01/02/2023"}});
    row("currentCalibrationDate", QVariantMap{{"20", "03/04/2024"}, {"100", "05/06/2024"}});
    row("nominalDelay_ns", 400);
    row("controllerVersion", "3.2.2");
    row("serverStatus", 152);
    row("initPercentComplete", 42);
    row("errorStatus", 185);
    row("daqErrorCode", "E-17");
    row("instrumentConnected", true);
    row("measuringContinuous", true);
    row("serverBusy", true);
    row("systemInfo", QVariant::fromValue(info));
    row("focusLength_ns", 12.75f);
    row("gaussianFilter", QVariant::fromValue(ITYPE_GaussianFilter(true, 0.05f)));
    row("eventOptions", QVariant::fromValue(ITYPE_EventOptions(-1.5f, 250.25f, -60.0f, 0.3f)));
    row("measurementCursorOptions",
        QVariant::fromValue(ITYPE_MeasurementCursorOptions(0.5f, 1.0f, 2.5f, "ft")));
    row("configFiles", QStringList{"a", "b c"});
    row("spDcCaptureMode_m", 20.0f);
    row("currentSPDcCalibrationDate", "07/08/2024");
    row("factorySPDcCalibrationDate", "01/01/2020");
    row("isSPDcCalibrated", true);
    row("spDcCalibrationInProgress", true);
}

void tst_LinkLoopback::instrumentProperties()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, value);

    const QMetaProperty property =
        m_zef->metaObject()->property(m_zef->metaObject()->indexOfProperty(name.constData()));
    QVERIFY(property.isValid());
    // The types must match before any value is compared, because QVariant's == may convert between
    // types: a row holding an int for a float property would otherwise pass unnoticed.
    QCOMPARE(property.userType(), value.userType());
    QSignalSpy changed(m_zef.data(), property.notifySignal());

    // A write through the replica's setErrorStatus() is recorded as a command. The fake's own
    // status is set through a separate function here, because the last check of this test wants
    // the record to stay empty.
    if (name == "errorStatus")
        m_fake->instrument()->setControllerErrorStatus(value.toInt());
    else
        QVERIFY(m_fake->instrument()->setProperty(name.constData(), value));

    // The value has to arrive as exactly one change, both as the argument of the notify signal and
    // through the property's getter.
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(changed.first().first() == value);
    QVERIFY(property.read(m_zef.data()) == value);
    QVERIFY(m_fake->commands().isEmpty());
}

void tst_LinkLoopback::eventSignals_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariantList>("args");

    QTest::newRow("push delivery") << QByteArray("sig_ui_newInstrumentMeasurementData")
                                   << QVariantList{3, QVariant::fromValue(spectra(1000)),
                                                   QVariant::fromValue(settings()),
                                                   QVariant::fromValue(ofdrData())};
    // Default-constructed values check that empty vectors and texts pass through the same signal.
    // The spectra hold no NaN here, but the test compares them by bytes as well.
    QTest::newRow("push, no data") << QByteArray("sig_ui_newInstrumentMeasurementData")
                                   << QVariantList{0, QVariant::fromValue(ITYPE_spData()),
                                                   QVariant::fromValue(ITYPE_MeasurementSettings()),
                                                   QVariant::fromValue(ITYPE_OfdrData())};
    QTest::newRow("frame ready") << QByteArray("sig_ui_measurementFrameReady") << QVariantList{4711};
    QTest::newRow("failed deletes") << QByteArray("sig_ui_failedDeletedConfigFiles") << QVariantList{"a, b"};
    QTest::newRow("calibrate") << QByteArray("sig_ui_calibrate") << QVariantList{};
    QTest::newRow("spDc completed") << QByteArray("sig_ui_spDcCalibrationCompleted")
                                    << QVariantList{false, -3};
    QTest::newRow("bootstrapped") << QByteArray("sig_ui_factoryPolarizationBootstrapped") << QVariantList{};
    QTest::newRow("jumper") << QByteArray("sig_ui_readyForConnectTransmissionJumper") << QVariantList{};
}

void tst_LinkLoopback::eventSignals()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariantList, args);

    const QMetaMethod signal = methodNamed(m_zef.data(), name);
    QVERIFY(signal.isValid());
    QSignalSpy spy(m_zef.data(), signal);
    // Calling the signal on the source emits it there; the replica must then emit its own signal
    // of the same name, which the spy sees.
    QVERIFY(invoke(m_fake->instrument(), name, args));
    QTRY_COMPARE(spy.count(), 1);
    const QVariantList received = spy.first();
    QCOMPARE(received.size(), args.size());
    for (int i = 0; i < args.size(); ++i) {
        // Comparing the type first shows that the custom types arrive as themselves. The branch
        // below relies on it when it takes the spectra out of both variants.
        QCOMPARE(received[i].userType(), args[i].userType());
        if (args[i].userType() == qMetaTypeId<ITYPE_spData>()) {
            // Spectra hold NaN, so compare their bytes, payloads included.
            const ITYPE_spData sent = args[i].value<ITYPE_spData>();
            const ITYPE_spData got = received[i].value<ITYPE_spData>();
            QCOMPARE(got.numPtsToProcess(), sent.numPtsToProcess());
            QCOMPARE(bytesOf(got.sData()), bytesOf(sent.sData()));
            QCOMPARE(bytesOf(got.pData()), bytesOf(sent.pData()));
        } else {
            QVERIFY2(received[i] == args[i], qPrintable(QStringLiteral("argument %1").arg(i)));
        }
    }
}

void tst_LinkLoopback::commands_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariantList>("args");

    auto row = [](const char* name, const QVariantList& args) {
        QTest::newRow(name) << QByteArray(name) << args;
    };
    row("slot_calibrate", {1});
    row("slot_calibrateSPDc", {});
    row("slot_restoreFactorySPDc", {});
    row("slot_userAckTransmissionJumper", {});
    row("slot_shutdown", {});
    row("slot_measure", {true});
    row("slot_getLastMeasurement", {});
    row("slot_stopMeasuring", {});
    row("slot_updateMeasurementOptions", {0.5f, 1.25f, 2.0f, "ft"});
    // The blanks around the name must arrive as sent: the link is not to trim texts.
    row("slot_setControllerName", {" Lab 2 "});
    row("slot_setConfig", {"long fibre"});
    row("slot_saveConfig", {"new"});
    row("slot_deleteConfig", {QStringList{"a", "b"}});
    // An empty text still counts as one argument and must not arrive as an empty argument list.
    row("slot_setDefaultConfig", {""});
    row("slot_setAcquisitionSettings", {1, 400, 12.5f});
    // The longest list, seven arguments of mixed types, stays within the ten that invoke()
    // accepts. The literals need their f, since a double would not match a float parameter.
    row("slot_setPortandEventSettings", {1.4682f, true, 0.05f, -1.0f, 250.0f, -60.0f, 0.3f});
}

void tst_LinkLoopback::commands()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariantList, args);

    // Calling the slot on the replica only sends it. The fake's record is therefore waited for,
    // and its size of 1 shows that the call was not delivered twice.
    QVERIFY(invoke(m_zef.data(), name, args));
    QTRY_COMPARE(m_fake->commands().size(), 1);
    const FakeCommand command = m_fake->commands().first();
    QCOMPARE(command.method, QString::fromLatin1(name));
    QCOMPARE(command.arguments, args);
}

void tst_LinkLoopback::pullReturnsQueuedFrames()
{
    // 50000 points give 100000 floats per vector, or 800000 bytes of samples for both, so this
    // frame is far larger than the other messages here. The second frame has just enough points
    // for the special values.
    const ITYPE_MeasurementFrame first(2, 7, true, spectra(50000), settings(), ofdrData());
    const ITYPE_MeasurementFrame second(0, 8, true, spectra(4), ITYPE_MeasurementSettings(),
                                        ITYPE_OfdrData());
    // The order matters: each pull takes the frame queued first, so the first reply must be
    // sequence 7 and the second sequence 8.
    m_fake->instrument()->queueFrame(first);
    m_fake->instrument()->queueFrame(second);

    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = m_zef->requestLatestMeasurement();
    QVERIFY(reply.waitForFinished(10000));
    // A finished call may still have failed, so the error is checked before the returned frame is
    // looked at.
    QCOMPARE(reply.error(), QRemoteObjectPendingCall::NoError);
    compareFrames(reply.returnValue(), first);
    QVERIFY(reply.returnValue() != first); // a NaN sample makes even a faithful copy unequal

    // Through the untyped call, as a watcher sees it.
    QRemoteObjectPendingCall call = m_zef->requestLatestMeasurement();
    QVERIFY(call.waitForFinished(10000));
    compareFrames(call.returnValue().value<ITYPE_MeasurementFrame>(), second);
    QCOMPARE(m_fake->commandTexts(),
             (QStringList{"requestLatestMeasurement()", "requestLatestMeasurement()"}));
}

void tst_LinkLoopback::pullWithNothingQueuedGivesInvalidFrame()
{
    QRemoteObjectPendingReply<ITYPE_MeasurementFrame> reply = m_zef->requestLatestMeasurement();
    QVERIFY(reply.waitForFinished(10000));
    // An empty queue is no error of the call: the reply arrives normally and carries a default
    // frame, whose valid() is false. Callers have to check that flag, as the call's error does not
    // tell them.
    QCOMPARE(reply.error(), QRemoteObjectPendingCall::NoError);
    QCOMPARE(reply.returnValue().valid(), false);
    QVERIFY(reply.returnValue() == ITYPE_MeasurementFrame());
}

void tst_LinkLoopback::errorStatusWriteIsEchoed()
{
    m_fake->instrument()->setControllerErrorStatus(185);
    // Waiting for 185 before the spy is made keeps this first change out of its count, so the
    // single change expected below is the answer to the write.
    QTRY_COMPARE(m_zef->errorStatus(), 185);
    QSignalSpy changed(m_zef.data(), &ZEFInterfaceReplica::errorStatusChanged);

    m_zef->setErrorStatus(0);
    QCOMPARE(m_zef->errorStatus(), 185); // unchanged until the controller answers
    // The write travels to the controller as a command and the new value comes back as a property
    // change. Each leg is waited for in turn.
    QTRY_COMPARE(m_fake->commandTexts(), QStringList{"setErrorStatus(0)"});
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 0);
    QCOMPARE(m_zef->errorStatus(), 0);
    QCOMPARE(m_fake->instrument()->errorStatus(), 0);
}

void tst_LinkLoopback::connectionProperties()
{
    QSignalSpy heartbeat(m_connection.data(), &ConnectionInterfaceReplica::heartbeatTimeChanged);
    QSignalSpy check(m_connection.data(), &ConnectionInterfaceReplica::clientCheckHeartbeatTimeChanged);
    QSignalSpy debug(m_connection.data(), &ConnectionInterfaceReplica::serverIsDebugChanged);
    QSignalSpy clients(m_connection.data(), &ConnectionInterfaceReplica::clientConnectionsChanged);

    // The value needs more than 32 bits, so a cut to int on the way would change it. The second
    // client below has -1, which tests the sign as well.
    const qint64 big = Q_INT64_C(1717236672123);
    const QVector<ITYPE_clientConnection> list = {ITYPE_clientConnection("alice", "127.0.0.1", false, big),
                                                  ITYPE_clientConnection("bob", "127.0.0.2", true, -1)};
    m_fake->connection()->setHeartbeatTime(big);
    m_fake->connection()->setClientCheckHeartbeatTime(big - 5);
    m_fake->connection()->setServerIsDebug(true);
    m_fake->connection()->setClientConnections(list);

    // The clients are set last and changes arrive in the order they were made, so once this one is
    // here the other three can be compared without waiting.
    QTRY_COMPARE(clients.count(), 1);
    QCOMPARE(heartbeat.count(), 1);
    QCOMPARE(m_connection->heartbeatTime(), big);
    QCOMPARE(check.count(), 1);
    QCOMPARE(m_connection->clientCheckHeartbeatTime(), big - 5);
    QCOMPARE(debug.count(), 1);
    QCOMPARE(m_connection->serverIsDebug(), true);
    QVERIFY(m_connection->clientConnections() == list);
    QVERIFY(clients.first().first().value<QVector<ITYPE_clientConnection>>() == list);

    // A smaller value is a change too.
    m_fake->connection()->setClientCheckHeartbeatTime(3);
    // The count goes from 1 to 2 although 3 is far below the earlier time: the replica passes on
    // any different value, not just a later one.
    QTRY_COMPARE(check.count(), 2);
    QCOMPARE(m_connection->clientCheckHeartbeatTime(), Q_INT64_C(3));
}

void tst_LinkLoopback::connectionCommands()
{
    m_connection->slot_addConnection("id-1", "alice", "127.0.0.1", false);
    m_connection->slot_clientIsAlive("id-1");
    // Both calls are waited for together, and the record must keep them in the order they were
    // made.
    QTRY_COMPARE(m_fake->commands().size(), 2);
    QCOMPARE(m_fake->commands().at(0).method, QStringLiteral("slot_addConnection"));
    QCOMPARE(m_fake->commands().at(0).arguments, (QVariantList{"id-1", "alice", "127.0.0.1", false}));
    QCOMPARE(m_fake->commands().at(1).arguments, QVariantList{"id-1"});
    // The fake acts on the command as well as recording it: the new client comes back through the
    // clientConnections property, so this wait covers a full round trip.
    QTRY_COMPARE(m_connection->clientConnections().size(), 1);
    QCOMPARE(m_connection->clientConnections().first().userName(), QStringLiteral("alice"));
    QCOMPARE(m_connection->clientConnections().first().ipAddress(), QStringLiteral("127.0.0.1"));

    m_connection->slot_removeConnection("id-1");
    QTRY_VERIFY(m_connection->clientConnections().isEmpty());
    QCOMPARE(m_fake->commands().last().text(), QStringLiteral("slot_removeConnection(id-1)"));
}

void tst_LinkLoopback::droppedLinkTurnsSuspectAndRecovers()
{
    // The URL is kept for comparison, because the port was chosen by the system and the nodes go
    // on trying the old one. A restored link on another port would never be found.
    const QUrl url = m_fake->instrumentUrl();
    m_fake->dropLink();
    QTRY_COMPARE(m_zef->state(), QRemoteObjectReplica::Suspect);
    QTRY_COMPARE(m_connection->state(), QRemoteObjectReplica::Suspect);

    // Set while no client is connected, so no change message can carry it. The replica can get it
    // only from the synchronisation that follows the reconnection.
    m_fake->instrument()->setServerStatus(200);
    QVERIFY(m_fake->restoreLink());
    QCOMPARE(m_fake->instrumentUrl(), url);
    // The nodes reconnect by themselves after a pause, so these waits get 15 seconds instead of
    // the usual five.
    QTRY_COMPARE_WITH_TIMEOUT(m_zef->state(), QRemoteObjectReplica::Valid, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_connection->state(), QRemoteObjectReplica::Valid, 15000);
    QCOMPARE(m_zef->serverStatus(), 200); // the values set meanwhile arrive with the new link
}

void tst_LinkLoopback::otherDefinitionGivesSignatureMismatch()
{
    QRemoteObjectHost host(QUrl(QStringLiteral("tcp://127.0.0.1:0")));
    // This source announces the same type name as the real interface, which the check below
    // confirms, but has a different signature. The name lets the replica find it, and the
    // signature must then make it refuse.
    MismatchZEFInterface source;
    source.setServerStatus(200);
    QVERIFY(host.enableRemoting(&source));
    QCOMPARE(QByteArray(source.metaObject()
                            ->classInfo(source.metaObject()->indexOfClassInfo("RemoteObject Type"))
                            .value()),
             QByteArray("ZEFInterface"));

    LinkNode node;
    ZEFInterfaceReplica replica;
    replica.setNode(&node);
    // Capturing starts before the connection is made, because the warning is logged as soon as the
    // two definitions are compared.
    zeftest::LogCapture cap;
    QVERIFY(node.connectToNode(host.hostUrl()));
    QTRY_COMPARE(replica.state(), QRemoteObjectReplica::SignatureMismatch);
    // A replica acquired now over the same connection is answered after
    // everything the host sent before.
    FakeConnectionInterface other;
    QVERIFY(host.enableRemoting(&other));
    ConnectionInterfaceReplica barrier;
    barrier.setNode(&node);
    QTRY_COMPARE(barrier.state(), QRemoteObjectReplica::Valid);
    // The source holds 200, so a 0 here shows that no value was taken over from the mismatched
    // definition.
    QCOMPARE(replica.serverStatus(), 0);
    const QList<zeftest::LogLine> lines = cap.take();
    // Exactly one warning is expected by the time the barrier is valid; a repeated one would fail
    // the test.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().type, QtWarningMsg);
    QVERIFY2(lines.first().text.contains("Signature mismatch for ZEFInterfaceReplica"),
             qPrintable(lines.first().text));
}

void tst_LinkLoopback::fakeRefusesNonLoopback()
{
    // Refused before any socket is opened.
    FakeController fake;
    zeftest::LogCapture cap;
    QVERIFY(!fake.start(QStringLiteral("0.0.0.0")));
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "FakeController: refusing non-loopback address 0.0.0.0"}});
    // The IPv6 loopback address is refused as well, so callers have to give an IPv4 one.
    QVERIFY(!fake.start(QStringLiteral("::1")));
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "FakeController: refusing non-loopback address ::1"}});
    QVERIFY(!fake.isLinkUp());
    // Any address in the IPv4 loopback block counts, not just the usual first one. The other check
    // takes an address just beyond the block, which differs in the first number alone.
    QVERIFY(FakeController::isLoopbackAddress(QStringLiteral("127.0.0.9")));
    QVERIFY(!FakeController::isLoopbackAddress(QStringLiteral("128.0.0.1")));
}

QTEST_GUILESS_MAIN(tst_LinkLoopback)
#include "tst_linkloopback.moc"
