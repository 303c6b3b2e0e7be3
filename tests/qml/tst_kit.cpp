// The control kit's QML tests (kit/tst_kit.qml), with the program's QML
// types and resource trees registered as at start-up.
#include "QmlSuiteSetup.h"

#include <QtQuickTest>

#include <QObject>

class KitSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { zeftest::prepareQmlSuite(); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_kit, KitSetup)

#include "tst_kit.moc"
