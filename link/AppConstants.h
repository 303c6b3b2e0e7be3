#pragma once
// Constants shared by the whole application. Each translation unit that
// includes this header builds its own copy during static initialisation, so
// the values are ready before main() and never change afterwards.

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace appconstants {

// "/media/" + the home directory's own name: where removable drives mount.
inline QString mediaPathFor(const QString& homePath)
{
    return QStringLiteral("/media/") + QDir(homePath).dirName();
}

inline QString downloadPathFor(const QString& homePath)
{
    return homePath + QStringLiteral("/Downloads");
}

} // namespace appconstants

static const QString C_HomePath = QDir::homePath();
// A display name, not a path.
static const QString C_DeskTopPATH = QStandardPaths::displayName(QStandardPaths::DesktopLocation);
static const QString C_DownLoadPATH = appconstants::downloadPathFor(QDir::homePath());
static const QString C_CustPath = QStringLiteral("/cust");
static const QString C_MediaPath = appconstants::mediaPathFor(QDir::homePath());
// Gaussian filter widths in metres, kept as text; read them with a locale-independent conversion.
static const QStringList C_FilterWidths_m = {QStringLiteral("0.01024"), QStringLiteral("0.00512"),
                                             QStringLiteral("0.00256"), QStringLiteral("0.00128"),
                                             QStringLiteral("0.00064"), QStringLiteral("0.00032"),
                                             QStringLiteral("0.00016")};
static const QString C_CtrlrLockFileNameAndPath = QStringLiteral("/tmp/zef_ctrlr_lockfile.lock");
static const QString C_DISCOVERY_REQUEST = QStringLiteral("FIND_ZEF_CONTROLLER");
static const QString C_RESPONSE_PREFIX = QStringLiteral("ZEF_CONTROLLER:");
