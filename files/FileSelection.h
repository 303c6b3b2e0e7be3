#pragma once

#include "FileDataModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// The file browser's selection over its listing: clicks, Ctrl and Shift
// clicks, by the browser's two multi-selection options. A selected row is
// kept as its full path (folder + "/" + the row's file name), so a
// selection can outlive the listing it was made in; the row last selected
// (the anchor of a Shift click) is a row of the current listing and is
// dropped whenever the listing is refilled.
class FileSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(FileDataModel* model READ model WRITE setModel NOTIFY sig_modelChanged)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY sig_folderChanged)
    Q_PROPERTY(bool multiSelect READ multiSelect WRITE setMultiSelect NOTIFY sig_multiSelectChanged)
    Q_PROPERTY(bool alwaysMultiSelect READ alwaysMultiSelect WRITE setAlwaysMultiSelect NOTIFY
                   sig_alwaysMultiSelectChanged)
    Q_PROPERTY(QStringList paths READ paths NOTIFY sig_pathsChanged)
    Q_PROPERTY(int lastRow READ lastRow NOTIFY sig_lastRowChanged)

public:
    explicit FileSelection(QObject* parent = nullptr);

    // The QML type "FileSelection" 1.0 in the module of that name.
    static void registerQmlType();

    FileDataModel* model() const { return m_model; }
    void setModel(FileDataModel* model);
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    bool multiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool on);
    bool alwaysMultiSelect() const { return m_alwaysMultiSelect; }
    void setAlwaysMultiSelect(bool on);
    QStringList paths() const { return m_paths; }
    int lastRow() const { return m_lastRow; }

    // One click on a row of the listing with the keyboard modifiers held
    // (Qt::KeyboardModifiers as int). Without multi-selection a click selects
    // the row alone, or empties the selection when the row was selected.
    // With multiSelect, Ctrl toggles the row, Shift extends from the last row
    // selected towards it, anything else selects it alone. With
    // alwaysMultiSelect, Shift extends and any other click toggles.
    // Returns the last row the click added, or -1 when it only removed.
    // A row outside the listing changes nothing and returns -1.
    Q_INVOKABLE int click(int row, int modifiers);
    Q_INVOKABLE bool isSelected(int row) const;
    // Nothing selected, no last row.
    Q_INVOKABLE void clear();
    // Nothing selected; the last row stays until the listing is refilled.
    Q_INVOKABLE void forgetPaths();

signals:
    void sig_modelChanged();
    void sig_folderChanged();
    void sig_multiSelectChanged();
    void sig_alwaysMultiSelectChanged();
    void sig_pathsChanged();
    void sig_lastRowChanged();
    // A Shift click extended the selection up to row: it wants to be seen.
    void sig_extended(int row);

private:
    int rowCount() const;
    QString rowPath(int row) const;
    void add(int row);
    void remove(int row);
    void extendTo(int row);
    void removeAll();
    void setLastRow(int row);

    QPointer<FileDataModel> m_model;
    QString m_folder;
    bool m_multiSelect = false;
    bool m_alwaysMultiSelect = false;
    QStringList m_paths;
    int m_lastRow = -1;
    int m_added = -1; // the last row added by the click under way
};
