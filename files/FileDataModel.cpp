/*
 * Serves a list of file rows to QML views by role. A refill runs beginModel(), addFile() per row
 * and endModel() inside a single model reset, and data() then answers from the stored rows.
 */
#include "FileDataModel.h"

#include <QQmlEngine>

FileDataModel::FileDataModel(QObject* parent) : QAbstractListModel(parent)
{
    m_roles = {
        {FileNameRole, "fileName"},           {FileDateRole, "fileDate"},
        {FileSizeRole, "fileSize"},           {FileDisplayNameRole, "fileDisplayName"},
        {FileTypeRole, "fileType"},           {FileNotesRole, "fileNotes"},
        {DataDirNameRole, "dataDirName"},     {HasClipFilesRole, "hasClipFiles"},
        {ShowClipFilesRole, "showClipFiles"}, {PathRole, "path"},
        {ChannelListRole, "channelList"},
    };
}

void FileDataModel::registerQmlType()
{
    qmlRegisterType<FileDataModel>("FileDataModel", 1, 0, "FileDataModel");
}

int FileDataModel::rowCount(const QModelIndex&) const
{
    return m_rows.size();
}

QVariant FileDataModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, so it fails the range check and gives an invalid value like a
    // row past the end.
    const int row = index.row();
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    const S_FILE& f = m_rows.at(row);
    switch (role) {
    case FileNameRole:
        return f.fileName;
    case FileDateRole:
        return f.fileDate;
    case FileSizeRole:
        return f.fileSizeText;
    case FileDisplayNameRole:
        return f.fileDisplayName;
    case FileTypeRole:
        return f.fileType;
    case FileNotesRole:
        return f.fileNotes;
    case DataDirNameRole:
        return f.dataDirName;
    case ShowClipFilesRole:
        return f.showClipFiles;
    case PathRole:
        return f.path;
    case ChannelListRole:
        return f.channelList;
    case StartIndexRole:
        return f.startIndex;
    case EndIndexRole:
        return f.endIndex;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> FileDataModel::roleNames() const
{
    return m_roles;
}

void FileDataModel::beginModel()
{
    // The reset has to open before the rows go, since views may hold indexes into them. Each call
    // needs a matching endModel().
    beginResetModel();
    m_rows.clear();
}

void FileDataModel::addFile(const S_FILE& row)
{
    // No row-insertion signals are sent: the row relies on the open reset, and outside one a view
    // would not learn of it.
    m_rows.append(row);
}

void FileDataModel::endModel()
{
    endResetModel();
}
