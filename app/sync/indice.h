#pragma once
// The sync index in memory: the format version, the uploaded files and the
// mapped folders, in insertion order, and its compact JSON text.

#include "sync/mapa_archivos.h"
#include "sync/mapa_ordenado.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// Why an index file could not be used; the version read before the fault, if any.
struct IndiceIlegible : std::runtime_error {
    IndiceIlegible(const char *motivo, std::optional<int> version) : std::runtime_error(motivo), version(version) {}
    std::optional<int> version;
};

// The text of an index kept from one save to the next, with what it holds.
struct TextoIndice {
    QByteArray texto;
    qsizetype finArchivos = 0;  // where the last file entry ends
    qsizetype archivos = -1;    // file entries it holds; -1 before the first text
    quint64 edicion = 0;
    int version = 0;
};

class IndiceSync {
public:
    static constexpr int kVersionActual = 2;

    int version = kVersionActual;
    MapaArchivos archivos;
    MapaOrdenado<QString> carpetas;

    // Reads an index file's bytes. Throws IndiceIlegible when they are not an
    // index: not UTF-8 JSON, not an object, "v" neither absent, null nor an
    // integer, "archivos" not an object, or "carpetas" not an object of texts.
    static IndiceSync leer(QByteArrayView bytes);

    // {"v":…,"archivos":{…},"carpetas":{…}}, compact, members in insertion order.
    QByteArray escribir() const;
    // The same text appended to a buffer, which a caller can reuse from save to save.
    void escribirEn(QByteArray &salida) const;
    // Brings a kept text up to this index: when the files only grew at the end
    // since, just the new entries and the folders are written.
    void escribirEn(TextoIndice &texto) const;
    // Whether escribir() gives exactly these bytes, found without building the whole text.
    bool escritoIgual(QByteArrayView bytes) const;

private:
    void _escribir(QByteArray &salida, const std::function<void(QByteArray &)> &vaciar) const;
    void _escribirCarpetas(QByteArray &salida) const;
};
