#include <QtTest>

class Tst_backendgraph : public QObject {
    Q_OBJECT
private slots:
    void builds() {}
};

QTEST_MAIN(Tst_backendgraph)
#include "tst_backendgraph.moc"
