#pragma once

#include <QString>
#include <QVariantList>

// One command the fake controller received: the remote method (or property
// write) and its arguments in declaration order.
struct FakeCommand {
    QString method;
    QVariantList arguments;

    // "slot_measure(true)", "slot_setConfig(cfg)" ... for logs and messages.
    QString text() const;
};
