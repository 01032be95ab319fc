/*
 * Implements the files screen's shared routines. A caught failure is rethrown to test for an
 * expired session, and a screen's request is awaited so that any failure becomes a text. Opening
 * an item goes one of two ways: a VisorPageState is pushed as the "VisorPage" screen, or an
 * address from Api is handed to the browser. A refused address becomes an ApiError, so callers
 * awaiting through intentar can show its text. The options sheet and the report reasons are fixed
 * lists built from the item's flags and scope.
 */
#include "files/rutinas.h"
#include "files/abridor.h"
#include "files/visor_page.h"
#include "service/api.h"
#include "service/fallos.h"
#include "shell/navegador.h"

#include <QPointer>
#include <QRegularExpression>

bool siExpiro(std::exception_ptr fallo)
{
    // Rethrowing is the only way to test the stored exception's type; anything that is not an
    // ApiError counts as not expired.
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiError &e) {
        if (!e.expirada)
            return false;
        Navegador::i().reemplazarTodo(QStringLiteral("LoginPage"));
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<std::optional<QString>> intentar(QObject *pantalla, std::function<QCoro::Task<>()> peticion,
                                             QString otro)
{
    // The screen may be destroyed while the request is awaited. The pointer then reads null and
    // the sign-in redirect is skipped, but the failure's text is still returned.
    QPointer<QObject> vivo(pantalla);
    try {
        co_await peticion();
        co_return std::nullopt;
    } catch (...) {
        const std::exception_ptr fallo = std::current_exception();
        if (vivo)
            siExpiro(fallo);
        co_return textoDeFallo(fallo, otro);
    }
}

bool seVeEnVisor(const VexoItem &item)
{
    // SVG and ICO are images the viewer's decoder does not draw; the browser shows them.
    static const QRegularExpression fueraDelVisor(QStringLiteral("\\.(svg|ico)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (item.vista == QLatin1String("texto"))
        return true;
    // The pattern is anchored at the end and ignores case, so "logo.SVG" goes to the browser while
    // "svg-notas.png" stays in the viewer; a "texto" item is shown whatever its name.
    return item.vista == QLatin1String("imagen") && !fueraDelVisor.match(item.nombre).hasMatch();
}

namespace {
QCoro::Task<> mostrarEnVisor(VisorPageState *estado)
{
    QVariantMap props;
    // The page receives its state as a plain QObject pointer under the key "estado".
    props.insert(QLatin1String("estado"), QVariant::fromValue<QObject *>(estado));
    co_await Navegador::i().apilarYEsperar(QLatin1String("VisorPage"), props);
}

QCoro::Task<> abrirFuera(QString id, QString ambito, bool ver, QString siNoAbre)
{
    // `ver` selects the viewing address (true, from verArchivo) or the download address (false,
    // from descargarArchivo).
    const QUrl direccion = co_await Api::i().urlDescarga(id, ambito, ver);
    if (!abrirEnNavegador(direccion))
        throw ApiError(siNoAbre);
}
}

// Not a coroutine itself: the download action is kept by the viewer's state
// before anything waits, and the coroutines below take plain values only.
QCoro::Task<> verArchivo(VexoItem item, QString ambito, std::function<void()> alDescargar)
{
    if (seVeEnVisor(item)) {
        // The page adopts the state when it is built; until then nothing owns it.
        return mostrarEnVisor(new VisorPageState(item, ambito, std::move(alDescargar)));
    }
    return abrirFuera(item.id, ambito, true, QStringLiteral("No se pudo abrir el archivo."));
}

QCoro::Task<> descargarArchivo(QString id, QString ambito)
{
    return abrirFuera(id, ambito, false, QStringLiteral("No se pudo abrir el navegador para descargar."));
}

QList<OpcionEleccion> entradasOpciones(const VexoItem &item, const QString &ambito, bool hayEmpresa)
{
    // Example: someone else's item in scope "compartido" gets "reportar" and "bloquear" but never
    // "area". An own item in "nas" with a known company gets "area", "renombrar" and "eliminar"
    // but neither "reportar" nor "bloquear".
    const bool compartido = ambito == QLatin1String("compartido");
    const bool nas = ambito == QLatin1String("nas");
    QList<OpcionEleccion> e;
    if (item.vista)
        e.append({QStringLiteral("ver"), QStringLiteral("Ver"), QStringLiteral("visibility")});
    if (!item.esCarpeta)
        e.append({QStringLiteral("descargar"), QStringLiteral("Descargar"), QStringLiteral("download")});
    if (!item.esCarpeta && item.preview)
        e.append({QStringLiteral("enlace"), QStringLiteral("Copiar enlace"), QStringLiteral("link")});
    if (hayEmpresa && (item.propio || nas) && !compartido)
        e.append({QStringLiteral("area"), QStringLiteral("Área"), QStringLiteral("label_outline")});
    if (!item.propio && (compartido || nas))
        e.append({QStringLiteral("reportar"), QStringLiteral("Reportar"), QStringLiteral("outlined_flag")});
    if (!item.propio && compartido)
        e.append({QStringLiteral("bloquear"), QStringLiteral("Bloquear a quien lo compartió"), QStringLiteral("block")});
    // Only own items can be renamed or deleted, and when present these two entries are always the
    // last of the list.
    if (item.propio) {
        e.append({QStringLiteral("renombrar"), QStringLiteral("Renombrar"), QStringLiteral("edit")});
        e.append({QStringLiteral("eliminar"), QStringLiteral("Eliminar"), QStringLiteral("delete_outline"), false, true});
    }
    return e;
}

QList<OpcionEleccion> motivosReporte()
{
    return {
        {QStringLiteral("ofensiva"), QStringLiteral("Es ofensivo o dañino")},
        {QStringLiteral("falsa"), QStringLiteral("Es falso o engañoso")},
        {QStringLiteral("privada"), QStringLiteral("Muestra datos que no debería")},
        {QStringLiteral("otro"), QStringLiteral("Otro motivo")},
    };
}
