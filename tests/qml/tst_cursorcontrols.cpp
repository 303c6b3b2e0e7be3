// The cursor panels over the real plot items and UI model: the entry lists
// of both plots and the reset when the list is rebuilt, the read-out texts,
// the single and horizontal panes by trace and axis type, and the read-out
// area's height cap with its scroll bar.

#include "AppTestSupport.h"
#include "PlotPanelScene.h"

#include <QtTest>

class tst_CursorControls : public zeftest::PlotPanelSuite {
    Q_OBJECT

private slots:
    void entryListsAndTheReset();
    void readoutFormats();
    void singlePaneByTraceType_data();
    void singlePaneByTraceType();
    void horizontalPaneAxes();
    void heightCapAndScrollBar();

private:
    void feed(int slot, int type = 0, QString const& timestamp = QStringLiteral("01/02/2024 03:04:05.678"))
    {
        const zeftest::SyntheticFrame frame = zeftest::smallFrame(timestamp, 2048, 200, type);
        m_scene.ui->processFrame(slot, frame.spData, frame.settings, frame.ofdrData);
    }
    QString position(double value) const
    {
        return QString::number(value, 'f', m_scene.ui->lengthPrecision()) + QStringLiteral(" m");
    }
};

void tst_CursorControls::entryListsAndTheReset()
{
    const QStringList delayEntries{"None", "Single", "Vertical", "Horizontal"};
    QCOMPARE(m_scene.comboTexts("delayCursorTypeCombo"), delayEntries);
    QCOMPARE(m_scene.comboTexts("spectralCursorTypeCombo"), (QStringList{"None", "Vertical", "Horizontal"}));
    QCOMPARE(m_scene.delay->cursorType(), int(TarnCustomPlotItem::NoCursor));
    QCOMPARE(m_scene.item("delayCursorReadouts")->height(), 0.0);

    m_scene.choose("delayCursorTypeCombo", 2);
    QCOMPARE(m_scene.delay->cursorType(), int(TarnCustomPlotItem::VerticalCursors));
    QVERIFY(m_scene.shown("delayVerticalCursorPane"));

    // Showing the spectral plot puts the spectral cursor on the delay plot;
    // the spectral plot's own panel starts at None.
    m_scene.ui->setDisplaySpectralPlot(true);
    QCOMPARE(m_scene.comboTexts("delayCursorTypeCombo"), delayEntries + QStringList{"Spectral"});
    QCOMPARE(m_scene.find("delayCursorTypeCombo")->property("currentText").toString(),
             QStringLiteral("Spectral"));
    QCOMPARE(m_scene.delay->cursorType(), int(TarnCustomPlotItem::SpectralCursor));
    QVERIFY(m_scene.shown("delaySpectralCursorPane"));
    QVERIFY(!m_scene.shown("delayVerticalCursorPane"));
    QCOMPARE(m_scene.find("spectralCursorTypeCombo")->property("currentIndex").toInt(), 0);
    QCOMPARE(m_scene.spectral->cursorType(), int(TarnCustomPlotItem::NoCursor));

    m_scene.choose("spectralCursorTypeCombo", 1);
    QCOMPARE(m_scene.spectral->cursorType(), int(TarnCustomPlotItem::VerticalCursors));
    QVERIFY(m_scene.shown("spectralVerticalCursorPane"));

    // Hiding it again takes the spectral cursor away.
    m_scene.ui->setDisplaySpectralPlot(false);
    QCOMPARE(m_scene.comboTexts("delayCursorTypeCombo"), delayEntries);
    QCOMPARE(m_scene.find("delayCursorTypeCombo")->property("currentText").toString(),
             QStringLiteral("None"));
    QCOMPARE(m_scene.delay->cursorType(), int(TarnCustomPlotItem::NoCursor));
    QVERIFY(!m_scene.shown("delaySpectralCursorPane"));
}

void tst_CursorControls::readoutFormats()
{
    feed(0);
    m_scene.choose("delayCursorTypeCombo", 1);
    QVERIFY(m_scene.shown("delaySingleCursorPane"));
    QVERIFY(m_scene.shown("delaySingleCursorTrace_0"));
    // A hidden graph hides its trace's block.
    m_scene.delay->setGraphVisibility(0, false);
    QVERIFY(!m_scene.shown("delaySingleCursorTrace_0"));
    m_scene.delay->setGraphVisibility(0, true);
    QVERIFY(m_scene.shown("delaySingleCursorTrace_0"));

    m_scene.delay->plot()->setCursorPosition(1.0, TarnCustomPlotItem::VerticalCursor1Index, true);
    CursorProperties cursor = m_scene.delay->cursorProperties();
    QVERIFY(!qIsNaN(cursor.cursor1_Y[0]));
    QCOMPARE(m_scene.text("delaySingleCursorPosition"), position(cursor.cursor1_X));
    QCOMPARE(m_scene.text("delaySingleCursorAmplitude_0"),
             QString::number(cursor.cursor1_Y[0], 'f', 2) + QStringLiteral(" dB"));
    QCOMPARE(m_scene.text("delaySingleCursorLoss_0"),
             QString::number(cursor.cursor1_RL[0], 'f', 2) + QStringLiteral(" dB"));

    // Beyond the data every value reads NaN.
    m_scene.delay->plot()->setCursorPosition(1000.0, TarnCustomPlotItem::VerticalCursor1Index, true);
    QCOMPARE(m_scene.text("delaySingleCursorPosition"), position(1000.0));
    QCOMPARE(m_scene.text("delaySingleCursorAmplitude_0"), QStringLiteral("NaN dB"));
    QCOMPARE(m_scene.text("delaySingleCursorIL_0"), QStringLiteral("NaN dB"));

    // Group delay on the spectral plot reads in ns under "GD"; the loss
    // axis' grid stays hidden without a loss shown.
    m_scene.ui->setDisplaySpectralPlot(true);
    m_scene.ui->setSpectralShowLoss(0, false);
    m_scene.ui->setSpectralShowGroupDelay(0, true);
    QCOMPARE(int(m_scene.ui->spectralY1Trace()), int(SpectralTraceTypeEnums::GroupDelay));
    m_scene.choose("spectralCursorTypeCombo", 1);
    QVERIFY(m_scene.shown("spectralVerticalCursorTrace_0"));
    QVERIFY(m_scene.shown("spectralSpectralCursorY1_0"));
    QVERIFY(!m_scene.shown("spectralSpectralCursorY2_0"));
    QVERIFY(!m_scene.shown("spectralSpectralCursorY1_0_Diff"));
    cursor = m_scene.spectral->cursorProperties();
    QCOMPARE(m_scene.text("spectralSpectralCursorY1_0_1"),
             QString::number(cursor.spectralCursor1_Y1[0], 'f', 2) + QStringLiteral(" ns"));
    QVERIFY(m_scene.text("spectralVerticalCursor1").endsWith(QStringLiteral(" nm")));
}

void tst_CursorControls::singlePaneByTraceType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("lossLabel");
    QTest::addColumn<bool>("ilShown");
    QTest::newRow("reflection") << 0 << "RL" << true;
    QTest::newRow("transmission") << 1 << "IL" << false;
}

void tst_CursorControls::singlePaneByTraceType()
{
    QFETCH(int, type);
    QFETCH(QString, lossLabel);
    QFETCH(bool, ilShown);
    feed(0, type);
    m_scene.choose("delayCursorTypeCombo", 1);
    QCOMPARE(m_scene.text("delaySingleCursorLossLabel_0"), lossLabel);
    QVERIFY(m_scene.shown("delaySingleCursorAmplitude_0"));
    QVERIFY(m_scene.shown("delaySingleCursorLoss_0"));
    QCOMPARE(m_scene.shown("delaySingleCursorIL_0"), ilShown);
}

void tst_CursorControls::horizontalPaneAxes()
{
    feed(0);
    m_scene.ui->setDisplaySpectralPlot(true);
    QCOMPARE(int(m_scene.ui->spectralY2Trace()), int(SpectralTraceTypeEnums::None));
    m_scene.choose("spectralCursorTypeCombo", 2);
    QVERIFY(m_scene.shown("spectralHorizontalCursorPane"));
    // Y2 type None: no titles, the Y1 grid alone in the plot's unit.
    QVERIFY(!m_scene.shown("spectralHorizontalY1Title"));
    QVERIFY(!m_scene.shown("spectralHorizontalY2Title"));
    QVERIFY(!m_scene.shown("spectralHorizontalY2Grid"));
    const CursorProperties cursor = m_scene.spectral->cursorProperties();
    QCOMPARE(m_scene.text("spectralHorizontalCursorDiff"),
             QString::number(cursor.horizontalCursors_diff, 'f', 2) + QStringLiteral(" dB"));

    // With group delay on the right axis both grids carry their titles.
    m_scene.ui->setSpectralShowGroupDelay(0, true);
    QCOMPARE(int(m_scene.ui->spectralY2Trace()), int(SpectralTraceTypeEnums::GroupDelay));
    QVERIFY(m_scene.shown("spectralHorizontalY2Grid"));
    QCOMPARE(m_scene.text("spectralHorizontalY1Title"), QStringLiteral("Loss (dB)"));
    QCOMPARE(m_scene.text("spectralHorizontalY2Title"), QStringLiteral("Group Delay (ns)"));
    QVERIFY(m_scene.text("spectralHorizontalCursor1Y2").endsWith(QStringLiteral(" ns")));
    QVERIFY(m_scene.text("spectralHorizontalCursor1").endsWith(QStringLiteral(" dB")));
}

void tst_CursorControls::heightCapAndScrollBar()
{
    for (int slot = 0; slot < 4; ++slot)
        feed(slot, 0, QStringLiteral("01/02/2024 03:04:0%1.678").arg(slot));
    m_scene.delay->setHeight(300);
    m_scene.choose("delayCursorTypeCombo", 2);
    QObject* panel = m_scene.find("delayCursorControls");
    QQuickItem* area = m_scene.item("delayCursorReadoutArea");
    QQuickItem* readouts = m_scene.item("delayCursorReadouts");
    QQuickItem* bar = m_scene.item("delayCursorScrollBar");
    const double comboHeight = m_scene.item("delayCursorTypeCombo")->height();

    QCOMPARE(panel->property("availableHeight").toDouble(), 300 - comboHeight - 24);
    // The column lays its panes out when the window polishes.
    QTRY_VERIFY(panel->property("needsScroll").toBool());
    QVERIFY(readouts->height() > area->height());
    QCOMPARE(area->height(), 300 - comboHeight - 24);
    QVERIFY(bar->isVisible());
    // The bar stands beside the values.
    QVERIFY(bar->width() > 0);
    QCOMPARE(area->width(), readouts->width() + bar->width());
    QVERIFY(bar->mapToItem(area, QPointF(0, 0)).x() >= readouts->width());

    // With room enough the area takes the column's height and no bar.
    m_scene.delay->setHeight(800);
    QTRY_VERIFY(!panel->property("needsScroll").toBool());
    QCOMPARE(area->height(), readouts->height());
    QCOMPARE(area->width(), readouts->width());
    QVERIFY(!bar->isVisible());
}

QTEST_MAIN(tst_CursorControls)
#include "tst_cursorcontrols.moc"
