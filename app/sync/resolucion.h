#pragma once
// A folder lookup in progress, shared by every worker that needs that folder.

#include <QObject>
#include <QString>

#include <exception>
#include <optional>

class Resolucion : public QObject {
    Q_OBJECT
public:
    bool terminada = false;
    std::optional<QString> id;
    std::exception_ptr fallo;

    void terminar()
    {
        terminada = true;
        Q_EMIT lista();
    }

Q_SIGNALS:
    void lista();
};
