#pragma once

#include "S_FILE.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>

// The flat list behind the file browser's views. It is only ever refilled
// wholesale (beginModel, addFile per row, endModel), so a view sees exactly
// one reset per refill and never a half-filled list.
class FileDataModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles {
        FileNameRole = Qt::UserRole, // 256; 257 is not used
        FileDateRole = Qt::UserRole + 2,
        FileSizeRole, // the size text, not the byte count
        FileDisplayNameRole,
        FileTypeRole,
        FileNotesRole,
        DataDirNameRole,
        HasClipFilesRole, // named, but no row holds it: always invalid
        ShowClipFilesRole,
        PathRole,
        ChannelListRole,
        StartIndexRole, // 268 and 269 have no name: by number only
        EndIndexRole,
    };

    explicit FileDataModel(QObject* parent = nullptr);

    // The QML type "FileDataModel" 1.0 in the module of that name.
    static void registerQmlType();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void beginModel();
    void addFile(const S_FILE& row);
    void endModel();

    const QVector<S_FILE>& rows() const { return m_rows; }

private:
    QVector<S_FILE> m_rows;
    QHash<int, QByteArray> m_roles;
};
