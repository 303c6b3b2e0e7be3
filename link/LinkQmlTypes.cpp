/*
 * Makes the link's C++ types known to the QML engine. Types the scene may instantiate and
 * enumeration holders it may only read are registered here, while the last three classes register
 * themselves through their own static functions.
 */
#include "LinkQmlTypes.h"

#include "AcquisitionTypeEnums.h"
#include "CalibrationEnums.h"
#include "ControllerDiscoveryClient.h"
#include "Dictionary.h"
#include "LinkNode.h"
#include "LinkRecords.h"
#include "SpectralTraceTypeEnums.h"
#include "StringCodes.h"
#include "UIConfig.h"

#include <QtQml>

void registerLinkQmlTypes()
{
    const QString enumReason = QStringLiteral("Not creatable as it is an enum type");

    qmlRegisterType<ZEFInterfaceReplica>("ZEFInterface", 1, 0, "ZEFInterfaceReplica");
    // The QML name differs from the C++ class name: a scene imports ConnectionInterface 1.0 and
    // writes ZEFConnectionInterfaceReplica.
    qmlRegisterType<ConnectionInterfaceReplica>("ConnectionInterface", 1, 0, "ZEFConnectionInterfaceReplica");
    qmlRegisterType<Dictionary>("Dictionary", 1, 0, "Dictionary");
    qmlRegisterUncreatableMetaObject(StringCodes::staticMetaObject, "StringCodes", 1, 0, "StringCodes",
                                     enumReason);
    // Creating one of these in a scene fails with enumReason as the error text.
    qmlRegisterUncreatableType<CalibrationEnums>("CalibrationEnums", 1, 0, "CalibrationEnums", enumReason);
    qmlRegisterUncreatableType<AcquisitionTypeEnums>("AcquisitionTypeEnums", 1, 0, "AcquisitionTypeEnums",
                                                     enumReason);
    qmlRegisterUncreatableType<SpectralTraceTypeEnums>("SpectralTraceTypeEnums", 1, 0,
                                                       "SpectralTraceTypeEnums", enumReason);
    LinkNode::registerQmlType();
    ControllerDiscoveryClient::registerQmlType();
    UIConfig::registerQmlType();
}
