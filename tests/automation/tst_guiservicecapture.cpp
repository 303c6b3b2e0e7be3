// Captures: which window is grabbed, the black test, both grab paths (the
// scene grab, and the screen grab when the scene gives nothing) and the
// PNG/base64 form. A second entry runs it offscreen with the software
// backend and no display, where the scene grab returns a null image.
#include "GuiServiceClient.h"
#include "LogCapture.h"
#include "SceneFixture.h"

#include <QPainter>
#include <QRasterWindow>
#include <QtTest>

using qtlib::bellis::TarnQtGuiService;
using zeftest::GuiServiceClient;
using zeftest::SceneFixture;

class tst_GuiServiceCapture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void blackTest_data();
    void blackTest();
    void encodingOfNothingIsEmpty();
    void grabPathOfThisPlatform();
    void focusWindowRule();
    void hiddenOrForeignFocusGivesMainWindow();
    void captureNamed_data();
    void captureNamed();
    void blackSceneTakenFromScreen();
    void nothingRegistered();

private:
    static bool softwareOffscreen();
    QImage captured(const QString& reply) const;

    SceneFixture m_scene;
};

bool tst_GuiServiceCapture::softwareOffscreen()
{
    return qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
}

QImage tst_GuiServiceCapture::captured(const QString& reply) const
{
    const QImage image = GuiServiceClient::decodeCapture(reply);
    // Standard base64 without line breaks.
    if (reply.contains(QLatin1Char('\n')))
        return QImage();
    return image;
}

void tst_GuiServiceCapture::initTestCase()
{
    QVERIFY(m_scene.load(QStringLiteral("CaptureScene.qml")));
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.quickWindow(QStringLiteral("captureSecond"))));
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.quickWindow(QStringLiteral("captureBlack"))));
    QVERIFY(SceneFixture::activate(m_scene.window()));
    // The first frame of the red block must have been rendered.
    QTRY_COMPARE(captured(m_scene.service()->capture()).pixelColor(60, 40), QColor(Qt::red));
}

void tst_GuiServiceCapture::cleanupTestCase()
{
    m_scene.unload();
}

void tst_GuiServiceCapture::blackTest_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("black");

    const auto filled = [](int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    const auto samples = [](const QImage& image) {
        QList<QPoint> points;
        for (int k = 0; k < 20; ++k)
            points.append(QPoint((2 * k + 1) * image.width() / 40, (2 * k + 1) * image.height() / 40));
        return points;
    };

    QTest::newRow("null image") << QImage() << true;
    QTest::newRow("zero width") << QImage(0, 12, QImage::Format_RGB32) << true;
    QTest::newRow("black") << filled(64, 48, qRgb(0, 0, 0)) << true;
    QTest::newRow("transparent black") << filled(64, 48, qRgba(0, 0, 0, 0)) << true;
    QTest::newRow("white") << filled(64, 48, qRgb(255, 255, 255)) << false;

    QImage diagonal = filled(80, 60, qRgb(200, 30, 30));
    for (const QPoint& p : samples(diagonal))
        diagonal.setPixel(p, qRgb(0, 0, 0));
    QTest::newRow("black diagonal, colour elsewhere") << diagonal << true;

    for (int k : {0, 7, 19}) {
        QImage one = filled(80, 60, qRgb(0, 0, 0));
        one.setPixel(samples(one).at(k), qRgb(0, 0, 1));
        QTest::newRow(qPrintable(QStringLiteral("one coloured sample k=%1").arg(k))) << one << false;
    }
    QImage offDiagonal = filled(80, 60, qRgb(0, 0, 0));
    offDiagonal.setPixel(79, 0, qRgb(255, 255, 255));
    QTest::newRow("colour off the samples only") << offDiagonal << true;

    QTest::newRow("odd size 7x3 black") << filled(7, 3, qRgb(0, 0, 0)) << true;
    QImage odd = filled(7, 3, qRgb(0, 0, 0));
    odd.setPixel(0, 0, qRgb(0, 9, 0)); // every sample of a 7x3 image lands on a small set of pixels
    QTest::newRow("odd size 7x3, first sample green") << odd << false;
    QTest::newRow("1x1 grey") << filled(1, 1, qRgb(1, 1, 1)) << false;
    QTest::newRow("1x41 black") << filled(1, 41, qRgb(0, 0, 0)) << true;
}

void tst_GuiServiceCapture::blackTest()
{
    QFETCH(QImage, image);
    QFETCH(bool, black);
    QCOMPARE(TarnQtGuiService::isBlackImage(image), black);
}

void tst_GuiServiceCapture::encodingOfNothingIsEmpty()
{
    QCOMPARE(TarnQtGuiService::encodeImage(QImage()), QString());
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString text = TarnQtGuiService::encodeImage(image);
    QVERIFY(text.startsWith(QLatin1String("iVBORw0KGgo"))); // PNG signature in base64
    QCOMPARE(GuiServiceClient::decodeCapture(text).size(), QSize(3, 2));
}

void tst_GuiServiceCapture::grabPathOfThisPlatform()
{
    // Offscreen with the software backend the scene grab gives nothing and
    // the screen grab answers; with a display the scene grab works.
    const QImage scene = m_scene.window()->grabWindow();
    QCOMPARE(scene.isNull(), softwareOffscreen());
    const QImage image = captured(TarnQtGuiService::grabQuickWindow(m_scene.window()));
    QCOMPARE(image.size(), m_scene.window()->geometry().size());
    QCOMPARE(image.pixelColor(60, 40), QColor(Qt::red));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
}

void tst_GuiServiceCapture::focusWindowRule()
{
    QVERIFY(SceneFixture::activate(m_scene.window()));
    QImage image = captured(m_scene.service()->capture());
    QCOMPARE(image.size(), QSize(320, 200));
    QCOMPARE(image.pixelColor(60, 40), QColor(Qt::red));

    QQuickWindow* second = m_scene.quickWindow(QStringLiteral("captureSecond"));
    QVERIFY(SceneFixture::activate(second));
    image = captured(m_scene.service()->capture());
    QCOMPARE(image.size(), QSize(200, 120));
    QCOMPARE(image.pixelColor(100, 60), QColor(Qt::blue));
    QVERIFY(SceneFixture::activate(m_scene.window()));
}

void tst_GuiServiceCapture::hiddenOrForeignFocusGivesMainWindow()
{
    QRasterWindow foreign;
    foreign.setGeometry(0, 300, 90, 70);
    foreign.show();
    foreign.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &foreign);
    QCOMPARE(captured(m_scene.service()->capture()).size(), QSize(320, 200));
    foreign.close();
    QVERIFY(SceneFixture::activate(m_scene.window()));
}

void tst_GuiServiceCapture::captureNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("centre");

    QTest::newRow("title in other letter case") << "capture SECOND" << QSize(200, 120) << QColor(Qt::blue);
    QTest::newRow("hidden window") << "Capture Hidden" << QSize(160, 100) << QColor(Qt::yellow);
    QTest::newRow("unknown name: registered window")
        << "No Such Window" << QSize(320, 200) << QColor(Qt::white);
}

void tst_GuiServiceCapture::captureNamed()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QColor, centre);
    zeftest::LogCapture cap;
    const QString reply = m_scene.service()->captureNamed(name);
    if (name == QLatin1String("Capture Hidden")) {
        // Qt may say that it cannot grab a scene never shown.
        for (zeftest::LogLine const& line : cap.take())
            QCOMPARE(
                line.text,
                QStringLiteral("QQuickWindow::grabWindow: window must be created and have a valid size"));
        // A window never shown has no scene grab to give; under X its screen
        // grab still has the window's size, offscreen it is empty and the
        // reply is the empty text.
        if (softwareOffscreen())
            QCOMPARE(reply, QString());
        else
            QCOMPARE(captured(reply).size(), size);
        return;
    }
    ZEF_EXPECT_NO_LOG(cap);
    const QImage image = captured(reply);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.pixelColor(size.width() / 2, size.height() - 5), centre);
}

void tst_GuiServiceCapture::blackSceneTakenFromScreen()
{
    // The scene of a black window fails the black test and is taken from the
    // screen: an image of the window's geometry.
    QQuickWindow* black = m_scene.quickWindow(QStringLiteral("captureBlack"));
    const QImage image = captured(m_scene.service()->captureNamed(QStringLiteral("capture black")));
    QCOMPARE(image.size(), black->geometry().size());
}

void tst_GuiServiceCapture::nothingRegistered()
{
    zeftest::LogCapture cap;
    // The scene's service holds the object path already.
    TarnQtGuiService bare(QStringLiteral("ZEF_CaptureBare"));
    ZEF_EXPECT_LOG(cap, {{QtWarningMsg, "TarnQtGuiService: failed to register object \"/GuiService\" \"\""}});
    QCOMPARE(bare.captureNamed(QStringLiteral("No Such Window")),
             QStringLiteral("ERROR: no widget or window registered"));
    QRasterWindow plain;
    plain.resize(50, 40);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    bare.registerWindow(&plain);
    // A window that is not a Qt Quick window is taken from the screen.
    QCOMPARE(captured(bare.captureNamed(QStringLiteral("No Such Window"))).size(), QSize(50, 40));
}

QTEST_MAIN(tst_GuiServiceCapture)
#include "tst_guiservicecapture.moc"
