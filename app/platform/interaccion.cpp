#include "platform/interaccion.h"

namespace {
// Answers like a person who dismisses everything; used before any view exists.
class InteraccionMuda : public Interaccion {
public:
    QCoro::Task<std::optional<QString>> pedirTexto(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmar(QString, QString, QString, bool) override { co_return false; }
    QCoro::Task<std::optional<QString>> elegir(QString, QString, QList<OpcionEleccion>, bool) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<QList<ArchivoElegido>> elegirArchivos(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> elegirCarpeta(QString, QString) override { co_return std::nullopt; }
    void aviso(QString, bool) override {}
};

Interaccion *gInteraccion = nullptr;
}

QCoro::Task<std::optional<QString>> Interaccion::pedirTextoLimitado(QString titulo, QString boton, QString inicial,
                                                                    QString, int maximo, bool)
{
    std::optional<QString> texto = co_await pedirTexto(titulo, boton, inicial);
    // A negative maximo leaves the text uncut. Otherwise it is cut before trimming: maximo 3 on "
    // abcdef" gives "  a", then "a".
    if (texto && maximo >= 0)
        texto = texto->left(maximo).trimmed();
    co_return texto;
}

QCoro::Task<> Interaccion::informar(QString, QString, QString)
{
    co_return;
}

Interaccion &interaccion()
{
    // Built on the first call and kept for the process, so the reference returned is always valid.
    static InteraccionMuda muda;
    return gInteraccion ? *gInteraccion : muda;
}

void instalarInteraccion(Interaccion *i)
{
    gInteraccion = i;
}
