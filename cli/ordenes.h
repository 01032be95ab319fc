#pragma once
// The commands of vexo-cli. Each file registers its own with REGISTRAR_ORDEN.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <qcoro/qcorotask.h>

#include <map>

using FuncionOrden = QCoro::Task<int> (*)(QStringList argumentos);

struct Orden {
    FuncionOrden funcion;
    QString uso;
};

std::map<QString, Orden> &ordenes();

struct RegistroOrden {
    RegistroOrden(const QString &nombre, FuncionOrden f, const QString &uso) { ordenes()[nombre] = {f, uso}; }
};

// Standard output and error, UTF-8.
QTextStream &salida();
QTextStream &errores();

// Takes "--opcion VALOR" out of the arguments; none when absent.
std::optional<QString> tomarOpcion(QStringList &argumentos, const QString &opcion);
// Takes a flag "--opcion" out of the arguments.
bool tomarBandera(QStringList &argumentos, const QString &opcion);

// Message for a failure of the service client, in Spanish.
QString mensajeDe(std::exception_ptr fallo);
