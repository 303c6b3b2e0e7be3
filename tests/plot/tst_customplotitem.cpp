// The trace plot item: its QML type and interface, the spectral set-up and
// axis assignments, colours from a fake UI model, x units, gas-cell lines,
// the spectral read-outs, the paint-time line and the annotations. Items are
// set up without a window (paint is called with a painter on an image); a
// QML context that names the fake UI model "zefId" stands for the scene.

#include "CustomPlotItem.h"
#include "LogCapture.h"
#include "MetaMethods.h"
#include "PlotAnnotation.h"
#include "PlotQmlTypes.h"
#include "PlotTestValues.h"
#include "PlotUiModel.h"
#include "QCPBackendGraph.h"

#include <QApplication>
#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using zeftest::LogCapture;
using zeftest::LogLine;
using zeftest::ramp;
using zeftest::sameDouble;
using T = SpectralTraceTypeEnums;

namespace {

// Expected value for channels that have nothing to read. NaN is unequal to itself, so the tests
// compare it through sameDouble or std::isnan and not with a plain equality.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The UI model as the plot items see it: colours, the assignment request and
// the colours-changed notice.
class FakeUiModel : public QObject {
    Q_OBJECT
public:
    // Seven names for plots that take four trace colours, so a test can tell that the surplus is
    // ignored: with this list graph 4 of a delay plot must still have its set-up colour.
    QStringList colors{"blue", "red", "darkgreen", "darkorange", "goldenrod", "gray", "magenta"};
    QStringList secondaries;
    // Counts the reads that come through a FakeView. Resetting it before a colours-changed notice
    // shows how many handlers that notice ran.
    int colorReads = 0;
    // One entry per refresh request, holding the forceRescale flag it came with, so a test can
    // check both how often a plot asked and with which flag.
    QList<bool> refreshes;
    // When set, a refresh answers with these assignments, as the UI model does.
    std::function<void()> answer;

signals:
    void traceColorsChanged();
};

// A thin adapter that keeps no state of its own. The resolver makes a new view per lookup, so the
// counters and lists live in the model, where views of the same model share them. The pointer does
// not own the model, which has to outlive the view.
class FakeView : public PlotUiModel {
public:
    explicit FakeView(FakeUiModel* model) : m_model(model) {}
    // The method is const, but the model behind the pointer is not, so counting the read here
    // compiles without a mutable member.
    QStringList traceColors() const override
    {
        ++m_model->colorReads;
        return m_model->colors;
    }
    QStringList secondaryTraceColors() const override { return m_model->secondaries; }
    // A factor of 200 halves the brightness, and name() turns the result into "#rrggbb" text.
    // Tests take their expected secondary colours from this same function, so they hold for
    // whatever shade it returns.
    QString defaultSecondaryColor(QString const& primary) const override
    {
        return QColor(primary).darker(200).name();
    }
    // The request is recorded before the answer runs, so a callback that looks at the list already
    // finds its own request there.
    void refreshSpectralAssignments(bool forceRescale) override
    {
        m_model->refreshes << forceRescale;
        if (m_model->answer)
            m_model->answer();
    }
    // The connection runs from the model to the receiver, with the receiver as its context. It
    // therefore outlives this short-lived view, and Qt drops it when the receiver is destroyed.
    QMetaObject::Connection connectTraceColorsChanged(QObject* receiver,
                                                      std::function<void()> handler) const override
    {
        return QObject::connect(m_model, &FakeUiModel::traceColorsChanged, receiver, std::move(handler));
    }

private:
    FakeUiModel* m_model;
};

// Opens protected members of the item to the tests through using-declarations and adds small
// readers for the state of the plot, so a test can check what was drawn without simulating a
// window or mouse events.
class TestItem : public CustomPlotItem {
public:
    using CustomPlotItem::checkPressingAnnotations;
    using TarnCustomPlotItem::m_cursorType;
    using TarnCustomPlotItem::m_horizontalCursor1;
    using TarnCustomPlotItem::m_rescalePending;

    // Reads the position from the plot itself and not from the item's copy. Indexes 0 and 1 are
    // the vertical cursors, 2 and 3 the horizontal ones and 4 the spectral one. The tests compare
    // this value with cursorProperties() to see that both sides agree.
    double cursor(int index) const
    {
        TarnCustomPlot::CustomPlotDescription d;
        plot()->getCursor(d, index);
        return d.position;
    }
    QColor graphColor(int index) const { return plot()->graph(index)->pen().color(); }
    bool graphShown(int index) const { return plot()->graph(index)->visible(); }
    QImage paintToImage()
    {
        // An item without a size would give a 0 x 0 image, on which a painter cannot begin, so
        // each side is at least one pixel. The white fill lets a test count drawn pixels as those
        // that are not white.
        QImage image(qMax(1, int(width())), qMax(1, int(height())), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(&painter);
        return image;
    }
};

// The scene's side: a QML context whose "zefId" is the fake UI model.
struct Scene {
    // The engine comes first because the context is built from its root context. Members are
    // destroyed in reverse order, so the context goes before the model it names and before the
    // engine. Tests declare their items after the scene, so the items go first of all.
    QQmlEngine engine;
    FakeUiModel model;
    QQmlContext context{engine.rootContext()};
    Scene() { context.setContextProperty("zefId", &model); }

    // An item in the scene's context (or in none), set up and shown, 400 x 300.
    std::unique_ptr<TestItem> item(TarnCustomPlotItem::PlotDomain domain, bool inContext = true)
    {
        // The order matters: the set-up looks for "zefId" through the item's context, and showing
        // a spectral item runs that set-up, so the context has to be in place before setVisible.
        // The domain must also be known by then, since it decides between five and eight graphs.
        auto item = std::make_unique<TestItem>();
        if (inContext)
            QQmlEngine::setContextForObject(item.get(), &context);
        item->setDomain(domain);
        item->setSize(QSizeF(400, 300));
        item->setVisible(true);
        return item;
    }
};

// The details differ from the text by a suffix, so the text item shows which of the two is on
// display: "A" when collapsed, "A details" when expanded. The highlight fields keep their
// defaults, and a test that wants a band fills them in.
Annotation annotation(QString text, double x, double y)
{
    Annotation a;
    a.text = text;
    a.details = text + " details";
    a.x = x;
    a.y = y;
    return a;
}

// The plot holds other items too, so the gas-cell lines are picked out by their dash style and
// exact colour, alpha included. A change of that pen in the item has to be made here as well. The
// result follows the item order of the plot, which lets the tests check the first and last
// wavelength.
QList<QCPItemLine*> dashedLines(QCustomPlot* plot)
{
    QList<QCPItemLine*> lines;
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto* line = qobject_cast<QCPItemLine*>(plot->item(i));
        if (line && line->pen().style() == Qt::DashLine && line->pen().color() == QColor(20, 50, 20, 200))
            lines << line;
    }
    return lines;
}

} // namespace

// The tests share nothing but the type registrations and the resolver installed by initTestCase.
// Each one builds its own items, and a data-driven test builds them anew for each row, so the
// order of the tests does not matter.
class TstCustomPlotItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void metaObject();
    void qmlScene();
    void withoutUiModel();
    void colors();
    void secondaryGraphColor();
    void simpleSlots();
    void spectralAssignments_data();
    void spectralAssignments();
    void rememberedRanges();
    void horizontalCursorsKeepTheirRows();
    void rescaleIfDataHidden_data();
    void rescaleIfDataHidden();
    void gasCellLines();
    void xUnits_data();
    void xUnits();
    void paintLine();
    void paintLineWithoutTimerOwner();
    void spectralReadouts();
    void rightAxisReadouts();
    void rightAxisWritesFromQml();
    void annotationBox_data();
    void annotationBox();
    void annotationScanStopsAtEmptyText();
    void annotationHighlights();
    void annotationsClearedAndReset();
    void annotationBandFollowsReflection();
};

void TstCustomPlotItem::initTestCase()
{
    // Both registrations must come before a QML file is loaded, because the imports in qmlScene
    // are resolved against them.
    registerPlotQmlTypes();
    qmlRegisterType<FakeUiModel>("ZefTestFakes", 1, 0, "FakeUiModel");
    // The resolver stays installed for the whole run. It answers for a FakeUiModel and returns
    // null for another object, which is how withoutUiModel gets an item whose "zefId" exists but
    // leads to no UI model.
    PlotUiModel::installResolver([](QObject* object) -> std::unique_ptr<PlotUiModel> {
        if (auto* fake = qobject_cast<FakeUiModel*>(object))
            return std::make_unique<FakeView>(fake);
        return nullptr;
    });
}

void TstCustomPlotItem::metaObject()
{
    const QMetaObject& mo = CustomPlotItem::staticMetaObject;
    QCOMPARE(mo.superClass(), &TarnCustomPlotItem::staticMetaObject);
    using M = QMetaMethod;
    // The list fixes names, signatures and parameter names, since QML and calls by name depend on
    // them. expandAnnotation is listed twice because moc writes a second entry for a method whose
    // last argument has a default.
    zeftest::compareOwnMethods(
        mo, {
                {M::Signal, "graphVisibilityChanged(QVector<bool>)", {"graphVisible"}},
                {M::Signal, "showGasCellLinesChanged(bool)", {"show"}},
                {M::Signal, "systemTypeChanged(QString)", {"systemType"}},
                {M::Signal, "horizontalCursorY2Changed()", {}},
                {M::Slot, "setXUnits(QString)", {"xUnits"}},
                {M::Slot, "setShowGasCellLines(bool)", {"show"}},
                {M::Slot, "setSystemType(QString)", {"systemType"}},
                {M::Slot, "expandAnnotation(int,bool)", {"index", "expand"}},
                {M::Slot, "expandAnnotation(int)", {"index"}},
                {M::Slot, "newAnnotations(QVector<Annotation>)", {"annotations"}},
                {M::Slot, "newAnnotations(QVector<Annotation>,int)", {"annotations", "channel"}},
                {M::Slot, "toggleAnnotation(int)", {"index"}},
                {M::Slot, "setGraphVisible(int,bool)", {"graphNumber", "visible"}},
                {M::Slot, "setGraphColor(int,QString)", {"graphNumber", "color"}},
                {M::Slot, "setSecondaryGraphColor(int,QString)", {"index", "color"}},
                {M::Slot, "setIsReflection(bool)", {"isReflection"}},
                {M::Method, "reset()", {}},
                {M::Method, "initCustomPlot()", {}},
            });
    // A failed check inside the helper returns from the helper alone, so this test has to look at
    // the result itself before it goes on with the same meta-object.
    if (QTest::currentTestFailed())
        return;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        QCOMPARE(mo.method(i).access(), QMetaMethod::Public);
    // expand defaults to true.
    QVERIFY(mo.method(mo.indexOfMethod("expandAnnotation(int)")).attributes() & QMetaMethod::Cloned);

    // Name, type and notify signal of the properties in declaration order. The three right-axis
    // values share one signal, so a QML binding on one of them is evaluated again when another
    // changes.
    const char* props[][3] = {
        {"showGasCellLines", "bool", "showGasCellLinesChanged"},
        {"systemType", "QString", "systemTypeChanged"},
        {"horizontalCursor1_Y2", "double", "horizontalCursorY2Changed"},
        {"horizontalCursor2_Y2", "double", "horizontalCursorY2Changed"},
        {"horizontalCursors_Y2diff", "double", "horizontalCursorY2Changed"},
    };
    // Counts the item's own properties, without those of its base classes. It stands before the
    // loop so that a removed property fails here and not as an invalid index below.
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 5);
    for (int i = 0; i < 5; ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        QCOMPARE(p.name(), props[i][0]);
        QCOMPARE(p.typeName(), props[i][1]);
        QVERIFY(p.isReadable() && p.isWritable());
        QCOMPARE(p.notifySignal().name(), QByteArray(props[i][2]));
    }

    // The defaults of a new item.
    CustomPlotItem item;
    // The item is neither shown nor given a domain here, so these are the values a binding sees
    // before the set-up. The right-axis levels start as NaN, which means no value, because zero
    // would be a real level.
    QVERIFY(!item.showGasCellLines());
    QVERIFY(item.systemType().isEmpty());
    QVERIFY(std::isnan(item.horizontalCursor1_Y2()) && std::isnan(item.horizontalCursor2_Y2()) &&
            std::isnan(item.horizontalCursors_Y2diff()));
    QCOMPARE(item.leftAxisType(), T::AmplitudeLoss);
    QCOMPARE(item.rightAxisType(), T::None);
    // The derived class has its own plot() with a more specific return type. Both accessors must
    // lead to the same object, or the base class would work on a different plot from the one the
    // derived class fills.
    QVERIFY(qobject_cast<ZEFCustomPlot*>(item.plot()));
    QCOMPARE(item.TarnCustomPlotItem::plot(), static_cast<TarnCustomPlotTouch*>(item.plot()));
}

void TstCustomPlotItem::qmlScene()
{
    // The plots sit in a page file of their own, as in the program: the UI
    // model is found through the page's outer context.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A failed QVERIFY inside the lambda leaves the lambda and not the test, but the test is
    // already marked as failed then. The file object is closed at the end of the lambda, so the
    // text is on disk before the component is loaded.
    const auto write = [&dir](QString name, QByteArray text) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The two plots start differently on purpose: one is shown on completion and keeps the default
    // domain, the other gets the spectral domain but stays hidden. The two int properties bring
    // the enum values out of QML, so their numbers can be checked as scripts see them.
    write("Page.qml", "import QtQuick 2.15\n"
                      "import CustomPlot 1.0\n"
                      "Item {\n"
                      "  property alias delay: delayPlot\n"
                      "  property alias spectral: spectralPlot\n"
                      "  property int spectralDomain: CustomPlotItem.SpectralDomain\n"
                      "  property int spectralCursor: CustomPlotItem.SpectralCursor\n"
                      "  CustomPlotItem { id: delayPlot; width: 400; height: 300\n"
                      "                   Component.onCompleted: setVisible(true) }\n"
                      "  CustomPlotItem { id: spectralPlot; width: 400; height: 300\n"
                      "                   domain: CustomPlotItem.SpectralDomain; visible: false }\n"
                      "}\n");
    write("main.qml", "import QtQuick 2.15\n"
                      "import ZefTestFakes 1.0\n"
                      "Item {\n"
                      "  property alias page: page\n"
                      "  property alias model: zefId\n"
                      "  FakeUiModel { id: zefId; objectName: \"zefId\" }\n"
                      "  Page { id: page }\n"
                      "}\n");
    QQmlEngine engine;
    // A local file is loaded at once, so create() can follow directly. It returns null on an error
    // in either QML file, and errorString() then tells which. The root object is declared after
    // the engine and is therefore destroyed before it.
    QQmlComponent component(&engine, QUrl::fromLocalFile(dir.filePath("main.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* model = qobject_cast<FakeUiModel*>(root->property("model").value<QObject*>());
    QObject* page = root->property("page").value<QObject*>();
    QVERIFY(page);
    auto* delay = qobject_cast<CustomPlotItem*>(page->property("delay").value<QObject*>());
    auto* spectral = qobject_cast<CustomPlotItem*>(page->property("spectral").value<QObject*>());
    QVERIFY(model && delay && spectral);
    QCOMPARE(page->property("spectralDomain").toInt(), 1);
    QCOMPARE(page->property("spectralCursor").toInt(), 4);

    // The delay plot is set up and coloured from the model.
    QVERIFY(delay->isInitialized());
    // The page sets no domain on this plot, so this also checks the default. Five graphs belong to
    // the time domain, and a plot of that domain must not ask for spectral assignments.
    QCOMPARE(delay->domain(), TarnCustomPlotItem::TimeDomain);
    QCOMPARE(delay->plot()->graphCount(), 5);
    QCOMPARE(delay->plot()->graph(1)->pen().color(), QColor("red"));
    QVERIFY(model->refreshes.isEmpty());

    // The spectral plot is set up on its first show and asks once.
    QCOMPARE(spectral->domain(), TarnCustomPlotItem::SpectralDomain);
    QVERIFY(!spectral->isInitialized());
    // Called by name, as QML does, and twice in a row. A second show must not run the set-up
    // again: the checks below would otherwise find more than eight graphs or a second entry in the
    // refreshes.
    QVERIFY(QMetaObject::invokeMethod(spectral, "setVisible", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(spectral, "setVisible", Q_ARG(bool, true)));
    ZEFCustomPlot* p = spectral->plot();
    QCOMPARE(p->graphCount(), 8);
    QVERIFY(!p->legend->visible());
    QVERIFY(!p->yAxis2->visible());
    // Before an assignment arrives, the four loss graphs are visible on the left axis and the four
    // group-delay graphs are hidden on the right one. The fake model gives no answer here, so this
    // is the state left by the set-up alone.
    QCOMPARE(spectral->graphVisible(), (QVector<bool>{true, true, true, true, false, false, false, false}));
    QCOMPARE(p->graph(0)->valueAxis(), p->yAxis);
    QCOMPARE(p->graph(4)->valueAxis(), p->yAxis2);
    QCOMPARE(p->graph(0)->name(), QString(QChar(0x2714)) + " Trace A");
    QCOMPARE(p->graph(7)->name(), QStringLiteral("Group Delay D"));
    QCOMPARE(p->yAxis->label(), QStringLiteral("Loss (dB)"));
    QCOMPARE(p->yAxis2->label(), QStringLiteral("Group Delay (ns)"));
    QCOMPARE(p->numCursors(), 5);
    // Graph 4 is the secondary graph of trace 0. The model lists no secondary colours, so it gets
    // the default derived from "blue", the primary colour of that trace.
    QCOMPARE(p->graph(4)->pen().color(), QColor(FakeView(model).defaultSecondaryColor("blue")));
    QCOMPARE(model->refreshes, QList<bool>{false});
}

void TstCustomPlotItem::withoutUiModel()
{
    // No context, or a "zefId" the resolver does not know: the set-up
    // colours stay and no assignment is asked for.
    Scene scene;
    QObject stranger;
    QQmlContext strangerContext(scene.engine.rootContext());
    strangerContext.setContextProperty("zefId", &stranger);
    // Without a context the lookup has nowhere to start. With one it finds an object that the
    // resolver refuses. Both must end the same way in both domains, hence the nested loops.
    for (bool inContext : {false, true}) {
        for (auto domain : {TarnCustomPlotItem::TimeDomain, TarnCustomPlotItem::SpectralDomain}) {
            auto item = std::make_unique<TestItem>();
            if (inContext)
                QQmlEngine::setContextForObject(item.get(), &strangerContext);
            item->setDomain(domain);
            item->setVisible(true);
            const int n = item->plot()->graphCount();
            QCOMPARE(n, domain == TarnCustomPlotItem::SpectralDomain ? 8 : 5);
            // The fallback is the plot's own palette, graph by graph. Calling applyAxisColors
            // directly must not change it either, since that call finds no model to read from.
            for (int i = 0; i < n; ++i)
                QCOMPARE(item->graphColor(i), TarnCustomPlot::plotColor(i));
            item->applyAxisColors();
            QCOMPARE(item->graphColor(1), TarnCustomPlot::plotColor(1));
        }
    }
    // The scene's real fake model exists all the while but is not named in these contexts. Zero
    // reads show that an item does not reach it by some other way.
    QCOMPARE(scene.model.colorReads, 0);
    QVERIFY(scene.model.refreshes.isEmpty());
}

void TstCustomPlotItem::colors()
{
    Scene scene;
    // Delay plot with seven colours: graphs 0 to 3, graph 4 keeps its own.
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    // Four of the seven model colours are expected on the plot, because the delay plot takes
    // colours for the four traces and its fifth graph is not one of them.
    const QStringList want{"blue", "red", "darkgreen", "darkorange"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(delay->graphColor(i), QColor(want[i]));
    QCOMPARE(delay->graphColor(4), TarnCustomPlot::plotColor(4));

    // The colours-changed notice recolours, once per notice however often
    // the set-up ran (a second set-up warns about the cursors it finds).
    {
        // The capture is limited to this block so that the expected warnings do not reach the test
        // output. That some were logged shows that the second set-up really ran, which the count
        // of colour reads below relies on.
        LogCapture log;
        delay->initCustomPlot();
        QVERIFY(!log.take().isEmpty());
    }
    scene.model.colors = QStringList{"black", "cyan"};
    // Starting from zero leaves just the reads caused by the notice. A second connection made by
    // the repeated set-up would show as 2.
    scene.model.colorReads = 0;
    emit scene.model.traceColorsChanged();
    QCOMPARE(scene.model.colorReads, 1);
    QCOMPARE(delay->graphColor(0), QColor("black"));
    QCOMPARE(delay->graphColor(1), QColor("cyan"));
    // The new list has two entries, so graph 2 has no new colour and keeps the one from the first
    // list. A shorter list does not reset the remaining graphs.
    QCOMPARE(delay->graphColor(2), QColor("darkgreen"));

    // Spectral: a set secondary colour wins, an empty or missing one falls
    // back to the model's default for the primary.
    scene.model.colors = QStringList{"blue", "red", "darkgreen", "darkorange", "goldenrod"};
    // Index 0 is empty and falls back to the default for blue, 1 and 2 are taken as given, and 3
    // lies beyond the list and falls back to the default for darkorange. These end up on graphs 4
    // to 7.
    scene.model.secondaries = QStringList{"", "cyan", "magenta"};
    auto spectral = scene.item(TarnCustomPlotItem::SpectralDomain);
    const FakeView view(&scene.model);
    const QStringList wantSecondary{view.defaultSecondaryColor("blue"), "cyan", "magenta",
                                    view.defaultSecondaryColor("darkorange")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(spectral->graphColor(i), QColor(scene.model.colors[i]));
        QCOMPARE(spectral->graphColor(i + 4), QColor(wantSecondary[i]));
    }
    // Two colours only: traces 2 and 3 keep theirs; the spectral plot does
    // not follow the notice by itself.
    scene.model.colors = QStringList{"black", "white"};
    // With no secondaries left, graph 5 gets the default for white. Trace 2 has no primary colour
    // in the new list, so graph 6 keeps the magenta of the first round and is not given a default.
    scene.model.secondaries.clear();
    emit scene.model.traceColorsChanged();
    QCOMPARE(spectral->graphColor(0), QColor("blue"));
    spectral->applyAxisColors();
    QCOMPARE(spectral->graphColor(0), QColor("black"));
    QCOMPARE(spectral->graphColor(5), QColor(view.defaultSecondaryColor("white")));
    QCOMPARE(spectral->graphColor(2), QColor("darkgreen"));
    QCOMPARE(spectral->graphColor(6), QColor("magenta"));
}

void TstCustomPlotItem::secondaryGraphColor()
{
    Scene scene;
    auto spectral = scene.item(TarnCustomPlotItem::SpectralDomain);
    QList<QColor> before;
    for (int i = 0; i < 8; ++i)
        before << spectral->graphColor(i);
    // The index counts traces, and the secondary graph of a trace lies four further on, so 2
    // colours graph 6. The loop checks that the other seven graphs are as they were.
    spectral->setSecondaryGraphColor(2, "#102030");
    for (int i = 0; i < 8; ++i)
        QCOMPARE(spectral->graphColor(i), i == 6 ? QColor("#102030") : before[i]);
    // Valid indexes are 0 to 3. With the offset of four, index 4 would mean graph 8, which does
    // not exist. The last secondary graph must not be taken in its place.
    spectral->setSecondaryGraphColor(4, "#405060");
    spectral->setSecondaryGraphColor(-1, "#405060");
    QCOMPARE(spectral->graphColor(7), before[7]);

    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    // A delay plot does have a graph 4, so a check of the graph count would not be enough to stop
    // index 0 here. The domain has to be checked, because graph 4 is no secondary graph on this
    // plot.
    const QColor graph4 = delay->graphColor(4);
    delay->setSecondaryGraphColor(0, "#405060");
    QCOMPARE(delay->graphColor(4), graph4);
    // Before its set-up a spectral item has no graphs to colour.
    TestItem hidden;
    hidden.setDomain(TarnCustomPlotItem::SpectralDomain);
    hidden.setSecondaryGraphColor(0, "#405060");
    QCOMPARE(hidden.plot()->graphCount(), 0);
}

void TstCustomPlotItem::simpleSlots()
{
    Scene scene;
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    // One change of visibility is announced twice, by the base class and by the derived item under
    // another name. Each spy must see it once, with the vector for the five graphs of the delay
    // plot.
    QSignalSpy relayed(delay.get(), &CustomPlotItem::graphVisibilityChanged);
    QSignalSpy hostRelay(delay.get(), &TarnCustomPlotItem::graphVisibleChanged);
    delay->setGraphVisible(2, false);
    QVERIFY(!delay->graphShown(2));
    QCOMPARE(relayed.size(), 1);
    QCOMPARE(relayed.at(0).at(0).value<QVector<bool>>(), (QVector<bool>{true, true, false, true, true}));
    QCOMPARE(hostRelay.size(), 1);
    // Beyond the graphs nothing happens, silently.
    delay->setGraphVisible(5, false);
    delay->setGraphVisible(-1, false);
    delay->setGraphColor(5, "red");
    delay->setGraphColor(-1, "red");
    QCOMPARE(relayed.size(), 1);
    delay->setGraphColor(3, "#abcdef");
    QCOMPARE(delay->graphColor(3), QColor("#abcdef"));
    // connectToUI sends the visibility again.
    delay->connectToUI();
    QCOMPARE(relayed.size(), 2);
    QCOMPARE(relayed.at(1).at(0).value<QVector<bool>>(), (QVector<bool>{true, true, false, true, true}));
}

void TstCustomPlotItem::spectralAssignments_data()
{
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("y2");
    QTest::addColumn<QVector<bool>>("loss");
    QTest::addColumn<QVector<bool>>("groupDelay");
    // Per graph: 'L' or 'R' for its value axis, upper case when visible.
    QTest::addColumn<QString>("graphs");
    QTest::addColumn<QString>("leftTitle");
    QTest::addColumn<QString>("rightTitle");
    QTest::addColumn<bool>("rightVisible");

    // The two patterns differ, so a graph that took its visibility from the wrong vector would
    // show. The columns y1 and y2 hold the enum values of the left and right axis, and "keep"
    // marks a title that the call must leave alone.
    const QVector<bool> l{true, false, true, false};
    const QVector<bool> g{false, true, true, false};
    const QString loss = "Loss (dB)";
    const QString gd = "Group Delay (ns)";
    QTest::newRow("loss") << 1 << 0 << l << g << "LlLlrrrr" << loss << "keep" << false;
    // Traced through: loss goes left with {1,0,1,0}, giving LlLl, and group delay goes right with
    // {0,1,1,0}, giving rRRr.
    QTest::newRow("loss and group delay") << 1 << 2 << l << g << "LlLlrRRr" << loss << gd << true;
    // Loss has no axis here. Its graphs are hidden whatever their vector says, and they stay on
    // the left axis.
    QTest::newRow("group delay") << 2 << 0 << l << g << "lllllLLl" << gd << "keep" << false;
    // The types are swapped, so both groups change sides: loss becomes RrRr on the right and group
    // delay lLLl on the left.
    QTest::newRow("group delay and loss") << 2 << 1 << l << g << "RrRrlLLl" << gd << loss << true;
    QTest::newRow("loss on the right") << 0 << 1 << l << g << "RrRrrrrr"
                                       << "keep" << loss << true;
    QTest::newRow("nothing") << 0 << 0 << l << g << "llllrrrr"
                             << "keep"
                             << "keep" << false;
    // Entries missing from a vector count as hidden. One true in the first vector leaves graph 0
    // visible, and the empty second vector hides graphs 4 to 7, while the axis titles are still
    // set.
    QTest::newRow("short vectors") << 1 << 2 << QVector<bool>{true} << QVector<bool>{} << "Llllrrrr" << loss
                                   << gd << true;
}

void TstCustomPlotItem::spectralAssignments()
{
    QFETCH(int, y1);
    QFETCH(int, y2);
    QFETCH(QVector<bool>, loss);
    QFETCH(QVector<bool>, groupDelay);
    QFETCH(QString, graphs);
    QFETCH(QString, leftTitle);
    QFETCH(QString, rightTitle);
    QFETCH(bool, rightVisible);

    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    // Both labels are overwritten after the set-up so that an untouched title can be told from one
    // that was set again to the same text.
    p->yAxis->setLabel("keep");
    p->yAxis2->setLabel("keep");
    QSignalSpy readouts(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
    item->setSpectralAssignments(loss, groupDelay, T::E_SpectralTraceType(y1), T::E_SpectralTraceType(y2));
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(p->graph(i)->valueAxis(), graphs[i].toUpper() == QLatin1Char('L') ? p->yAxis : p->yAxis2);
        QCOMPARE(p->graph(i)->visible(), graphs[i].isUpper());
    }
    QCOMPARE(p->yAxis->label(), leftTitle);
    QCOMPARE(p->yAxis2->label(), rightTitle);
    QCOMPARE(p->yAxis2->visible(), rightVisible);
    QCOMPARE(item->leftAxisType(), T::E_SpectralTraceType(y1));
    QCOMPARE(item->rightAxisType(), T::E_SpectralTraceType(y2));
    // The read-outs follow the new types.
    QVERIFY(readouts.size() >= 2);
    QCOMPARE(item->cursorProperties().spectralCursor_Y1Type, y1);
    QCOMPARE(item->cursorProperties().spectralCursor_Y2Type, y2);

    // The delay plot and an item not yet set up ignore assignments.
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    // The arguments are the reverse of the defaults, so an assignment that got through would show
    // as a left axis on group delay. The hidden item below is checked the same way.
    delay->setSpectralAssignments(loss, groupDelay, T::GroupDelay, T::AmplitudeLoss);
    QCOMPARE(delay->leftAxisType(), T::AmplitudeLoss);
    TestItem hidden;
    hidden.setDomain(TarnCustomPlotItem::SpectralDomain);
    hidden.setSpectralAssignments(loss, groupDelay, T::GroupDelay, T::None);
    QCOMPARE(hidden.leftAxisType(), T::AmplitudeLoss);
}

void TstCustomPlotItem::rememberedRanges()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    const QVector<bool> all(4, true);
    const auto range = [](QCPAxis* a) { return qMakePair(a->range().lower, a->range().upper); };
    using R = QPair<double, double>;

    // Loss to group delay and back: the loss range comes back.
    p->yAxis->setRange(-30, -5);
    item->setSpectralAssignments(all, all, T::GroupDelay, T::None);
    QCOMPARE(range(p->yAxis), R(-30, -5)); // no group-delay range yet
    // Nothing is stored for group delay until an assignment moves it off the axis. This range is
    // therefore saved by the next call and comes back two calls later.
    p->yAxis->setRange(0, 2);
    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::None);
    QCOMPARE(range(p->yAxis), R(-30, -5));
    item->setSpectralAssignments(all, all, T::GroupDelay, T::None);
    QCOMPARE(range(p->yAxis), R(0, 2));

    // Loss and group delay side by side, then group delay alone: the left
    // axis takes the range the right axis had.
    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::GroupDelay);
    // Ranges are remembered by trace type and not by axis: the 0 to 2 that was set on the left
    // axis now appears on the right one.
    QCOMPARE(range(p->yAxis), R(-30, -5));
    QCOMPARE(range(p->yAxis2), R(0, 2));
    p->yAxis2->setRange(1, 3);
    p->yAxis->setRange(-20, 0);
    item->setSpectralAssignments(all, all, T::GroupDelay, T::None);
    QCOMPARE(range(p->yAxis), R(1, 3));
    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::None);
    QCOMPARE(range(p->yAxis), R(-20, 0));

    // Both axes on group delay: the right range overwrites the left one.
    item->setSpectralAssignments(all, all, T::GroupDelay, T::GroupDelay);
    // Each axis holds a range for the same type, and one of them must win when the type leaves
    // both axes. The left axis is saved first and the right one over it, so 7 to 8 is what comes
    // back.
    p->yAxis->setRange(5, 6);
    p->yAxis2->setRange(7, 8);
    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::None);
    item->setSpectralAssignments(all, all, T::GroupDelay, T::None);
    QCOMPARE(range(p->yAxis), R(7, 8));
}

void TstCustomPlotItem::horizontalCursorsKeepTheirRows()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    const QVector<bool> all(4, true);
    item->setCursorType(TarnCustomPlotItem::HorizontalCursors);
    // This range is remembered for loss and is in force again after the switch back. The cursors
    // are placed while group delay is shown, so the second switch has to convert them from one
    // range into the other.
    p->yAxis->setRange(-60, 0);
    item->setSpectralAssignments(all, all, T::GroupDelay, T::None);
    p->yAxis->setRange(0, 10);
    p->setCursorPosition(2.5, 2, false);
    p->setCursorPosition(7.5, 3, false);
    // Pixel positions depend on the layout of the axis rectangle, so the plot is drawn once before
    // the rows are read.
    p->replot();
    const double row1 = p->yAxis->coordToPixel(2.5);
    const double row2 = p->yAxis->coordToPixel(7.5);

    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::None);
    QCOMPARE(p->yAxis->range().lower, -60.0);
    QVERIFY(qAbs(p->yAxis->coordToPixel(item->cursor(2)) - row1) < 1e-9);
    QVERIFY(qAbs(p->yAxis->coordToPixel(item->cursor(3)) - row2) < 1e-9);
    // 2.5 lies a quarter of the way up 0 to 10, and a quarter of the way up -60 to 0 is -45. In
    // the same way 7.5 lies at three quarters, which gives -15. The cursor keeps its pixel row,
    // and its value changes.
    QVERIFY(qAbs(item->cursor(2) - -45.0) < 1e-9);
    QVERIFY(qAbs(item->cursor(3) - -15.0) < 1e-9);
    // The item's own positions and read-outs follow.
    QVERIFY(qAbs(item->cursorProperties().horizontalCursor1_Y - -45.0) < 1e-9);

    // Only a change of the left type moves them.
    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::GroupDelay);
    QVERIFY(qAbs(item->cursor(2) - -45.0) < 1e-9);
}

void TstCustomPlotItem::rescaleIfDataHidden_data()
{
    QTest::addColumn<QVector<double>>("first");  // values of loss trace 0
    QTest::addColumn<QVector<double>>("second"); // values of loss trace 1, or none
    QTest::addColumn<QVector<bool>>("loss");
    QTest::addColumn<bool>("rescaled");

    // The left axis runs from 0 to 10 in each row. It is rescaled when no selected loss trace
    // overlaps that range within the visible x range.
    const QVector<bool> both{true, true, false, false};
    const QVector<double> none;
    QTest::newRow("above") << QVector<double>{20, 30} << none << both << true;
    QTest::newRow("below") << QVector<double>{-30, -20} << none << both << true;
    // The values -5 and 15 are both outside 0 to 10, but their span crosses the axis range, so the
    // trace counts as in view.
    QTest::newRow("above and below") << QVector<double>{-5, 15} << none << both << false;
    QTest::newRow("inside") << QVector<double>{5, 8} << none << both << false;
    // One trace in view is enough to keep the range, even if another is completely above it.
    QTest::newRow("one inside, one above")
        << QVector<double>{5, 8} << QVector<double>{40, 50} << both << false;
    QTest::newRow("both above") << QVector<double>{20, 30} << QVector<double>{40, 50} << both << true;
    // Trace 0 would call for a rescale but is not selected, and trace 1 is selected but has no
    // data. Neither gives a reason to move the axis.
    QTest::newRow("not selected") << QVector<double>{20, 30} << none << QVector<bool>{false, true} << false;
    QTest::newRow("beyond the x range only") << QVector<double>{} << none << both << false;
}

void TstCustomPlotItem::rescaleIfDataHidden()
{
    QFETCH(QVector<double>, first);
    QFETCH(QVector<double>, second);
    QFETCH(QVector<bool>, loss);
    QFETCH(bool, rescaled);

    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    item->setSpectralAssignments(loss, QVector<bool>(4, true), T::AmplitudeLoss, T::GroupDelay);
    // Trace 0: the values in the x range [0, 100]; far outside it lies a
    // point the axis range overlaps, which must not count.
    QVector<double> x{1500};
    // Values are put in front from last to first so that the keys stay ascending. For {20, 30} the
    // result is x = {89, 90, 1500} and y = {20, 30, 5}.
    QVector<double> y{5};
    for (int i = 0; i < first.size(); ++i) {
        x.prepend(90 - i);
        y.prepend(first[first.size() - 1 - i]);
    }
    item->newPlotData(x, y, 0);
    if (!second.isEmpty())
        item->newPlotData(QVector<double>{10, 20}, second, 1);
    // Group delay inside its axis range: the right axis stays.
    item->newPlotData(QVector<float>{10, 20}, QVector<float>{1, 2}, 4);
    // The ranges are set after the data, so the check starts from known values whatever the
    // arrival of new data does to the axes.
    p->xAxis->setRange(0, 100);
    p->yAxis->setRange(0, 10);
    p->yAxis2->setRange(0, 10);

    item->rescaleSpectralAxesIfDataHidden();
    const QCPRange left = p->yAxis->range();
    if (rescaled) {
        QVERIFY2(left.lower != 0 || left.upper != 10, "the left axis should have been rescaled");
        // Rescaled to its visible plottables (over all their keys).
        QVERIFY(left.upper >= (second.isEmpty() ? first.last() : second.last()));
    } else {
        QCOMPARE(left.lower, 0.0);
        QCOMPARE(left.upper, 10.0);
    }
    // The right axis is judged on its own. Its group-delay values 1 and 2 are in view, so it must
    // not move even in the rows where the left axis is rescaled.
    QCOMPARE(p->yAxis2->range().lower, 0.0);
    QCOMPARE(p->yAxis2->range().upper, 10.0);
}

void TstCustomPlotItem::gasCellLines()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    QSignalSpy shown(item.get(), &CustomPlotItem::showGasCellLinesChanged);
    QSignalSpy type(item.get(), &CustomPlotItem::systemTypeChanged);
    // The set-up leaves items of its own in the plot. Counting them first lets the later checks
    // tell added lines from those items and notice lines that were left behind.
    const int baseItems = p->itemCount();

    // The type set while hidden builds nothing; showing uses it.
    item->setSystemType("ZEF-4811-O-1");
    // The change of type is announced although no line exists yet. The type and the switch are
    // independent, and lines appear when the switch is on.
    QCOMPARE(type.size(), 1);
    QCOMPARE(type.at(0).at(0).toString(), QStringLiteral("ZEF-4811-O-1"));
    QCOMPARE(p->itemCount(), baseItems);
    item->setShowGasCellLines(true);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toBool(), true);
    QList<QCPItemLine*> lines = dashedLines(p);
    QCOMPARE(lines.size(), 17);
    QCOMPARE(item->gasCellLineCount(), 17);
    QCOMPARE(lines.first()->start->coords().x(), 1253.3845);
    QCOMPARE(lines.last()->start->coords().x(), 1362.1931);
    // The ends lie at plus and minus 1e250 in plot coordinates, so a line crosses the full height
    // whatever range the y axis has, and needs no update on zooming.
    QCOMPARE(lines.first()->start->coords().y(), -1e250);
    QCOMPARE(lines.first()->end->coords(), QPointF(1253.3845, 1e250));
    QCOMPARE(lines.first()->pen().widthF(), 1.0);

    // The rule is case-sensitive: the lower-case text gives the default table.
    item->setSystemType("zef-4811-o-1");
    lines = dashedLines(p);
    QCOMPARE(lines.size(), 54);
    QCOMPARE(lines.first()->start->coords().x(), 1527.63342);
    QCOMPARE(lines.last()->start->coords().x(), 1564.44519);
    QCOMPARE(p->itemCount(), baseItems + 54);
    // Setting the same text again emits nothing, so the count stays at 2. The item count above
    // shows that the 17 lines of the other table were removed before the 54 were added.
    item->setSystemType("zef-4811-o-1");
    QCOMPARE(type.size(), 2);

    // Off, on: exactly one set of lines.
    item->setShowGasCellLines(false);
    QCOMPARE(p->itemCount(), baseItems);
    item->setShowGasCellLines(true);
    item->setShowGasCellLines(true);
    // On, off and on again make three signals. The repeated request for on adds neither a signal
    // nor a second set of lines.
    QCOMPARE(shown.size(), 3);
    QCOMPARE(p->itemCount(), baseItems + 54);
    QCOMPARE(CustomPlotItem::hcnWavelengths_nm().size(), 54);
    QCOMPARE(CustomPlotItem::hfWavelengths_nm().size(), 17);

    // Lines asked for before the set-up are there once the plot is.
    TestItem early;
    // Here the switch is set on an item that has no graphs yet. The set-up that runs on the first
    // show has to pick up the stored state and draw the lines itself.
    QQmlEngine::setContextForObject(&early, &scene.context);
    early.setDomain(TarnCustomPlotItem::SpectralDomain);
    early.setShowGasCellLines(true);
    early.setVisible(true);
    QCOMPARE(dashedLines(early.plot()).size(), 54);
}

void TstCustomPlotItem::xUnits_data()
{
    QTest::addColumn<int>("cursorType");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("moved"); // cursor indexes scaled by the factor

    // The active cursor type decides which positions are converted. Horizontal cursors are y
    // values, so a change of the x units leaves them alone.
    QTest::newRow("single") << int(TarnCustomPlotItem::SingleCursor) << "ft" << QList<int>{0};
    QTest::newRow("vertical") << int(TarnCustomPlotItem::VerticalCursors) << "ft" << QList<int>{0, 1};
    QTest::newRow("spectral") << int(TarnCustomPlotItem::SpectralCursor) << "in" << QList<int>{4};
    QTest::newRow("horizontal") << int(TarnCustomPlotItem::HorizontalCursors) << "ft" << QList<int>{};
    QTest::newRow("none") << int(TarnCustomPlotItem::NoCursor) << "mm" << QList<int>{};
    QTest::newRow("same units") << int(TarnCustomPlotItem::SingleCursor) << "m" << QList<int>{};
    QTest::newRow("ns") << int(TarnCustomPlotItem::SingleCursor) << "ns" << QList<int>{0};
}

void TstCustomPlotItem::xUnits()
{
    QFETCH(int, cursorType);
    QFETCH(QString, to);
    QFETCH(QList<int>, moved);

    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    ZEFCustomPlot* p = item->plot();
    // The start unit is set explicitly, so the factor below is known. The row that goes to "m"
    // again is then the case where nothing may change.
    item->setXUnits("m");
    item->setCursorType(cursorType);
    // Different values for the five cursors, so a mixed-up index would show. With vertical cursors
    // and feet, 100 becomes about 328.08 and 150 about 492.13, while 10, 20 and 120 stay.
    const double start[5] = {100, 150, 10, 20, 120};
    for (int i = 0; i < 5; ++i)
        p->setCursorPosition(start[i], i, false);
    // Cleared because earlier steps may have asked for a rescale. After this a true value can come
    // from the change of units alone.
    item->m_rescalePending = false;
    QSignalSpy changed(item.get(), &TarnCustomPlotItem::xUnitsChanged);

    item->setXUnits(to);
    const bool same = to == "m";
    QCOMPARE(changed.size(), same ? 0 : 1);
    QCOMPARE(item->m_rescalePending, !same);
    QCOMPARE(p->xAxis->label(), QStringLiteral("Length (%1)").arg(to));
    UnitConversion converter;
    const double factor =
        converter.convertDisplayUnits(StringCodes::Unit_m, UnitConversion::getUnitStringCode(to));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(item->cursor(i), moved.contains(i) ? start[i] * factor : start[i]);
    // The item keeps its own copy of the cursor positions for the read-outs. It must be converted
    // together with the plot's cursor, or the text and the drawn line would disagree.
    if (moved.contains(0))
        QCOMPARE(item->cursorProperties().cursor1_X, start[0] * factor);
    if (moved.contains(4))
        QCOMPARE(item->cursorProperties().spectralCursor_X, start[4] * factor);
}

void TstCustomPlotItem::paintLine()
{
    Scene scene;
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    auto spectral = scene.item(TarnCustomPlotItem::SpectralDomain);
    QObject owner;
    QElapsedTimer timer;
    delay->setReplotTimer(&timer, &owner);
    QElapsedTimer spectralTimer;
    spectral->setReplotTimer(&spectralTimer, &owner);
    const QRegularExpression line("^PERF\\|paint_us\\|(\\d+)$");

    LogCapture log;
    // New data: one line on the first paint after it, however often it paints.
    for (int round = 0; round < 2; ++round) {
        // This timer starts before the item's timer and is read after the paint, so it encloses
        // the measured time. The logged microseconds can then be checked against an upper bound
        // without assuming how fast the machine is.
        QElapsedTimer bound;
        bound.start();
        timer.start();
        delay->newPlotData(0.0, 1.0, ramp(100), 0);
        spectral->newPlotData(zeftest::rampOf<double>(10), zeftest::rampOf<double>(10), 0);
        spectralTimer.start();
        const QImage image = delay->paintToImage();
        const qint64 upper_us = bound.nsecsElapsed() / 1000;
        // Further paints without new data must stay silent. The check for exactly one line below
        // covers them as well.
        delay->paintToImage();
        delay->paintToImage();
        spectral->paintToImage();
        // (The spectral graph's note on its first double data may come too.)
        QList<LogLine> got = log.take();
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](LogLine const& l) { return !l.text.startsWith("PERF|"); }),
                  got.end());
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().type, QtInfoMsg);
        const QRegularExpressionMatch m = line.match(got.first().text);
        QVERIFY2(m.hasMatch(), qPrintable(got.first().text));
        QVERIFY(m.captured(1).toLongLong() <= upper_us);
        // The paint that writes the line also invalidates the timer, which is what keeps later
        // paints quiet. The second round starts it again and must get a line again.
        QVERIFY(!timer.isValid());
        // The painted image is the plot's: not blank.
        int drawn = 0;
        // The image was filled with white, so a pixel of another colour was drawn by the plot.
        // More than 1000 of the 120000 pixels is a low bar that axes, labels and a trace pass
        // together.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(drawn > 1000);
    }
    // The spectral plot never writes the line, and leaves its timer alone.
    QVERIFY(spectralTimer.isValid());
    // Without a timer nothing is written.
    CustomPlotItem plain;
    plain.setVisible(true);
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    plain.paint(&painter);
    ZEF_EXPECT_NO_LOG(log);
}

void TstCustomPlotItem::paintLineWithoutTimerOwner()
{
    // The timer is a member of its owner, as in the UI model: once the
    // owner is gone a paint must not touch it (ASan would report it).
    struct Owner : QObject {
        // The timer is a plain member and dies with its owner, and a raw pointer to it cannot
        // tell. That is why setReplotTimer also takes the owner, whose destruction can be noticed.
        QElapsedTimer timer;
    };
    Scene scene;
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    // Made on the heap so that it can be deleted while the item still holds the timer's address.
    // The timer is running at that moment, so the missing line is due to the owner's end and not
    // to an idle timer.
    auto* owner = new Owner;
    delay->setReplotTimer(&owner->timer, owner);
    owner->timer.start();
    delete owner;
    LogCapture log;
    delay->paintToImage();
    ZEF_EXPECT_NO_LOG(log);

    // A new owner takes over.
    Owner second;
    delay->setReplotTimer(&second.timer, &second);
    second.timer.start();
    delay->paintToImage();
    QCOMPARE(log.take().size(), 1);
}

void TstCustomPlotItem::spectralReadouts()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    // Channel c holds 100 * c + index at x = 1500 + index (10 samples);
    // channel 3 holds nothing.
    for (int c = 0; c < 8; ++c) {
        if (c == 3)
            continue;
        if (c < 4)
            item->newPlotData(zeftest::rampOf<double>(10, 1500), zeftest::rampOf<double>(10, 100 * c), c);
        else
            item->newPlotData(ramp(10, 1500), ramp(10, 100 * c), c);
    }
    // The samples start at 1500 with a step of 1, so the cursors fall on indexes 2 and 5. Channel
    // 1, for example, reads 102 and 105 there.
    item->setVerticalCursor1(1502);
    item->setVerticalCursor2(1505);

    struct Case {
        T::E_SpectralTraceType y1, y2;
    };
    // The cases cover both types on both sides and an axis without a type on each side, so values
    // left over from the previous case would show up where NaN is expected.
    for (Case k : {Case{T::AmplitudeLoss, T::GroupDelay}, Case{T::GroupDelay, T::None},
                   Case{T::None, T::AmplitudeLoss}}) {
        item->setSpectralAssignments(QVector<bool>(4, true), QVector<bool>(4, true), k.y1, k.y2);
        QSignalSpy changed(item.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
        item->calcCursorProperties();
        // On a spectral plot one computation emits twice. The delay plot at the end of this test
        // emits once.
        QCOMPARE(changed.size(), 2);
        const CursorProperties p = item->cursorProperties();
        QCOMPARE(p.spectralCursor_Y1Type, int(k.y1));
        QCOMPARE(p.spectralCursor_Y2Type, int(k.y2));
        QCOMPARE(p.spectralCursor1_Y1.size(), 5);
        // Maps a read-out slot to a data channel: loss slot i is channel i, group-delay slot i is
        // channel i + 4, and an axis without a type has none, given as -1.
        const auto channel = [](T::E_SpectralTraceType t, int i) {
            return t == T::AmplitudeLoss ? i : t == T::GroupDelay ? i + 4 : -1;
        };
        for (int i = 0; i < 5; ++i) {
            // Slots run from 0 to 4. Channel 3 was left empty, and channel 8, which slot 4 gives
            // for group delay, does not exist, so both are expected as NaN. Slot 4 on a loss axis
            // gives channel 4, hence 402 and 405.
            const auto value = [](int c, int index) {
                return c < 0 || c == 3 || c >= 8 ? NaN : 100.0 * c + index;
            };
            const int k1 = channel(k.y1, i);
            const int k2 = channel(k.y2, i);
            QVERIFY(sameDouble(p.spectralCursor1_Y1[i], value(k1, 2)));
            QVERIFY(sameDouble(p.spectralCursor2_Y1[i], value(k1, 5)));
            QVERIFY(sameDouble(p.spectralCursor1_Y2[i], value(k2, 2)));
            QVERIFY(sameDouble(p.spectralCursor2_Y2[i], value(k2, 5)));
            // The difference is half of the second reading minus the first, and is given for loss
            // alone: channel 1 yields (105 - 102) * 0.5 = 1.5. An axis on group delay reads NaN
            // here although its two values are valid.
            QVERIFY(sameDouble(p.spectralCursorDiff_Y1[i],
                               k.y1 == T::AmplitudeLoss ? (value(k1, 5) - value(k1, 2)) * 0.5 : NaN));
            QVERIFY(sameDouble(p.spectralCursorDiff_Y2[i],
                               k.y2 == T::AmplitudeLoss ? (value(k2, 5) - value(k2, 2)) * 0.5 : NaN));
        }
    }
    // A cursor outside the data reads NaN.
    item->setSpectralAssignments(QVector<bool>(4, true), QVector<bool>(4, true), T::AmplitudeLoss, T::None);
    // The data ends at 1509, so 1600 has no sample to read. The other cursor still reads 2, which
    // shows that one cursor outside does not blank both.
    item->setVerticalCursor2(1600);
    item->calcCursorProperties();
    QVERIFY(std::isnan(item->cursorProperties().spectralCursor2_Y1[0]));
    QCOMPARE(item->cursorProperties().spectralCursor1_Y1[0], 2.0);

    // The delay plot computes once and leaves the spectral fields alone.
    auto delay = scene.item(TarnCustomPlotItem::TimeDomain);
    QSignalSpy once(delay.get(), &TarnCustomPlotItem::cursorPropertiesChanged);
    QSignalSpy y2(delay.get(), &CustomPlotItem::horizontalCursorY2Changed);
    // New data by itself triggers the computation, with no call from the test. The spectral fields
    // keep their initial five zeros, and the right-axis signal stays silent on this plot.
    delay->newPlotData(1500.0, 1.0, ramp(10), 0);
    QCOMPARE(once.size(), 1);
    QCOMPARE(y2.size(), 0);
    QCOMPARE(delay->cursorProperties().spectralCursor1_Y1, QVector<double>(5, 0.0));
}

void TstCustomPlotItem::rightAxisReadouts()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    ZEFCustomPlot* p = item->plot();
    const QVector<bool> all(4, true);
    QSignalSpy changed(item.get(), &CustomPlotItem::horizontalCursorY2Changed);

    // Without a right axis every computation emits (NaN never compares equal).
    item->calcCursorProperties();
    item->calcCursorProperties();
    QCOMPARE(changed.size(), 2);
    QVERIFY(std::isnan(item->horizontalCursor1_Y2()));

    item->setSpectralAssignments(all, all, T::AmplitudeLoss, T::GroupDelay);
    // The level on the right axis is the one at the same height as the cursor. On the left -45 is
    // a quarter of the way up -60 to 0, which on 0 to 10 is 2.5. -15 is at three quarters and
    // gives 7.5, so the difference is 5.
    p->yAxis->setRange(-60, 0);
    p->yAxis2->setRange(0, 10);
    p->replot();
    // Moving the cursors in the plot is enough to update the right-axis values. The test makes no
    // call of its own before it reads them.
    p->setCursorPosition(-45, 2, false);
    p->setCursorPosition(-15, 3, false);
    QVERIFY(qAbs(item->horizontalCursor1_Y2() - 2.5) < 1e-9);
    QVERIFY(qAbs(item->horizontalCursor2_Y2() - 7.5) < 1e-9);
    QVERIFY(qAbs(item->horizontalCursors_Y2diff() - 5.0) < 1e-9);

    // Unchanged levels emit nothing; a change too small for the comparison
    // of the values plus one neither emits nor stores.
    changed.clear();
    item->calcCursorProperties();
    QCOMPARE(changed.size(), 0);
    const double held = item->horizontalCursor1_Y2();
    // The shift is large enough to make a different double near 45, but on the right axis it is
    // about 1.7e-14, far below the tolerance. Emitting for such rounding noise would set off QML
    // bindings for nothing.
    item->m_horizontalCursor1 = -45 + 1e-13;
    item->calcCursorProperties();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(item->horizontalCursor1_Y2(), held);
    // A range change of the right axis recomputes them.
    p->yAxis2->setRange(0, 20);
    // The cursor stays at a quarter of the height, so on 0 to 20 its level is 5, and the new range
    // must cause exactly one signal.
    QCOMPARE(changed.size(), 1);
    QVERIFY(qAbs(item->horizontalCursor1_Y2() - 5.0) < 1e-9);
    // ... and of the left axis.
    p->yAxis->setRange(-90, 0);
    // On -90 to 0 the value -45 lies halfway up, which on 0 to 20 is 10. The cursor keeps its left
    // value here and changes its row.
    QCOMPARE(changed.size(), 2);
    QVERIFY(qAbs(item->horizontalCursor1_Y2() - 10.0) < 1e-9);
}

void TstCustomPlotItem::rightAxisWritesFromQml()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::SpectralDomain);
    // The context holds a plain pointer and does not own the item. The item is declared after the
    // scene and so is destroyed first, after the last script has run.
    scene.context.setContextProperty("plotItem", item.get());
    QSignalSpy changed(item.get(), &CustomPlotItem::horizontalCursorY2Changed);
    // Runs one assignment as a QML script would, through the property system and in the scene's
    // context. A script error marks the test as failed with the engine's message.
    const auto run = [&scene](QString script) {
        QQmlExpression e(&scene.context, nullptr, script);
        e.evaluate();
        QVERIFY2(!e.hasError(), qPrintable(e.error().toString()));
    };
    // A held NaN always emits, even when written again.
    run("plotItem.horizontalCursor1_Y2 = plotItem.horizontalCursor1_Y2");
    QCOMPARE(changed.size(), 1);
    run("plotItem.horizontalCursor2_Y2 = 3.5");
    QCOMPARE(changed.size(), 2);
    QCOMPARE(item->horizontalCursor2_Y2(), 3.5);
    // Writing back the held 3.5, read from the property or as a literal, is no change. This guards
    // two-way bindings against endless rounds of signals.
    run("plotItem.horizontalCursor2_Y2 = plotItem.horizontalCursor2_Y2");
    run("plotItem.horizontalCursor2_Y2 = 3.5");
    QCOMPARE(changed.size(), 2);
    // The value is practically zero, but the property held NaN until now, and replacing NaN counts
    // as a change however small the new value is.
    run("plotItem.horizontalCursors_Y2diff = 1e-300");
    QCOMPARE(changed.size(), 3);
}

void TstCustomPlotItem::annotationBox_data()
{
    QTest::addColumn<QPointF>("offset"); // from the anchor's pixel
    QTest::addColumn<bool>("toggles");
    // The box reaches 45 pixels to either side of the anchor and 15 above and below, and its edges
    // do not belong to it. Hence 44.9 with -14.9 toggles, while exactly 45 or exactly 15 does not.
    QTest::newRow("on the anchor") << QPointF(0, 0) << true;
    QTest::newRow("inside the corner") << QPointF(44.9, -14.9) << true;
    QTest::newRow("45 to the right") << QPointF(45, 0) << false;
    QTest::newRow("45 to the left") << QPointF(-45, 0) << false;
    QTest::newRow("15 below") << QPointF(0, 15) << false;
}

void TstCustomPlotItem::annotationBox()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, toggles);
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    ZEFCustomPlot* p = item->plot();
    item->newPlotData(0.0, 1.0, ramp(100), 0);
    item->newAnnotations({annotation("A", 50, 50)});
    // The anchor is turned into pixels by the axes, so the new ranges and the layout must have
    // been applied before the press position is worked out.
    p->replot();
    const QPointF anchor(p->xAxis->coordToPixel(50), p->yAxis->coordToPixel(50));
    item->checkPressingAnnotations(anchor + offset);
    QCOMPARE(item->annotations().first()->detailsShown(), toggles);
    QCOMPARE(item->annotations().first()->textItem()->text(), toggles ? QString("A details") : QString("A"));
}

void TstCustomPlotItem::annotationScanStopsAtEmptyText()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    ZEFCustomPlot* p = item->plot();
    item->newPlotData(0.0, 1.0, ramp(100), 0);
    // Two anchors within one box both toggle.
    item->newAnnotations({annotation("A", 50, 50), annotation("B", 51, 50), annotation("C", 90, 10)});
    p->replot();
    // The press lies half an x unit from A and from B, a few pixels at this scale, so it is in
    // both boxes. C is about 40 units away and well outside.
    const QPointF press(p->xAxis->coordToPixel(50.5), p->yAxis->coordToPixel(50));
    item->checkPressingAnnotations(press);
    QList<bool> shown;
    for (PlotAnnotation* a : item->annotations())
        shown << a->detailsShown();
    QCOMPARE(shown, (QList<bool>{true, true, false}));

    // An empty text ahead stops the scan.
    item->newAnnotations(
        {annotation("A", 10, 10), annotation("", 20, 20), annotation("B", 50, 50), annotation("C", 51, 50)});
    p->replot();
    // The press hits B and C, as the same positions did in the first part. The scan goes in list
    // order, passes A without a hit and ends at the empty text, so it does not reach them.
    item->checkPressingAnnotations(QPointF(p->xAxis->coordToPixel(50.5), p->yAxis->coordToPixel(50)));
    for (PlotAnnotation* a : item->annotations())
        QVERIFY(!a->detailsShown());

    // Toggling and expanding by index, out-of-range indexes ignored.
    item->toggleAnnotation(2);
    QVERIFY(item->annotations().at(2)->detailsShown());
    item->expandAnnotation(3);
    QVERIFY(item->annotations().at(3)->detailsShown());
    item->expandAnnotation(3, false);
    QVERIFY(!item->annotations().at(3)->detailsShown());
    item->toggleAnnotation(4);
    item->toggleAnnotation(-1);
    item->expandAnnotation(4);
    // From QML, expand defaults to true.
    QVERIFY(QMetaObject::invokeMethod(item.get(), "expandAnnotation", Q_ARG(int, 0)));
    QVERIFY(item->annotations().at(0)->detailsShown());
}

void TstCustomPlotItem::annotationHighlights()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    ZEFCustomPlot* p = item->plot();
    item->setXUnits("ft");
    // Channel 0: 0 to 99.9 ft in steps of 0.1.
    item->newPlotData(0.0, 0.1, ramp(1000, 0, 0.5f), 0);

    // The anchor is in the units of the axis, but the highlight is in metres: a centre of 10 m
    // falls at about 32.8 ft, and a width of 1 m covers about 3.28 ft, or some 33 samples.
    Annotation band = annotation("Band", 32.8, 5);
    band.showHighlight = true;
    band.highlightCenter = 10;
    band.highlightWidth = 1;
    band.highlightColor = QColor("#ff8000");
    Annotation plain = annotation("Plain", 60, 5);
    Annotation second = band;
    second.highlightCenter = 20;
    item->newAnnotations({band, plain, second});

    // The first highlight graph follows the five trace graphs.
    QCOMPARE(p->graphCount(), 7);
    QCOMPARE(item->annotations().at(0)->graphIndex(), 5);
    QCOMPARE(item->annotations().at(1)->graphIndex(), -1);
    QCOMPARE(item->annotations().at(2)->graphIndex(), 6);
    QCPBackendGraph* g = p->backendGraph(5);
    QVERIFY(g && g->visible());
    QCOMPARE(g->pen().color(), QColor("#ff8000"));
    UnitConversion converter;
    const double factor = converter.unitConversion(QString("m"), QString("ft"));
    QVERIFY(qAbs(factor - 3.28084) < 1e-4);
    QVERIFY(g->dataCount() > 2);
    // Centre and width are taken from the first and last key in the band. Samples lie 0.1 apart,
    // so the ends can miss the exact limits by a step, which the tolerances of 0.1 and 0.2 allow
    // for.
    const double centre = (g->dataMainKey(0) + g->dataMainKey(g->dataCount() - 1)) / 2;
    QVERIFY2(qAbs(centre - 10 * factor) < 0.1, qPrintable(QString::number(centre)));
    QVERIFY(qAbs(g->dataMainKey(g->dataCount() - 1) - g->dataMainKey(0) - factor) < 0.2);

    // New data of the channel redraws the bands into the same graphs.
    item->newPlotData(0.0, 0.1, ramp(1000, 7, 0), 0);
    QCOMPARE(p->graphCount(), 7);
    QCOMPARE(p->backendGraph(5)->dataMainValue(0), 7.0);

    // A band outside the channel's samples: a warning and an empty graph.
    Annotation outside = band;
    // 1000 m is about 3281 ft, while the samples end at 99.9 ft. Graph 5 is used again and left
    // empty. Graph 6 belonged to the earlier second band and is hidden, not removed, so the graph
    // numbers stay valid.
    outside.highlightCenter = 1000;
    LogCapture log;
    item->newAnnotations({outside});
    const QList<LogLine> lines = log.take();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().text.contains("is outside the available data range."));
    QCOMPARE(p->backendGraph(5)->dataCount(), 0);
    QVERIFY(!p->backendGraph(6)->visible());

    // The spectral plot's first highlight graph is 8; before the set-up
    // none is drawn and none fixed.
    TestItem spectral;
    spectral.setDomain(TarnCustomPlotItem::SpectralDomain);
    Annotation s = band;
    // A centre of 0 stays 0 under whatever factor the units bring, and the samples -1, 0 and 1 lie
    // around it.
    s.highlightCenter = 0;
    spectral.newAnnotations({s});
    // The number of the first highlight graph depends on how many trace graphs come before it.
    // Fixing it before the set-up would take a place that a trace graph needs, so it stays -1
    // until the eight traces exist.
    QCOMPARE(spectral.annotations().first()->graphIndex(), -1);
    spectral.setVisible(true);
    spectral.newPlotData(QVector<double>{-1, 0, 1}, QVector<double>{1, 2, 3}, 0);
    QCOMPARE(spectral.annotations().first()->graphIndex(), 8);
}

void TstCustomPlotItem::annotationsClearedAndReset()
{
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    ZEFCustomPlot* p = item->plot();
    item->newPlotData(0.0, 1.0, ramp(100, 0, 0.1f), 0);
    const int baseItems = p->itemCount();

    // The anchors stay in view when the y axis is rescaled.
    Annotation high = annotation("High", 50, 100);
    high.showHighlight = true;
    high.highlightCenter = 40;
    high.highlightWidth = 4;
    // High and Low lie inside the x range of the data, so the y axis has to reach both with some
    // room: at least 102 above and -52 below. Away lies at x = 500, outside that range, and must
    // not stretch the axis to 1000.
    item->newAnnotations({high, annotation("Low", 20, -50), annotation("Away", 500, 1000)});
    QCOMPARE(p->itemCount(), baseItems + 3);
    QCOMPARE(p->extraPlotPoints().size(), 3);
    QVERIFY(p->yAxis->range().upper >= 102);
    QVERIFY(p->yAxis->range().lower <= -52);
    QVERIFY(p->yAxis->range().upper < 1000);
    QVERIFY(p->graph(5)->visible());

    // reset rescales and collapses all.
    for (int i = 0; i < 3; ++i)
        item->expandAnnotation(i);
    // A range that no rescale would produce from this data. If it were still in place after
    // reset(), the check for 102 below would fail.
    p->yAxis->setRange(3, 4);
    item->reset();
    for (PlotAnnotation* a : item->annotations())
        QVERIFY(!a->detailsShown());
    QVERIFY(p->yAxis->range().upper >= 102);

    // An empty vector removes them, hides their graphs, clears the extra
    // points and does not rescale.
    QPointer<PlotAnnotation> first = item->annotations().first();
    p->yAxis->setRange(3, 4);
    item->newAnnotations({});
    QVERIFY(first.isNull());
    QVERIFY(item->annotations().isEmpty());
    QCOMPARE(p->itemCount(), baseItems);
    QVERIFY(!p->graph(5)->visible());
    QVERIFY(p->extraPlotPoints().isEmpty());
    QCOMPARE(p->yAxis->range().lower, 3.0);
    QCOMPARE(p->yAxis->range().upper, 4.0);

    // The item's end takes its annotations along.
    item->newAnnotations({annotation("Last", 10, 1)});
    first = item->annotations().first();
    // This is the reset of the smart pointer and destroys the item, unlike the item's own reset()
    // called with an arrow above. The plot pointer must not be used after it.
    item.reset();
    QVERIFY(first.isNull());
}

void TstCustomPlotItem::annotationBandFollowsReflection()
{
    // In ns the band's metres become delay, a round trip on a reflection trace.
    Scene scene;
    auto item = scene.item(TarnCustomPlotItem::TimeDomain);
    item->setXUnits("ns");
    // 400 samples of 0.5 ns reach to 199.5 ns, so the band lies inside the data both for the
    // single and for the doubled delay.
    item->newPlotData(0.0, 0.5, ramp(400), 0);
    Annotation band = annotation("Band", 50, 5);
    band.showHighlight = true;
    band.highlightCenter = 10;
    band.highlightWidth = 1;
    QList<double> centres;
    for (bool reflection : {true, false}) {
        // The flag is set before the annotations, because the band is converted from metres when
        // it is drawn. The test's converter gets the same flag, so both work with the same factor.
        item->setIsReflection(reflection);
        item->newAnnotations({band});
        const QCPBackendGraph* g = item->plot()->backendGraph(5);
        QVERIFY(g && g->dataCount() > 2);
        centres << (g->dataMainKey(0) + g->dataMainKey(g->dataCount() - 1)) / 2;
        UnitConversion converter;
        converter.setTraceIsReflection(reflection);
        QVERIFY2(qAbs(centres.last() - 10 * converter.unitConversion(QString("m"), QString("ns"))) < 0.5,
                 qPrintable(QString::number(centres.last())));
    }
    // Light on a reflection trace covers the distance twice, so the first centre is double the
    // second. The tolerance of 1 ns is two sample steps, since each centre is rounded to the
    // samples.
    QVERIFY(qAbs(centres[0] - 2 * centres[1]) < 1);
}

// The application object made here is needed for the fonts and painting of the plots. The moc
// output is included at the very end because it needs the complete definitions of the two Q_OBJECT
// classes in this source.
QTEST_MAIN(TstCustomPlotItem)
#include "tst_customplotitem.moc"
