#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One queued TSV conversion of a test-data header or clip file.
struct S_TEST_FILE {
    QString headerPath;
    QString testName; // for a clip followed by ": first, last"
    QString tsvPath;
    QStringList channelList;
    QVector<int> requestedChannels;
    int startIndex = 0;
    int endIndex = 0;
    int mode = 0; // 0 none, 1 gage and segments, 2 full, 3 both
};
