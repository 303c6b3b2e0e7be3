#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One row of the file browser: a file or directory as listed, or as the
// controller described it.
struct S_FILE {
    int fileType = 0;        // 0 directory, 1 file; the controller's value kept as sent
    QString path;            // folder holding the entry
    QString filePath;        // the entry as listed
    QString fileDisplayName; // what the browser shows
    QString fileName;        // name with extension; the key rows are found by
    QString fileDate;        // modification time as text, or a test-data file's own date
    qint64 fileSize = 0;     // bytes
    QString fileSizeText;    // fileSize as shown
    QString fileNotes;       // notes of a test-data file
    QString dataDirName;     // data folder of a test-data header or clip file
    int startIndex = 1;      // first measurement of a test-data file or clip
    int endIndex = 0;        // last measurement of a test-data file or clip
    bool showClipFiles = false;
    QStringList channelList; // sensor channels of a test-data file, decimal
};
