/*
 * Keeps the client's settings and identity, finds and starts a server program on the same machine,
 * installs translation files and opens manuals. The constructor looks for the program before it
 * loads the settings, because setUseLocalController() refuses the local choice while
 * m_localController is false. Settings live in members and are saved as one JSON line: a setter
 * that persists rewrites the whole file through writeIniFile() and signals the change only if that
 * succeeded. readIniFile() mostly assigns members directly, so loading does not rewrite a
 * half-read file. Failures reach the scene through sig_error.
 */
#include "UIConfig.h"

#include "AppConstants.h"
#include "ControllerDiscoveryClient.h"
#include "StringCodes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMessageAuthenticationCode>
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Also the tail of the server's file name: the constructor looks for exactly ZEF_Server_v3.2.2, so
// a server of another version beside the client is not found.
const QString UIConfig::C_ClientVersion = QStringLiteral("3.2.2");
const QString UIConfig::C_ClientRC = QStringLiteral("RC2");

namespace {

const char* const C_CtorSignature = "UIConfig::UIConfig(QObject*)";
const QString C_LocalHost = QStringLiteral("127.0.0.1");
const QString C_DefaultLanguage = QStringLiteral("en");
const QString C_DefaultProductionLocation = QStringLiteral("Tarn");
const QString C_ServerProgramPrefix = QStringLiteral("ZEF_Server_v");
const QString C_TranslationsFolder = QStringLiteral("translations");
const QString C_ManualsResourcePrefix = QStringLiteral(":/Documentation/");
const QString C_LocalControllerSwitch = QStringLiteral("-l");
const QString C_DataPlaybackSwitch = QStringLiteral("--data-playback");
const QString C_DataSaveSwitch = QStringLiteral("--data-save");
const QString C_KillControllerSwitch = QStringLiteral("-k");
// The settings are one short JSON line; anything near this is not ours.
constexpr qint64 C_MaxSettingsLineBytes = 1 << 20;

// Keeps the machine id on the machine: the controller only ever sees a
// hash of it that no other application can reproduce.
const QByteArray C_ConnectionIdKey = QByteArrayLiteral("ZEF_UserInterface/connectionId/v1");

// Accepts a single path component, so that folder + "/" + name stays directly in that folder:
// "a.pdf" passes, while "..", "x/a.pdf" and an empty name do not. A null character is refused
// because system calls end a path there.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

UIConfig::Environment UIConfig::Environment::fromSystem()
{
    Environment env;
    env.settingsFilePath = QDir::homePath() + QLatin1Char('/') + C_INIFILE;
    env.applicationDirPath = QCoreApplication::applicationDirPath();
    env.lockFilePath = C_CtrlrLockFileNameAndPath;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without a cache folder the path stays empty, and displayPdfFile() then opens nothing.
    if (!cache.isEmpty())
        env.manualsDirPath = cache + QStringLiteral("/manuals");
    env.arguments = QCoreApplication::arguments();
    env.hostAddresses = QNetworkInterface::allAddresses();
    env.machineId = QSysInfo::machineUniqueId();
    // The fallback changes with each boot, so the prefix of the connection id then holds only
    // until the machine restarts.
    if (env.machineId.isEmpty())
        env.machineId = QSysInfo::bootUniqueId();
    env.hostName = QHostInfo::localHostName();
    return env;
}

namespace {

// Empty means that the real system is used. A static inside a function is built on first use, so
// it does not depend on the order in which globals are initialised.
std::optional<UIConfig::Environment>& defaultEnvironment()
{
    static std::optional<UIConfig::Environment> environment;
    return environment;
}

} // namespace

// Affects objects built afterwards through the one-argument constructor; an existing UIConfig
// keeps its own copy. Passing nullopt returns to the real system.
void UIConfig::setDefaultEnvironment(std::optional<Environment> environment)
{
    defaultEnvironment() = std::move(environment);
}

// The constructor QML uses, since a scene cannot hand over an environment; setDefaultEnvironment()
// is the way to reach those objects.
UIConfig::UIConfig(QObject* parent)
    : UIConfig(defaultEnvironment() ? *defaultEnvironment() : Environment::fromSystem(), parent)
{
}

UIConfig::UIConfig(Environment environment, QObject* parent) : QObject(parent), m_env(std::move(environment))
{
    // Must stay first: receivers connected here also hear what is emitted during construction,
    // such as sig_error from readIniFile().
    if (m_env.connectEarly)
        m_env.connectEarly(this);

    m_controllerAlreadyRunningAtStart = isCtrlrAlreadyRunning();
    // Emitted from the event loop, after the caller has had the chance to connect. With this
    // object as context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(
        0, this, [this] { emit sig_controllerAlreadyRunningAtStart(m_controllerAlreadyRunningAtStart); });

    m_userName = qEnvironmentVariable("USER");
    if (m_userName.isEmpty())
        m_userName = qEnvironmentVariable("LOGNAME");

    // Machine prefix, process id and start time in milliseconds: the first part is shared by the
    // runs on one machine, the other two tell those runs apart. Without a machine id the text
    // begins with a dash.
    m_connectionId =
        QStringLiteral("%1-%2-%3")
            .arg(connectionIdPrefix(m_env.machineId), QString::number(QCoreApplication::applicationPid()),
                 QString::number(QDateTime::currentMSecsSinceEpoch()));

    // A developer build runs the client from its build tree; the server sits
    // in the matching tree of its own project.
    QString dir = QDir(m_env.applicationDirPath).absolutePath();
    // For example /home/u/ZEF_UserInterface/build/Qt_5 becomes /home/u/ZEF_Server/build/Qt_5. Both
    // patterns must be present, so an installed client looks in its own folder.
    if (dir.contains(QLatin1String("/build/Qt_")) && dir.contains(QLatin1String("ZEF_UserInterface")))
        dir.replace(QLatin1String("ZEF_UserInterface"), QLatin1String("ZEF_Server"));
    m_programPath = dir + QLatin1Char('/') + C_ServerProgramPrefix + C_ClientVersion;
    // Has to be settled before the settings are read below, as setUseLocalController() consults
    // m_localController.
    if (QFile::exists(m_programPath)) {
        m_localController = true;
        qInfo().noquote() << QStringLiteral("%1 Found local ZEF_Server:  \"%2\"")
                                 .arg(QLatin1String(C_CtorSignature), m_programPath);
    } else {
        qInfo().noquote() << QStringLiteral("%1 No local ZEF Server").arg(QLatin1String(C_CtorSignature));
    }

    m_clientIPAddress = clientIPAddressFrom(m_env.hostAddresses);
    m_clientHostName = m_env.hostName;
    m_settingsFilePath = m_env.settingsFilePath;

    if (QFile::exists(m_settingsFilePath)) {
        readIniFile();
    } else {
        // First start with a server at hand. The address goes first, because writeIniFile() stores
        // autoconnect as false while there is no address.
        if (m_localController) {
            setIpAddress(C_LocalHost);
            setAutoConnect(true);
        }
        // Without a server program this falls back to false and writes nothing, so no settings
        // file is created and the next start takes this branch again.
        setUseLocalController(true);
    }

    // Client and controller share the machine, so the loopback address replaces the list of
    // interface addresses. This waits for the settings, which decide m_useLocalController.
    if (m_localController && m_useLocalController)
        m_clientIPAddress = C_LocalHost;

    if (m_env.arguments.contains(C_KillControllerSwitch))
        setEnableKillController(true);
}

void UIConfig::registerQmlType()
{
    qmlRegisterType<UIConfig>("UIConfig", 1, 0, "UIConfig");
}

QString UIConfig::clientIPAddressFrom(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = address.toString();
        if (text != C_LocalHost)
            texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}

QString UIConfig::connectionIdPrefix(const QByteArray& machineId)
{
    // A hash of an empty id would be the same on all machines without one and look like a real
    // prefix.
    if (machineId.isEmpty())
        return QString();
    const QByteArray mac =
        QMessageAuthenticationCode::hash(machineId, C_ConnectionIdKey, QCryptographicHash::Sha256);
    // The 32-byte hash gives 64 hex digits; the first 8 keep 4 bytes of it. That tells machines
    // apart in practice but is no guarantee of uniqueness.
    return QString::fromLatin1(mac.toHex().left(8));
}

// ---- settings file ---------------------------------------------------------

QByteArray UIConfig::byteArrayFromVariantMap(const QVariantMap& map)
{
    // Compact JSON has no raw line breaks, and one inside a value is escaped. The result is
    // therefore a single line ending in CR LF, which readIniFile() relies on when it reads just
    // the first line.
    QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    bytes.replace("\n", "\r\n");
    bytes.append("\r\n");
    return bytes;
}

// Saves the current members as a whole. QSaveFile writes a temporary file and renames it on
// commit(), so a reader finds the old file or the new one, not a mixture. On false sig_error has
// been emitted, and the member a setter changed keeps its new value for this run.
bool UIConfig::writeIniFile()
{
    QSaveFile file(m_settingsFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        emit sig_error(StringCodes::FailedOpenFile, m_settingsFilePath);
        return false;
    }

    QVariantMap map;
    map.insert(C_JSON_AUTOCONNECT, m_autoConnect && !m_ipAddress.isEmpty());
    map.insert(C_JSON_IP, m_ipAddress);
    map.insert(C_JSON_LANGUAGE, m_language);
    map.insert(C_JSON_LOCAL_CONTROLLER, m_useLocalController);
    // A list of one or none is left out of the file; readIniFile() then starts with the default
    // location.
    if (m_productionLocations.size() >= 2) {
        QVariantList locations;
        // Each name is wrapped in an object of its own, the form readIniFile() expects; it skips
        // plain strings in the array.
        for (const QString& location : qAsConst(m_productionLocations))
            locations.append(QVariantMap{{C_JSON_LOCATION, location}});
        map.insert(C_JSON_PRODUCTION_LOCATIONS, locations);
    }
    const QByteArray bytes = byteArrayFromVariantMap(map);

    // commit() alone reports success after a short write: check every step
    // and let a failure leave the old file untouched.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        file.cancelWriting();
    // commit() stands first so that it also runs after a failed write: following cancelWriting()
    // it discards the temporary file and returns false.
    if (!file.commit() || !written) {
        emit sig_error(StringCodes::FailedOpenFile, m_settingsFilePath);
        return false;
    }
    return true;
}

// An unreadable or malformed file leaves the members as they were, apart from
// m_connectToController, which is cleared first. In a good file a missing key keeps the member's
// value, except for the production locations, which are rebuilt from scratch.
void UIConfig::readIniFile()
{
    m_connectToController = false;

    // Only a regular file is read, and only its first line up to a bound: a
    // FIFO would block the start for good and a link to a device would read
    // without end. Opening without blocking lets the type be checked on the
    // descriptor itself.
    QFile file;
    const int fd =
        ::open(QFile::encodeName(m_settingsFilePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // The order matters: fstat() needs a valid descriptor and fills st before its type is tested.
    // QFile takes the descriptor over last, once it is known to be a regular file.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // While the QFile is not open it does not own the descriptor, which must then be closed by
        // hand; after a successful open AutoCloseHandle does it.
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        emit sig_error(StringCodes::FailedOpenFile, m_settingsFilePath);
        return;
    }
    const QByteArray line = file.readLine(C_MaxSettingsLineBytes + 1);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // A line of 1048576 bytes or more is refused even if it parses. An empty file ends here too,
    // since an empty text is a parse error.
    if (line.size() >= C_MaxSettingsLineBytes || parseError.error != QJsonParseError::NoError) {
        emit sig_error(StringCodes::FailedOpenFile, m_settingsFilePath);
        return;
    }
    const QJsonObject root = doc.object(); // an array root reads as no keys

    if (root.contains(C_JSON_IP)) {
        // A partial address would be handed to the connection at start.
        const QString address = root.value(C_JSON_IP).toString();
        // An empty address is valid here: writeIniFile() stores one when none has been set.
        if (address.isEmpty() || ControllerDiscoveryClient::isCanonicalIPv4(address)) {
            m_ipAddress = address;
        } else {
            m_ipAddress.clear();
            qWarning().noquote() << QStringLiteral("UIConfig::readIniFile(): WARNING ignoring the stored "
                                                   "controller address \"%1\": not a whole IPv4 address")
                                        .arg(address);
        }
    }
    if (root.contains(C_JSON_AUTOCONNECT)) {
        m_autoConnect = root.value(C_JSON_AUTOCONNECT).toBool();
        // Needs the address read above, so the two blocks must keep their order. With a refused
        // address m_autoConnect may stay true, but no connection is requested at start.
        if (m_autoConnect && !m_ipAddress.isEmpty()) {
            m_connectToController = true;
            emit connectToControllerChanged();
        }
    }
    if (root.contains(C_JSON_LANGUAGE)) {
        m_language = root.value(C_JSON_LANGUAGE).toString();
        // A value that is not a string also reads as empty and gives the default language.
        if (m_language.isEmpty())
            m_language = C_DefaultLanguage;
    }

    m_productionLocations.clear();
    const QJsonArray locations = root.value(C_JSON_PRODUCTION_LOCATIONS).toArray();
    for (const QJsonValue& element : locations) {
        const QJsonObject object = element.toObject();
        if (element.isObject() && object.contains(C_JSON_LOCATION))
            m_productionLocations.append(object.value(C_JSON_LOCATION).toString());
    }
    // Reached with a missing key, a value that is not an array, or no usable entry, so the list
    // holds at least one location after a successful read.
    if (m_productionLocations.isEmpty())
        m_productionLocations.append(C_DefaultProductionLocation);

    // Last: the write this may cause carries everything read above.
    if (root.contains(C_JSON_LOCAL_CONTROLLER))
        setUseLocalController(root.value(C_JSON_LOCAL_CONTROLLER).toBool());
}

// ---- setters ---------------------------------------------------------------

void UIConfig::setIpAddress(const QString& ipAddress)
{
    if (ipAddress.isEmpty())
        return;
    if (!ControllerDiscoveryClient::isCanonicalIPv4(ipAddress)) {
        qWarning().noquote() << QStringLiteral("UIConfig::setIpAddress(const QString&): WARNING refusing "
                                               "\"%1\": not a whole IPv4 address")
                                    .arg(ipAddress);
        return;
    }
    // Not compared with the old value: setting the same address again rewrites the file and
    // signals again. setAutoConnect() and setLanguage() do the same.
    m_ipAddress = ipAddress;
    if (writeIniFile())
        emit ipAddressChanged();
}

void UIConfig::setAutoConnect(bool autoConnect)
{
    m_autoConnect = autoConnect;
    if (writeIniFile())
        emit autoConnectChanged();
}

void UIConfig::setLanguage(const QString& language)
{
    m_language = language;
    if (writeIniFile())
        emit languageChanged();
}

void UIConfig::setUseLocalController(bool useLocalController)
{
    if (!m_localController) {
        // Without the program there is nothing to use.
        m_useLocalController = false;
        // Sent even if the value was false already, so that a listener that asked for true learns
        // of the refusal. The file is not touched and keeps its stored choice.
        emit sig_useLocalController(false);
        return;
    }
    if (useLocalController == m_useLocalController)
        return;
    m_useLocalController = useLocalController;
    if (writeIniFile())
        emit sig_useLocalController(m_useLocalController);
}

void UIConfig::setEnableKillController(bool enableKillController)
{
    if (enableKillController == m_enableKillController)
        return;
    // Holds for this run only: like the OMSP port and the automatic start below, it is not part of
    // what writeIniFile() saves.
    m_enableKillController = enableKillController;
    emit sig_enableKillController(m_enableKillController);
}

void UIConfig::setOmspPort(int omspPort)
{
    if (omspPort == m_omspPort)
        return;
    m_omspPort = omspPort;
    emit sig_omspPort(m_omspPort);
}

void UIConfig::setAutoStartController(bool autoStartController)
{
    if (autoStartController == m_autoStartController)
        return;
    m_autoStartController = autoStartController;
    emit sig_autoStartController(m_autoStartController);
}

void UIConfig::setProductionLocations(const QStringList& productionLocations)
{
    // Does not save by itself; the list goes into the file with the next write another setter
    // causes.
    m_productionLocations = productionLocations;
    emit sig_productionLocations(m_productionLocations);
}

// ---- local controller ------------------------------------------------------

bool UIConfig::isCtrlrAlreadyRunning() const
{
    // Probes by trying to take the lock without waiting. Success means that no controller holds
    // it, and it is released at once so that a controller can start. A failure other than a stale
    // lock counts as running.
    QLockFile lock(m_env.lockFilePath);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    // A controller that died leaves its lock behind.
    return !lock.removeStaleLockFile();
}

void UIConfig::startLocalController()
{
    if (!m_useLocalController)
        return;
    if (isCtrlrAlreadyRunning())
        return;

    // Of this client's own switches just these two are passed on to the server.
    QStringList arguments{C_LocalControllerSwitch};
    if (m_env.arguments.contains(C_DataPlaybackSwitch))
        arguments.append(C_DataPlaybackSwitch);
    if (m_env.arguments.contains(C_DataSaveSwitch))
        arguments.append(C_DataSaveSwitch);

    // Each call saves. If there was no address yet, the first write stores autoconnect as false;
    // the second, with the address set, stores it as true.
    setAutoConnect(true);
    setIpAddress(C_LocalHost);

    // No shell: the path and the switches reach the program as they are.
    QProcess::startDetached(m_programPath, arguments);
}

// ---- language files --------------------------------------------------------

QString UIConfig::getLanguageCode(const QString& fileName)
{
    // Turns "i18n_de.qm" into "de", the reverse of the name doesTranslationExist() builds.
    QString code = fileName;
    code.remove(QStringLiteral("i18n_"));
    code.remove(QStringLiteral(".qm"));
    return code;
}

QString UIConfig::translationsDirPath() const
{
    return m_env.applicationDirPath + QLatin1Char('/') + C_TranslationsFolder;
}

bool UIConfig::doesTranslationExist(const QString& translation)
{
    // Answers from the list in memory, which copyLanguageFile() extends, and not from the folder
    // on disk.
    return m_installedLanguageFiles.contains(QStringLiteral("i18n_") + translation + QStringLiteral(".qm"));
}

void UIConfig::copyLanguageFile(const QString& source, const QString& target)
{
    QFile file(source);
    // QFile::copy() does not overwrite, so a caller must have made sure that the target is free.
    if (!file.copy(target)) {
        emit sig_error(StringCodes::FailedInstallLanguage, file.errorString());
        return;
    }
    const QString fileName = QFileInfo(source).fileName();
    // Replacing a file can enter its name a second time, which makes no difference to the lookup
    // in doesTranslationExist().
    m_installedLanguageFiles.append(fileName);
    emit sig_languageInstalled(getLanguageCode(fileName));
}

// Does not replace a file itself. If the target exists it emits both paths and stops; the
// overwrite happens when they come back through overWriteLanguageFile().
void UIConfig::installLanguageFile(const QString& languageFilePath)
{
    const QString folder = translationsDirPath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        emit sig_error(StringCodes::FailedInstallLanguage, QString());
        return;
    }
    if (!QFile::exists(languageFilePath)) {
        emit sig_error(StringCodes::FailedInstallLanguage, languageFilePath);
        return;
    }
    const QString target = folder + QLatin1Char('/') + QFileInfo(languageFilePath).fileName();
    // exists() follows links and is false for a dangling one, so links are tested separately.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        emit sig_okToOverWriteLanguageFile(languageFilePath, target);
        return;
    }
    copyLanguageFile(languageFilePath, target);
}

void UIConfig::overWriteLanguageFile(const QString& selectedFilePath, const QString& destinationFilePath)
{
    // The paths come back from the scene: replace nothing outside our own
    // translations folder.
    const QFileInfo destination(destinationFilePath);
    const QString folder = QDir(translationsDirPath()).canonicalPath();
    // canonicalPath() resolves links and "..", so different spellings of the folder compare equal.
    // It is empty for a folder that does not exist; without the first test, two missing folders
    // would count as the same.
    if (folder.isEmpty() || !isPlainFileName(destination.fileName()) ||
        destination.absoluteDir().canonicalPath() != folder) {
        emit sig_error(StringCodes::FailedInstallLanguage, destinationFilePath);
        return;
    }

    QFile old(destinationFilePath);
    // Has to come before the copy, which refuses an existing target. If the path is a link, the
    // link itself is removed and not the file it points to.
    if (!old.remove()) {
        emit sig_error(StringCodes::FailedInstallLanguage, old.errorString());
        return;
    }
    copyLanguageFile(selectedFilePath, destinationFilePath);
}

// ---- manuals ---------------------------------------------------------------

void UIConfig::displayPdfFile(const QString& pdfFIle)
{
    // The name comes from the caller and is appended to both the resource prefix and the manuals
    // folder, so it must not contain a path.
    if (!isPlainFileName(pdfFIle))
        return;
    const QString source = C_ManualsResourcePrefix + pdfFIle;
    if (!QFileInfo(source).isFile())
        return;

    // The viewer opens the copy after we return and may outlive us: keep it
    // in a folder of our own, out of reach of other users.
    const QString folder = m_env.manualsDirPath;
    // The rights are set on each call, so a folder that already existed is narrowed to its owner
    // as well. If that fails, nothing is copied.
    if (folder.isEmpty() || !QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;

    const QString target = folder + QLatin1Char('/') + pdfFIle;
    // Clears an earlier copy or a dangling link, as QFile::copy() does not overwrite. If the
    // removal fails, the copy below fails too and nothing is opened.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    if (!QFile::copy(source, target))
        return;
    // Resource files copy read-only; the next copy must be able to replace it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}
