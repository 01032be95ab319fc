// Starts vexo-servicio with a fresh data folder on a free loopback port and
// talks HTTP to it, waiting for each reply.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

struct Respuesta {
  int estado = 0;  // 0: no reply (connection failure)
  QByteArray cuerpo;
  QHash<QByteArray, QByteArray> cabeceras;  // names in lower case

  QByteArray cabecera(const QByteArray& nombre) const { return cabeceras.value(nombre.toLower()); }
  QJsonObject objeto() const { return QJsonDocument::fromJson(cuerpo).object(); }
  QJsonArray lista() const { return QJsonDocument::fromJson(cuerpo).array(); }
  QString error() const { return objeto().value("error").toString(); }
};

class ServicioPrueba {
 public:
  ServicioPrueba();
  ~ServicioPrueba();

  // Starts the service with --demo; false (with `motivo`) when it did not come up.
  bool iniciar(QString* motivo);
  void detener();

  QString base() const { return base_; }
  QString datos() const { return dir_.path(); }
  qint64 pid() const { return proceso_.processId(); }

  // Runs a command of the program against the same data folder; returns its exit code.
  int comando(const QStringList& args);

  Respuesta pedir(const QByteArray& metodo, const QString& ruta, const QByteArray& cuerpo = {},
                  const QByteArray& tipo = {}, const QString& token = {},
                  const QList<QPair<QByteArray, QByteArray>>& extra = {});
  Respuesta json(const QByteArray& metodo, const QString& ruta, const QJsonObject& cuerpo, const QString& token = {});
  Respuesta form(const QByteArray& metodo, const QString& ruta, const QUrlQuery& campos, const QString& token = {});
  Respuesta subir(const QString& token, const QString& nombre, const QByteArray& datos, const QString& ambito = {},
                  const QString& carpeta = {});
  Respuesta subirArchivo(const QString& token, const QString& nombre, const QString& ruta, const QString& ambito = {},
                         const QString& carpeta = {});
  // GET of an absolute address (download links), without the service's headers.
  Respuesta obtener(const QUrl& url);

  // Bearer token of a person; empty when the sign-in failed.
  QString ingresar(const QString& correo, const QString& clave);
  QString ana() { return ingresar("ana@vexo.test", "vexo-demo-1"); }
  QString beto() { return ingresar("beto@vexo.test", "vexo-demo-2"); }
  QString carla() { return ingresar("carla@vexo.test", "vexo-demo-3"); }

  Respuesta listar(const QString& token, const QString& ambito = {}, const QString& carpeta = {});
  // Id of the item called `nombre` in a listing; empty when absent.
  static QString idDe(const QJsonArray& items, const QString& nombre);
  static QStringList nombres(const QJsonArray& items);

 private:
  Respuesta esperar(class QNetworkReply* reply);

  QTemporaryDir dir_;
  QProcess proceso_;
  QString base_;
  std::unique_ptr<QNetworkAccessManager> red_;
};
