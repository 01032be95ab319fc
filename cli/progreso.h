#pragma once
// The progress line of `vexo-cli subir`: while a file of at least 1 MiB goes
// up, standard error shows "NAME: 42 % (12.5 MB de 30.0 MB)" rewritten in
// place, and the line is wiped when the file is done. It is shown only when
// standard error is a terminal and TERM is not "dumb", so pipes, logs and
// scripts see the same output as before. No colour is ever used.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QNetworkReply;

class ProgresoSubida {
public:
    // Watches the uploads of Api::i() while it lives, showing `nombre`.
    explicit ProgresoSubida(const QString &nombre);
    ~ProgresoSubida();
    ProgresoSubida(const ProgresoSubida &) = delete;
    ProgresoSubida &operator=(const ProgresoSubida &) = delete;

    // Whether the progress line is wanted on this standard error.
    static bool enTerminal();
    // The line for `enviados` of `total` bytes.
    static QString linea(const QString &nombre, qint64 enviados, qint64 total);

private:
    void _mostrar(qint64 enviados, qint64 total);
    QString _nombre;
    // Every connection of this display ends with it.
    QObject _contexto;
    QElapsedTimer _ultimo;
    int _porcentaje = -1;
    bool _mostrado = false;
};
