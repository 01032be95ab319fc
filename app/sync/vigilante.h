#pragma once
// Watches a sync folder and everything below it, and says when something
// changed. Changes to ignored names (the index folder ".vexo" among them) are
// not reported, and regenerable folders are not watched. Folders created later
// are watched as they appear. When the system's limit on watches is reached,
// the folders already watched stay watched and the rest go unnoticed until the
// engine's periodic pass; nothing fails.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

class Vigilante : public QObject {
    Q_OBJECT
public:
    explicit Vigilante(QString raiz, QObject *parent = nullptr);
    ~Vigilante() override;

    // Starts watching; false when the system offers no watcher.
    bool iniciar();
    void detener();

    // Watches these folders too, if not yet watched (the folders a pass walked);
    // re-arms the root when it had been deleted and exists again.
    void completar(const QStringList &carpetas);

    bool activo() const { return _fd >= 0; }
    int vigiladas() const { return int(_rutas.size()); }
    // The system's watch limit was reached (some folders are not watched).
    bool agotado() const { return _agotado; }

    // For tests: behave as if the system allowed this many watches.
    int limite = -1;

Q_SIGNALS:
    void cambio();

private:
    void _leer();
    void _vigilarArbol(const QString &carpeta);
    bool _vigilar(const QString &carpeta);
    void _olvidarArbol(const QString &carpeta);
    bool _relevante(const QString &ruta) const;

    QString _raiz;
    int _fd = -1;
    int _raizWd = -1;
    QSocketNotifier *_aviso = nullptr;
    QHash<int, QString> _rutas;      // watch → folder
    QHash<QString, int> _watches;    // folder → watch
    bool _agotado = false;
};
