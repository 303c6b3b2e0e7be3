#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zeftest {

// The temporary folder of a suite that writes files, removed with the suite.
// The suite checks folderReady() before its first file test.
class TempFolder {
protected:
    bool folderReady() const { return m_folder.isValid(); }
    QString folder() const { return m_folder.path(); }
    // A file in the folder.
    QString path(QString const& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

} // namespace zeftest
