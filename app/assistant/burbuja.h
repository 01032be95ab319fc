#pragma once
// What one bubble of the conversation shows, worked out from a message (a map
// as the service sends answers and stored conversations), and the list model
// the page builds its bubbles from.

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct Burbuja {
    QString tipo;          // "usuario", "error" or "asistente" (any other role is drawn as an answer)
    QString texto;         // limpio() of the text form of "texto"
    QStringList trozos;    // the same text in pieces of a few thousand characters, cut at line ends
    QString crudo;         // the text form of "texto", as received ("" when missing)
    QJsonArray creados;    // file references of the created files, in order
    QJsonArray fuentes;    // file references of the consulted files, in order
    QStringList botones;   // "Descargar " + name, one per created file
    QStringList chips;     // one name per consulted file
    bool reportable = false;
};

// The text form of a member, "" when it is missing or null.
QString textoMiembro(const QJsonObject &o, const char *clave);

// `hayConversacion`: the screen has a current conversation (reports need one).
Burbuja burbujaDe(const QJsonObject &mensaje, bool hayConversacion);

// A long text in pieces of at most `maximo` characters, each cut after its last
// line break (or space) when there is one, so a view can lay them out one by one.
QStringList trozosDe(const QString &texto, qsizetype maximo = 4000);

class ModeloMensajes : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol { TipoRol = Qt::UserRole + 1, TextoRol, BotonesRol, ChipsRol, ReportableRol, TrozosRol };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &padre = {}) const override;
    QVariant data(const QModelIndex &indice, int rol) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QJsonObject> &mensajes() const { return _mensajes; }
    const Burbuja &burbuja(int fila) const { return _burbujas.at(fila); }
    void agregar(const QJsonObject &mensaje);
    void reemplazar(const QList<QJsonObject> &mensajes);
    // The report flag depends on whether there is a conversation.
    void setHayConversacion(bool hay);

private:
    QList<QJsonObject> _mensajes;
    QList<Burbuja> _burbujas;
    bool _hayConversacion = false;
};
