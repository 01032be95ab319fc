#pragma once
// The sync index in memory: the format version, the uploaded files and the
// mapped folders, in insertion order, and its compact JSON text.

#include "sync/mapa_ordenado.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// One uploaded file: {"id": text, "tam": bytes, "mod": milliseconds}. An entry
// read from the file in any other shape is kept and written back as it was.
struct EntradaArchivo {
    std::optional<QString> id;   // "id" in its text form; none when absent or null
    std::optional<qint64> tam;   // "tam" when it is a whole number
    std::optional<qint64> mod;   // "mod" when it is a whole number
    bool esObjeto = true;
    QByteArray crudo;            // the entry's own compact JSON when it is not in the usual shape

    static EntradaArchivo nueva(QString id, qint64 tam, qint64 mod) { return {std::move(id), tam, mod, true, {}}; }
    bool coincide(qint64 tamano, qint64 modMs) const { return tam == tamano && mod == modMs; }
};

// Why an index file could not be used; the version read before the fault, if any.
struct IndiceIlegible : std::runtime_error {
    IndiceIlegible(const char *motivo, std::optional<int> version) : std::runtime_error(motivo), version(version) {}
    std::optional<int> version;
};

class IndiceSync {
public:
    static constexpr int kVersionActual = 2;

    int version = kVersionActual;
    MapaOrdenado<EntradaArchivo> archivos;
    MapaOrdenado<QString> carpetas;

    // Reads an index file's bytes. Throws IndiceIlegible when they are not an
    // index: not UTF-8 JSON, not an object, "v" neither absent, null nor an
    // integer, "archivos" not an object, or "carpetas" not an object of texts.
    static IndiceSync leer(QByteArrayView bytes);

    // {"v":…,"archivos":{…},"carpetas":{…}}, compact, members in insertion order.
    QByteArray escribir() const;
};
