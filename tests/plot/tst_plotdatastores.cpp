#include <QtTest>

class Tst_plotdatastores : public QObject {
    Q_OBJECT
private slots:
    void builds() {}
};

QTEST_MAIN(Tst_plotdatastores)
#include "tst_plotdatastores.moc"
