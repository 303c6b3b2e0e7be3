#include "ControllerInfoStruct.h"

void ControllerInfoStruct::registerMetaTypes()
{
    // Registering the list also registers its conversion to a sequential
    // iterable, which lets QML read it as an array.
    qRegisterMetaType<ControllerInfoStruct>("ControllerInfoStruct");
    qRegisterMetaType<QList<ControllerInfoStruct>>("QList<ControllerInfoStruct>");
}
