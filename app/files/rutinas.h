#pragma once
// The files screen's top-level routines that other screens share: the session
// check applied to caught failures, opening an item in the viewer or the browser,
// handing its download address to the browser, and the entries of its options sheet.

#include "platform/interaccion.h"
#include "service/vexo_item.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// A session-expired ApiError replaces every screen with the sign-in screen; any
// other failure is left alone. True when it was the expired session.
bool siExpiro(std::exception_ptr fallo);

// What a screen says of a failed request that carries no text of its own: a
// load, and an operation.
inline QString sinConexion() { return QStringLiteral("Sin conexión con vexo. Revise su internet."); }
inline QString noSeCompleto() { return QStringLiteral("No se pudo completar. Revise su conexión."); }

// Awaits one of a screen's requests. Nothing when it succeeds. On a failure the
// session check above runs (while the screen stands) and the failure's text
// comes back: `otro` for a failure that carries no text of its own.
QCoro::Task<std::optional<QString>> intentar(QObject *pantalla, std::function<QCoro::Task<>()> peticion,
                                             QString otro);

// Shows a text or image item in the viewer (finishing when the person closes it)
// or opens its viewing address in the browser. Fails with ApiError "No se pudo
// abrir el archivo." when the browser does not take the address.
QCoro::Task<> verArchivo(VexoItem item, QString ambito, std::function<void()> alDescargar);

// Hands the item's download address to the browser. Fails with ApiError "No se
// pudo abrir el navegador para descargar." when the browser does not take it.
QCoro::Task<> descargarArchivo(QString id, QString ambito);

// Whether verArchivo shows the item inside the program.
bool seVeEnVisor(const VexoItem &item);

// The entries of an item's options sheet, in order, for the scope it is seen in
// and whether the person's company is known. Keys: "ver", "descargar", "enlace",
// "area", "reportar", "bloquear", "renombrar", "eliminar".
QList<OpcionEleccion> entradasOpciones(const VexoItem &item, const QString &ambito, bool hayEmpresa);

// Reasons offered by "Reportar": key sent to the service and label shown.
QList<OpcionEleccion> motivosReporte();
