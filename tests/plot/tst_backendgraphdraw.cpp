#include <QtTest>

class Tst_backendgraphdraw : public QObject {
    Q_OBJECT
private slots:
    void builds() {}
};

QTEST_MAIN(Tst_backendgraphdraw)
#include "tst_backendgraphdraw.moc"
