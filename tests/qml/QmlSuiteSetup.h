#pragma once
// What every QML suite of the scene does once its application exists: the
// program's registration and application font, as at start-up.
#include "GlDriverPin.h"
#include "QmlTypeRegistration.h"

#include <QFont>
#include <QGuiApplication>

namespace zeftest {

inline void prepareQmlSuite()
{
    pinGlDriver();
    registerUserInterfaceQmlTypes();
    QFont font = QGuiApplication::font();
    font.setPointSize(14);
    QGuiApplication::setFont(font);
}

} // namespace zeftest
