#pragma once
// The client's settings and identity, and the local controller: the settings
// file in the home directory, the controller lock-file test, the detached
// start of the controller program beside the client, language files and the
// PDF manuals.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

static const QString C_INIFILE = QStringLiteral(".zef.ini");
static const QString C_JSON_AUTOCONNECT = QStringLiteral("autoconnect");
static const QString C_JSON_IP = QStringLiteral("controller ip");
// Spelled so in every settings file ever written.
static const QString C_JSON_LANGUAGE = QStringLiteral("langugage");
static const QString C_JSON_LOCAL_CONTROLLER = QStringLiteral("localController");
static const QString C_JSON_PRODUCTION_LOCATIONS = QStringLiteral("production locations");
static const QString C_JSON_LOCATION = QStringLiteral("location");

class UIConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString connectionId READ connectionId CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(bool enableKillController READ enableKillController WRITE setEnableKillController NOTIFY
                   sig_enableKillController)
    Q_PROPERTY(bool connectToController READ connectToController NOTIFY connectToControllerChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(int portId READ portId CONSTANT)
    Q_PROPERTY(int portIdConnectionManager READ portIdConnectionManager CONSTANT)
    Q_PROPERTY(int maxInt READ maxInt CONSTANT)
    Q_PROPERTY(QString clientVersion READ clientVersion CONSTANT)
    Q_PROPERTY(QString clientRC READ clientRC CONSTANT)
    Q_PROPERTY(QString clientHostName READ clientHostName CONSTANT)
    Q_PROPERTY(QString clientIPAddress READ clientIPAddress CONSTANT)
    Q_PROPERTY(int omspPort READ omspPort WRITE setOmspPort NOTIFY sig_omspPort)
    Q_PROPERTY(bool localController READ localController CONSTANT)
    Q_PROPERTY(bool useLocalController READ useLocalController WRITE setUseLocalController NOTIFY
                   sig_useLocalController)
    Q_PROPERTY(bool autoStartController READ autoStartController WRITE setAutoStartController NOTIFY
                   sig_autoStartController)
    Q_PROPERTY(bool controllerAlreadyRunningAtStart READ controllerAlreadyRunningAtStart NOTIFY
                   sig_controllerAlreadyRunningAtStart)
    Q_PROPERTY(QStringList productionLocations READ productionLocations WRITE setProductionLocations NOTIFY
                   sig_productionLocations)

public:
    static constexpr int C_PortId = 50010;
    static constexpr int C_PortIdConnectionManager = 50011;
    static const QString C_ClientVersion;
    static const QString C_ClientRC;

    // Everything the object takes from its surroundings. fromSystem() gives
    // the program's own; tests point each entry somewhere private.
    struct Environment {
        QString settingsFilePath;   // home directory + "/" + C_INIFILE
        QString applicationDirPath; // where the controller program and "translations" live
        QString lockFilePath;       // C_CtrlrLockFileNameAndPath
        QString manualsDirPath;     // private folder the manuals are copied to for the viewer
        QStringList arguments;      // the client's own command line
        QList<QHostAddress> hostAddresses;
        QByteArray machineId; // machine id, else boot id; never leaves the machine as is
        QString hostName;
        // Called first thing in construction, so observers see what
        // construction itself emits.
        std::function<void(UIConfig*)> connectEarly;

        static Environment fromSystem();
    };

    // Takes the default environment when one is set, else fromSystem().
    explicit UIConfig(QObject* parent = nullptr);
    explicit UIConfig(Environment environment, QObject* parent = nullptr);

    // The surroundings of every instance made without an environment of its
    // own (the scene's), from now on; an empty optional returns to
    // fromSystem(). C++ only, for a process that places the scene's files
    // elsewhere: set it before the scene loads.
    static void setDefaultEnvironment(std::optional<Environment> environment);

    // The QML type "UIConfig" 1.0 in the module of that name.
    static void registerQmlType();

    // The host's IPv4 addresses in the given order, without exactly
    // 127.0.0.1, joined by ", ".
    static QString clientIPAddressFrom(const QList<QHostAddress>& addresses);
    // Eight lower-case hex characters of an application-keyed hash of the id;
    // empty for an empty id.
    static QString connectionIdPrefix(const QByteArray& machineId);

    QString connectionId() const { return m_connectionId; }
    QString userName() const { return m_userName; }
    QString ipAddress() const { return m_ipAddress; }
    bool autoConnect() const { return m_autoConnect; }
    bool enableKillController() const { return m_enableKillController; }
    bool connectToController() const { return m_connectToController; }
    QString language() const { return m_language; }
    int portId() const { return C_PortId; }
    int portIdConnectionManager() const { return C_PortIdConnectionManager; }
    int maxInt() const { return 2147483647; }
    QString clientVersion() const { return C_ClientVersion; }
    QString clientRC() const { return C_ClientRC; }
    QString clientHostName() const { return m_clientHostName; }
    QString clientIPAddress() const { return m_clientIPAddress; }
    int omspPort() const { return m_omspPort; }
    bool localController() const { return m_localController; }
    bool useLocalController() const { return m_useLocalController; }
    bool autoStartController() const { return m_autoStartController; }
    bool controllerAlreadyRunningAtStart() const { return m_controllerAlreadyRunningAtStart; }
    QStringList productionLocations() const { return m_productionLocations; }

    // Keeps only a whole IPv4 address; empty or partial text leaves it as it is.
    void setIpAddress(const QString& ipAddress);
    void setAutoConnect(bool autoConnect);
    void setLanguage(const QString& language);
    void setUseLocalController(bool useLocalController);
    void setEnableKillController(bool enableKillController);
    void setOmspPort(int omspPort);
    void setAutoStartController(bool autoStartController);
    void setProductionLocations(const QStringList& productionLocations);

    QString settingsFilePath() const { return m_settingsFilePath; }
    QString localControllerProgramPath() const { return m_programPath; }

    Q_INVOKABLE bool doesTranslationExist(const QString& translation);
    Q_INVOKABLE void displayPdfFile(const QString& pdfFIle);
    Q_INVOKABLE void startLocalController();
    Q_INVOKABLE void installLanguageFile(const QString& languageFilePath);
    Q_INVOKABLE void overWriteLanguageFile(const QString& selectedFilePath,
                                           const QString& destinationFilePath);

signals:
    void ipAddressChanged();
    void autoConnectChanged();
    void connectToControllerChanged();
    void languageChanged();
    void sig_omspPort(int port);
    void sig_useLocalController(bool enabled);
    void sig_autoStartController(bool start);
    void sig_enableKillController(bool enabled);
    void sig_controllerAlreadyRunningAtStart(bool running);
    void sig_error(int error, QString arg);
    void sig_languageInstalled(QString languageCode);
    void sig_okToOverWriteLanguageFile(QString selectedFilePath, QString destinationFilePath);
    void sig_productionLocations(QStringList productionLocations);

private:
    void readIniFile();
    bool writeIniFile();
    static QByteArray byteArrayFromVariantMap(const QVariantMap& map);
    bool isCtrlrAlreadyRunning() const;
    static QString getLanguageCode(const QString& fileName);
    QString translationsDirPath() const;
    void copyLanguageFile(const QString& source, const QString& target);

    Environment m_env;
    QString m_connectionId;
    QString m_userName;
    QString m_ipAddress;
    bool m_autoConnect = false;
    bool m_enableKillController = false;
    bool m_connectToController = false;
    QString m_language = QStringLiteral("en");
    QString m_clientHostName;
    QString m_clientIPAddress;
    int m_omspPort = 0;
    bool m_localController = false;
    bool m_useLocalController = false;
    bool m_autoStartController = false;
    bool m_controllerAlreadyRunningAtStart = false;
    QStringList m_productionLocations;

    QString m_settingsFilePath;
    QString m_programPath;
    QStringList m_installedLanguageFiles;
};
