#include "DeviceValue.h"

#include <QTest>
#include <QVector>

class TstDeviceValue : public QObject {
    Q_OBJECT
private slots:
    void emptyUntilSet();
    void holdsAndReadsByReference();
};

void TstDeviceValue::emptyUntilSet()
{
    datalib::DeviceValue<QVector<double>> v;
    QVERIFY(!v.hasValue());
    v.setValue(QVector<double>{});
    QVERIFY2(v.hasValue(), "an empty vector is still a held reading");
    v.reset();
    QVERIFY(!v.hasValue());
}

void TstDeviceValue::holdsAndReadsByReference()
{
    const QVector<double> src{1.0, 2.5, -3.0};
    const datalib::DeviceValue<QVector<double>> v(src);
    QVERIFY(v.hasValue());
    QCOMPARE(v.value(), src);
    // The read hands out the held vector, not a fresh copy each time.
    QCOMPARE(&v.value(), &v.value());
    // Implicit sharing: holding the reading costs no deep copy.
    QCOMPARE(v.value().constData(), src.constData());
}

QTEST_APPLESS_MAIN(TstDeviceValue)
#include "tst_devicevalue.moc"
