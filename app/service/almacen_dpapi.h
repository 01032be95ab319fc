#pragma once
// The protected store on Windows: one file in the user's application-data
// folder holding the JSON object of every key, encrypted as a whole with the
// user's data protection and replaced whole on each change (the Qt-free
// platform/win/almacen_protegido does the file work). A missing, damaged or
// foreign file counts as an empty store and is replaced by the next write.

#include "service/almacen.h"

class AlmacenDpapi : public AlmacenProtegido {
public:
    explicit AlmacenDpapi(QString archivo);

    QCoro::Task<std::optional<QString>> leer(QString clave) override;
    QCoro::Task<> escribir(QString clave, QString valor) override;
    QCoro::Task<> quitar(QString clave) override;
    QCoro::Task<> vaciar() override;

    static QString rutaPorDefecto();

private:
    void _abrir();
    void _guardar();

    QString _archivo;
    QJsonObject _datos;
    bool _abierto = false;
};
