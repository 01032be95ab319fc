/*
 * Runs the service binary as a child process and talks HTTP to it synchronously for the tests.
 * iniciar starts it on the temporary data folder and reads its standard output until a listening
 * line yields the base address kept in base_. Every request helper builds its URL from base_, so
 * iniciar must succeed first. The replies of pedir, json, form, subir, subirArchivo and obtener
 * all go to esperar, which runs a local event loop until the reply ends and copies status, body
 * and lower-cased headers into a Respuesta. detener stops the process and drops the network
 * manager, and a later iniciar creates it again.
 */
#include "servicio_prueba.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

ServicioPrueba::ServicioPrueba() : red_(std::make_unique<QNetworkAccessManager>()) {}

ServicioPrueba::~ServicioPrueba() { detener(); }

bool ServicioPrueba::iniciar(QString* motivo) {
  // detener resets red_, so a restart after a stop needs a new manager before any request is sent.
  if (!red_) red_ = std::make_unique<QNetworkAccessManager>();
  // Standard output is read line by line to find the listening line; standard error stays apart
  // and is only added to motivo on failure.
  proceso_.setProcessChannelMode(QProcess::SeparateChannels);
  // With "--puerto 0" the port is not fixed here; the address actually bound is read back from the
  // service's output below.
  proceso_.start(VEXO_SERVICIO_BIN, {"--datos", dir_.path(), "--puerto", "0", "--demo"});
  // motivo is written without a null check, so callers must always pass a valid pointer.
  if (!proceso_.waitForStarted(10000)) {
    *motivo = "no arrancó: " + proceso_.errorString();
    return false;
  }
  static const QRegularExpression kLinea(R"(escuchando en (http://127\.0\.0\.1:\d+))");
  QByteArray salida;
  // One 30 s budget covers all the waiting for the listening line.
  QDeadlineTimer limite(30000);
  while (!limite.hasExpired()) {
    // Lines already buffered are read without waiting; otherwise it waits in 500 ms slices so that
    // an exited process is noticed instead of blocking until the deadline.
    if (!proceso_.canReadLine() && !proceso_.waitForReadyRead(500)) {
      // Once the process has exited no line can arrive, so the loop ends and the failure message
      // is built from what was read.
      if (proceso_.state() != QProcess::Running) break;
      continue;
    }
    while (proceso_.canReadLine()) {
      const QString linea = QString::fromUtf8(proceso_.readLine());
      // Every line read is kept so that the failure message can show the whole output.
      salida += linea.toUtf8();
      if (auto m = kLinea.match(linea); m.hasMatch()) {
        base_ = m.captured(1);
        return true;
      }
    }
  }
  *motivo = "sin línea de escucha; salida: " + QString::fromUtf8(salida) +
            " errores: " + QString::fromUtf8(proceso_.readAllStandardError());
  return false;
}

void ServicioPrueba::detener() {
  // A process that never started or was already stopped needs nothing, which makes the destructor
  // harmless after a failed iniciar or an explicit detener.
  if (proceso_.state() == QProcess::NotRunning) return;
  red_.reset();  // closes kept-alive connections, so the service can stop at once
  // A polite stop gets 10 s; only then is the process killed and given another 5 s.
  proceso_.terminate();
  if (!proceso_.waitForFinished(10000)) {
    proceso_.kill();
    proceso_.waitForFinished(5000);
  }
}

// Starts a second, short-lived process of the same binary on the same data folder, even while the
// server is running; a timeout after 30 s or a crash gives -1.
int ServicioPrueba::comando(const QStringList& args) {
  QProcess p;
  p.start(VEXO_SERVICIO_BIN, QStringList{"--datos", dir_.path()} + args);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A local event loop stands in for an application loop; it quits on the reply's finished signal or
// after 120 s, whichever comes first.
Respuesta ServicioPrueba::esperar(QNetworkReply* reply) {
  QEventLoop bucle;
  QObject::connect(reply, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
  QTimer::singleShot(120000, &bucle, &QEventLoop::quit);
  // A reply that already finished has emitted finished before the connection existed, so entering
  // the loop would only wait for the 120 s timer.
  if (!reply->isFinished()) bucle.exec();
  Respuesta r;
  // Without an HTTP status (e.g. connection refused) the attribute is invalid and toInt gives 0,
  // the value Respuesta uses for "no reply".
  r.estado = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.cuerpo = reply->readAll();
  // Names are lower-cased so that Respuesta::cabecera works for any spelling; if a name repeats,
  // insert keeps the last value.
  for (const auto& par : reply->rawHeaderPairs()) r.cabeceras.insert(par.first.toLower(), par.second);
  // The body is already copied, so the reply, and anything parented to it, is freed the next time
  // an event loop runs.
  reply->deleteLater();
  return r;
}

Respuesta ServicioPrueba::pedir(const QByteArray& metodo, const QString& ruta, const QByteArray& cuerpo,
                                const QByteArray& tipo, const QString& token,
                                const QList<QPair<QByteArray, QByteArray>>& extra) {
  QNetworkRequest req(QUrl(base_ + ruta));
  // Redirects are not followed, so a 302 reaches the caller with its Location header; the
  // download-link tests depend on this.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setRawHeader("Accept", "application/json");
  if (!tipo.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, tipo);
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // Extra headers go last and replace any header of the same name set above, such as Accept or
  // Authorization.
  for (const auto& [nombre, valor] : extra) req.setRawHeader(nombre, valor);
  // sendCustomRequest allows any verb, including DELETE with a form body.
  return esperar(red_->sendCustomRequest(req, metodo, cuerpo));
}

Respuesta ServicioPrueba::json(const QByteArray& metodo, const QString& ruta, const QJsonObject& cuerpo,
                               const QString& token) {
  return pedir(metodo, ruta, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact), "application/json", token);
}

Respuesta ServicioPrueba::form(const QByteArray& metodo, const QString& ruta, const QUrlQuery& campos,
                               const QString& token) {
  return pedir(metodo, ruta, campos.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded", token);
}

namespace {

// Builds a form-data body with the optional text fields; the caller owns it until it is parented
// to the reply.
QHttpMultiPart* multiparte(const QString& ambito, const QString& carpeta) {
  auto* partes = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  auto texto = [&](const char* campo, const QString& valor) {
    QHttpPart p;
    p.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(campo));
    p.setBody(valor.toUtf8());
    partes->append(p);
  };
  // Empty values are left out entirely, so the service sees no such field rather than an empty
  // one.
  if (!ambito.isEmpty()) texto("ambito", ambito);
  if (!carpeta.isEmpty()) texto("carpeta_id", carpeta);
  return partes;
}

QHttpPart parteArchivo(const QString& nombre) {
  QHttpPart p;
  // The header is set as raw bytes, so the name's UTF-8 goes out exactly as given, with quotes,
  // percent signs and semicolons unchanged.
  p.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"" + nombre.toUtf8() + "\"");
  p.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
  return p;
}

}  // namespace

Respuesta ServicioPrueba::subir(const QString& token, const QString& nombre, const QByteArray& datos,
                                const QString& ambito, const QString& carpeta) {
  // Text fields are appended first, so they precede the file part in the request body.
  auto* partes = multiparte(ambito, carpeta);
  QHttpPart archivo = parteArchivo(nombre);
  archivo.setBody(datos);
  partes->append(archivo);
  QNetworkRequest req(QUrl(base_ + "/api/files/upload"));
  req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  req.setRawHeader("Accept", "application/json");
  auto* reply = red_->post(req, partes);
  // Parenting the body to the reply frees it with the reply's deleteLater in esperar.
  partes->setParent(reply);
  return esperar(reply);
}

Respuesta ServicioPrueba::subirArchivo(const QString& token, const QString& nombre, const QString& ruta,
                                       const QString& ambito, const QString& carpeta) {
  auto* partes = multiparte(ambito, carpeta);
  // The file belongs to the multipart object and is destroyed along with it.
  auto* f = new QFile(ruta, partes);
  // An unreadable path sends nothing and returns a Respuesta with estado 0.
  if (!f->open(QIODevice::ReadOnly)) return {};
  QHttpPart archivo = parteArchivo(nombre);
  // The body is read from the file while sending, so the upload is never held in the test's memory
  // as a whole.
  archivo.setBodyDevice(f);
  partes->append(archivo);
  QNetworkRequest req(QUrl(base_ + "/api/files/upload"));
  req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  auto* reply = red_->post(req, partes);
  partes->setParent(reply);
  return esperar(reply);
}

// Only the manual redirect policy is set here; no Accept or Authorization header is sent.
Respuesta ServicioPrueba::obtener(const QUrl& url) {
  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return esperar(red_->get(req));
}

QString ServicioPrueba::ingresar(const QString& correo, const QString& clave) {
  const auto r = json("POST", "/api/auth/login", {{"username", correo}, {"password", clave}});
  // Any status other than 200 yields an empty token.
  return r.estado == 200 ? r.objeto().value("token").toString() : QString();
}

Respuesta ServicioPrueba::listar(const QString& token, const QString& ambito, const QString& carpeta) {
  QUrlQuery q;
  if (!ambito.isEmpty()) q.addQueryItem("ambito", ambito);
  if (!carpeta.isEmpty()) q.addQueryItem("carpeta_id", carpeta);
  // Only non-empty values become parameters, e.g. ambito "nas" and carpeta "7" give
  // "/api/files?ambito=nas&carpeta_id=7", and none give plain "/api/files".
  const QString consulta = q.isEmpty() ? QString() : "?" + q.toString(QUrl::FullyEncoded);
  return pedir("GET", "/api/files" + consulta, {}, {}, token);
}

// Returns the first exact name match; the id must be a JSON string, since QJsonValue::toString
// turns a number into an empty string.
QString ServicioPrueba::idDe(const QJsonArray& items, const QString& nombre) {
  for (const auto& v : items)
    if (v.toObject().value("name").toString() == nombre) return v.toObject().value("id").toString();
  return {};
}

QStringList ServicioPrueba::nombres(const QJsonArray& items) {
  QStringList salida;
  for (const auto& v : items) salida << v.toObject().value("name").toString();
  // Sorting is case-sensitive by code unit, so capitalised names come first, e.g. "Documentos" and
  // "Fotos" before "contrato.pdf"; tests compare against lists written in that order.
  salida.sort();
  return salida;
}
