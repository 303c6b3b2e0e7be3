#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// English text of every StringCodes code. Each instance builds its own table
// once, at construction, and only reads it afterwards.
class Dictionary : public QObject {
    Q_OBJECT

public:
    Dictionary();

    // The code's text with any %1/%2 left for the caller to fill; "" for codes
    // without text, reserved numbers and anything outside the enumeration.
    Q_INVOKABLE QString getString(int code) const;

private:
    QMap<int, QString> m_map;
};
