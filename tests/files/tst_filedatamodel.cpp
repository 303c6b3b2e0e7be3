// The file list model: its role table, what each role answers, one reset per
// refill, rows held as copies, and that a file manager's two models belong to
// the manager and not to the scene's garbage collector.

#include "FileDataModel.h"
#include "FileManager.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Indexes at any row and column, as a view could hold them after a refill.
class Probe : public FileDataModel {
public:
    QModelIndex at(int row, int column = 0) const { return createIndex(row, column); }
};

S_FILE sampleRow()
{
    S_FILE f;
    f.fileType = 1;
    f.path = "/data/run";
    f.filePath = "/data/run/trace.ofdr";
    f.fileDisplayName = "trace";
    f.fileName = "trace.ofdr";
    f.fileDate = "03/05/2024 21:08:09";
    f.fileSize = 1536;
    f.fileSizeText = "1.54 KB";
    f.fileNotes = "notes";
    f.dataDirName = "/data/run/.trace.dir";
    f.startIndex = 5;
    f.endIndex = 9;
    f.showClipFiles = true;
    f.channelList = QStringList{"3", "7"};
    return f;
}

} // namespace

class TestFileDataModel : public QObject {
    Q_OBJECT

private slots:
    void roleNamesAreTheElevenNames()
    {
        FileDataModel model;
        const QHash<int, QByteArray> want{
            {256, "fileName"},      {258, "fileDate"},  {259, "fileSize"},    {260, "fileDisplayName"},
            {261, "fileType"},      {262, "fileNotes"}, {263, "dataDirName"}, {264, "hasClipFiles"},
            {265, "showClipFiles"}, {266, "path"},      {267, "channelList"},
        };
        QCOMPARE(model.roleNames(), want);
    }

    void emptyModelAnswersNothing()
    {
        Probe model;
        QCOMPARE(model.rowCount(), 0);
        for (int role = Qt::UserRole; role <= Qt::UserRole + 14; ++role) {
            QVERIFY(!model.data(model.at(0), role).isValid());
            QVERIFY(!model.data(model.at(-1), role).isValid());
        }
    }

    void rolesAnswerTheirFields_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("want");
        const S_FILE f = sampleRow();
        QTest::newRow("256 fileName") << 256 << QVariant(f.fileName);
        QTest::newRow("257 unused") << 257 << QVariant();
        QTest::newRow("258 fileDate") << 258 << QVariant(f.fileDate);
        QTest::newRow("259 size text, not bytes") << 259 << QVariant(QStringLiteral("1.54 KB"));
        QTest::newRow("260 fileDisplayName") << 260 << QVariant(f.fileDisplayName);
        QTest::newRow("261 fileType") << 261 << QVariant(1);
        QTest::newRow("262 fileNotes") << 262 << QVariant(f.fileNotes);
        QTest::newRow("263 dataDirName") << 263 << QVariant(f.dataDirName);
        QTest::newRow("264 hasClipFiles invalid") << 264 << QVariant();
        QTest::newRow("265 showClipFiles") << 265 << QVariant(true);
        QTest::newRow("266 path") << 266 << QVariant(f.path);
        QTest::newRow("267 channelList") << 267 << QVariant(f.channelList);
        QTest::newRow("268 startIndex by number") << 268 << QVariant(5);
        QTest::newRow("269 endIndex by number") << 269 << QVariant(9);
        QTest::newRow("270 none") << 270 << QVariant();
        QTest::newRow("display role") << int(Qt::DisplayRole) << QVariant();
    }
    void rolesAnswerTheirFields()
    {
        QFETCH(int, role);
        QFETCH(QVariant, want);
        Probe model;
        model.beginModel();
        model.addFile(sampleRow());
        model.endModel();
        const QVariant got = model.data(model.at(0), role);
        QCOMPARE(got.isValid(), want.isValid());
        if (want.isValid()) {
            QCOMPARE(got.userType(), want.userType());
            QCOMPARE(got, want);
        }
        // The column is not looked at; rows outside the list answer nothing.
        QCOMPARE(model.data(model.at(0, 4), role), got);
        QVERIFY(!model.data(model.at(1), role).isValid());
        QVERIFY(!model.data(model.at(-1), role).isValid());
        QVERIFY(!model.data(QModelIndex(), role).isValid());
    }

    void freshRowValues()
    {
        FileDataModel model;
        model.beginModel();
        model.addFile(S_FILE());
        model.endModel();
        const QModelIndex i = model.index(0);
        QCOMPARE(model.data(i, 268), QVariant(1));
        QCOMPARE(model.data(i, 269), QVariant(0));
        QCOMPARE(model.data(i, 261), QVariant(0));
        QCOMPARE(model.data(i, 259), QVariant(QString()));
        QCOMPARE(model.data(i, 265), QVariant(false));
        QCOMPARE(model.data(i, 267), QVariant(QStringList()));
    }

    void rowsAreCopies()
    {
        FileDataModel model;
        S_FILE row = sampleRow();
        model.beginModel();
        model.addFile(row);
        row.fileName = "changed";
        row.channelList.append("9");
        model.addFile(row);
        model.endModel();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0), 256).toString(), QStringLiteral("trace.ofdr"));
        QCOMPARE(model.data(model.index(0), 267).toStringList(), (QStringList{"3", "7"}));
        QCOMPARE(model.data(model.index(1), 256).toString(), QStringLiteral("changed"));
    }

    void oneResetPerRefill_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty") << 0;
        QTest::newRow("three") << 3;
    }
    void oneResetPerRefill()
    {
        QFETCH(int, rows);
        FileDataModel model;
        model.beginModel();
        model.addFile(sampleRow());
        model.endModel();

        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.beginModel();
        for (int i = 0; i < rows; ++i)
            model.addFile(S_FILE());
        model.endModel();
        QCOMPARE(aboutToReset.count(), 1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.rowCount(), rows);
    }

    // The scene takes the models through two invokables; its collector must
    // leave them to their manager, which destroys them.
    void modelsBelongToTheirManager()
    {
        FileManager::registerQmlType();
        FileDataModel::registerQmlType();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import FileManager 1.0\n"
                          "FileManager {\n"
                          "    function touch() {\n"
                          "        var a = getFileDataModel(); var b = getSelectedDataModel();\n"
                          "        return a.rowCount() >= 0 && b.rowCount() === 0;\n"
                          "    }\n"
                          "    function collect() { gc(); }\n"
                          "}\n",
                          QUrl());
        QScopedPointer<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* manager = qobject_cast<FileManager*>(root.data());
        QVERIFY(manager);
        const QPointer<FileDataModel> list = manager->getFileDataModel();
        const QPointer<FileDataModel> selection = manager->getSelectedDataModel();

        for (int round = 0; round < 3; ++round) {
            QVariant ok;
            QVERIFY(QMetaObject::invokeMethod(root.data(), "touch", Q_RETURN_ARG(QVariant, ok)));
            QVERIFY(ok.toBool());
            QVERIFY(QMetaObject::invokeMethod(root.data(), "collect"));
            engine.collectGarbage();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QVERIFY(list);
            QVERIFY(selection);
            QCOMPARE(manager->getFileDataModel(), list.data());
        }
        QCOMPARE(QQmlEngine::objectOwnership(list), QQmlEngine::CppOwnership);

        root.reset();
        QVERIFY(!list);
        QVERIFY(!selection);
    }
};

QTEST_GUILESS_MAIN(TestFileDataModel)
#include "tst_filedatamodel.moc"
