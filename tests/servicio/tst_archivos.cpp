// Files in vexo-servicio: listing by scope, uploads, folders, renaming, deleting,
// signed downloads, share links, the plan's space and blocking.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <sqlite3.h>

#include "servicio_prueba.h"

namespace {

// Seeding with the size makes equal sizes give the same bytes on every run, so any failure can be
// reproduced.
QByteArray bytesAleatorios(qsizetype n) {
  QByteArray b(n, '\0');
  QRandomGenerator gen(static_cast<quint32>(n));
  for (auto& c : b) c = static_cast<char>(gen.bounded(256));
  return b;
}

// Returns the process's peak resident memory in bytes, or -1 when the status file cannot be read
// or has no such line; e.g. "VmHWM:   123456 kB" gives 123456 * 1024.
qint64 memoriaMaxima(qint64 pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const auto& linea : f.readAll().split('\n'))
    if (linea.startsWith("VmHWM:")) return linea.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

// Only regular files are counted, so the tmp subfolder inside blobs does not change the count.
int archivosEn(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files).size(); }

}  // namespace

// All slots share one service, started in initTestCase and left running, so items created by one
// slot are seen by the later ones; slots that must start from the demo data use their own service.
class TestArchivos : public QObject {
  Q_OBJECT

  ServicioPrueba s;
  // Keys are "ana", "beto" and "carla"; an unknown key gives an empty token.
  QHash<QString, QString> tokens;

  QString token(const QString& quien) { return tokens.value(quien); }

  // Id of the item at `ruta` ("A/B/c.txt") in a scope as `quien` sees it.
  QString idEn(const QString& quien, const QString& ambito, const QString& ruta) {
    // Resolves one segment at a time, each listing taken inside the folder found before it,
    // starting from the root; e.g. "Compartida con Ana/Borradores" lists the root, takes that
    // folder's id, then lists inside it. The first segment not found gives an empty id.
    QString carpeta;
    for (const auto& parte : ruta.split('/')) {
      carpeta = ServicioPrueba::idDe(s.listar(token(quien), ambito, carpeta).lista(), parte);
      if (carpeta.isEmpty()) return {};
    }
    return carpeta;
  }

  QString nuevaCarpeta(const QString& quien, const QString& nombre, const QString& ambito = {}) {
    QUrlQuery q;
    if (!ambito.isEmpty()) q.addQueryItem("ambito", ambito);
    q.addQueryItem("name", nombre);
    // An error reply has no "id", so a failed creation gives an empty string.
    return s.form("POST", "/api/files/folder", q, token(quien)).objeto().value("id").toString();
  }

  // The service answers the download request with a 302 whose Location is the signed address;
  // since pedir does not follow redirects it can be read here. Any other status gives an empty,
  // invalid QUrl.
  QUrl enlace(const QString& quien, const QString& id, const QString& extra = {}) {
    const auto r = s.pedir("GET", "/api/files/download?id=" + id + extra, {}, {}, token(quien));
    return r.estado == 302 ? QUrl(QString::fromUtf8(r.cabecera("Location"))) : QUrl();
  }

 private slots:
  // The whole run stops if the service does not start, showing motivo; the three demo accounts log
  // in once and their tokens serve every slot.
  void initTestCase() {
    QString motivo;
    QVERIFY2(s.iniciar(&motivo), qPrintable(motivo));
    tokens = {{"ana", s.ana()}, {"beto", s.beto()}, {"carla", s.carla()}};
    for (const auto& t : tokens) QVERIFY(!t.isEmpty());
  }

  // ambito "" is the person's own files; carpeta is a path resolved through idEn; the names are
  // written in the order ServicioPrueba::nombres sorts them.
  void listarPorAmbito_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("carpeta");
    QTest::addColumn<QStringList>("nombres");
    QTest::newRow("propios, raíz") << "ana"
                                   << ""
                                   << ""
                                   << QStringList{"Documentos", "Fotos", "contrato.pdf", "informe.md", "notas.txt"};
    QTest::newRow("propios, carpeta") << "ana"
                                      << ""
                                      << "Fotos" << QStringList{"atardecer.png", "logo.png", "montaña.png"};
    QTest::newRow("NAS, raíz") << "beto"
                               << "nas"
                               << "" << QStringList{"Proyectos", "facturas.csv"};
    QTest::newRow("NAS, carpeta") << "ana"
                                  << "nas"
                                  << "Proyectos" << QStringList{"manual.txt", "plan.md"};
    QTest::newRow("compartidos, raíz") << "ana"
                                       << "compartido"
                                       << "" << QStringList{"Compartida con Ana", "presentación.txt"};
    QTest::newRow("compartidos, carpeta") << "ana"
                                          << "compartido"
                                          << "Compartida con Ana" << QStringList{"Borradores", "lista.txt"};
    // The folder is reached through a shared parent, not shared on its own.
    QTest::newRow("compartidos, por una carpeta de arriba")
        << "ana"
        << "compartido"
        << "Compartida con Ana/Borradores" << QStringList{"borrador.md"};
    QTest::newRow("nadie compartió nada") << "carla"
                                          << "compartido"
                                          << "" << QStringList{};
  }
  void listarPorAmbito() {
    QFETCH(QString, quien);
    QFETCH(QString, ambito);
    QFETCH(QString, carpeta);
    QFETCH(QStringList, nombres);
    // An empty carpeta lists the root; a path that does not resolve fails here instead of listing
    // the root by mistake.
    const QString id = carpeta.isEmpty() ? QString() : idEn(quien, ambito, carpeta);
    QVERIFY(carpeta.isEmpty() || !id.isEmpty());
    const auto r = s.listar(token(quien), ambito, id);
    QCOMPARE(r.estado, 200);
    QCOMPARE(ServicioPrueba::nombres(r.lista()), nombres);
    const QStringList deBeto = {"facturas.csv", "manual.txt"};
    for (const auto& v : r.lista()) {
      const auto item = v.toObject();
      // Each item repeats the scope it was listed in.
      QCOMPARE(item.value("ambito").toString(), ambito);
      // In the NAS an item counts as one's own only for its uploader: for ana listing Proyectos,
      // "manual.txt" is in deBeto and quien is not beto, so true == false gives false, while
      // "plan.md" gives false == false, true. Own scope is always true and shared is always false.
      const bool propio =
          ambito == "nas" ? deBeto.contains(item.value("name").toString()) == (quien == "beto") : ambito.isEmpty();
      QCOMPARE(item.value("propio").toBool(), propio);
    }
  }

  void listarDondeNoSePuede_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("carpeta");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("error");
    // These placeholders, like "ana:notas.txt", are replaced by real ids in the test body.
    const QString compartida = "beto:compartida";  // resolved in the test
    QTest::newRow("NAS sin empresa") << "carla"
                                     << "nas"
                                     << "" << 404 << "No pertenece a ninguna empresa.";
    QTest::newRow("ámbito desconocido") << "ana"
                                        << "papelera"
                                        << "" << 400 << "El ámbito no es válido.";
    QTest::newRow("carpeta inexistente") << "ana"
                                         << ""
                                         << "999999" << 404 << "La carpeta no existe.";
    // A non-numeric id gets the same 404 as a missing one.
    QTest::newRow("carpeta no numérica") << "ana"
                                         << ""
                                         << "abc" << 404 << "La carpeta no existe.";
    QTest::newRow("carpeta ajena en mis archivos") << "ana"
                                                   << "" << compartida << 404 << "La carpeta no existe.";
    QTest::newRow("carpeta no compartida conmigo") << "carla"
                                                   << "compartido" << compartida << 404 << "La carpeta no existe.";
    QTest::newRow("un archivo no es carpeta") << "ana"
                                              << ""
                                              << "ana:notas.txt" << 404 << "La carpeta no existe.";
  }
  void listarDondeNoSePuede() {
    QFETCH(QString, quien);
    QFETCH(QString, ambito);
    QFETCH(QString, carpeta);
    QFETCH(int, estado);
    QFETCH(QString, error);
    // The ids resolved here are valid; only the person or scope asking makes them unreachable.
    if (carpeta == "beto:compartida") carpeta = idEn("beto", "", "Compartida con Ana");
    if (carpeta == "ana:notas.txt") carpeta = idEn("ana", "", "notas.txt");
    const auto r = s.listar(token(quien), ambito, carpeta);
    QCOMPARE(r.estado, estado);
    QCOMPARE(r.error(), error);
  }

  // The extension is matched without regard to case ("nota.TXT"); text views stop at 5 * 1024 *
  // 1024 = 5242880 bytes, so one byte more gives no vista.
  void itemDescribeSuTipoYVista_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("tamano");
    QTest::addColumn<QString>("vista");
    QTest::addColumn<bool>("miniatura");
    QTest::newRow("texto") << "nota.TXT" << 10 << "texto" << false;
    QTest::newRow("código") << "main.cpp" << 10 << "texto" << false;
    QTest::newRow("imagen") << "foto.jpeg" << 10 << "imagen" << true;
    QTest::newRow("texto de 5 MiB") << "justo.md" << 5 * 1024 * 1024 << "texto" << false;
    QTest::newRow("texto de más de 5 MiB") << "grande.log" << 5 * 1024 * 1024 + 1 << "" << false;
    QTest::newRow("pdf") << "doc.pdf" << 10 << "" << false;
    QTest::newRow("svg") << "icono.svg" << 10 << "" << false;
  }
  void itemDescribeSuTipoYVista() {
    QFETCH(QString, nombre);
    QFETCH(int, tamano);
    QFETCH(QString, vista);
    QFETCH(bool, miniatura);
    // Each row gets its own folder, so its listing holds exactly the uploaded item.
    const QString carpeta = nuevaCarpeta("ana", "tipos " + QString(QTest::currentDataTag()));
    const auto subida = s.subir(token("ana"), nombre, QByteArray(tamano, 'a'), {}, carpeta);
    QCOMPARE(subida.estado, 200);
    const QString id = subida.objeto().value("id").toString();
    // The id comes back as a string of decimal digits.
    QVERIFY(QRegularExpression("^[0-9]+$").match(id).hasMatch());

    const auto lista = s.listar(token("ana"), {}, carpeta).lista();
    QCOMPARE(lista.size(), 1);
    const auto item = lista.first().toObject();
    QCOMPARE(item.value("id").toString(), id);
    QCOMPARE(item.value("name").toString(), nombre);
    QCOMPARE(item.value("type").toString(), QString("file"));
    QCOMPARE(item.value("size").toInteger(), tamano);
    QCOMPARE(item.value("propio").toBool(), true);
    QCOMPARE(item.value("ambito").toString(), QString(""));
    QVERIFY(item.value("area_id").isNull());
    QVERIFY(!item.value("preview").toString().isEmpty());
    // The time is UTC to the second with a trailing Z.
    QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                .match(item.value("updated_at").toString())
                .hasMatch());
    // value("vista").toString() is empty both when the key is absent and when it is empty, so
    // presence is checked separately.
    QCOMPARE(item.contains("vista"), !vista.isEmpty());
    QCOMPARE(item.value("vista").toString(), vista);
    QCOMPARE(item.contains("img_preview"), miniatura);
    // The thumbnail path is derived from the item's preview key.
    if (miniatura)
      QCOMPARE(item.value("img_preview").toString(), "storage/thumbs/" + item.value("preview").toString() + ".png");
  }

  void subidaSeDescargaIgual_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QByteArray>("disposicion");
    QTest::newRow("para guardar") << "" << QByteArray("attachment");
    QTest::newRow("para ver") << "&ver=1" << QByteArray("inline");
  }
  void subidaSeDescargaIgual() {
    QFETCH(QString, extra);
    QFETCH(QByteArray, disposicion);
    const QString carpeta = nuevaCarpeta("ana", "Subidas " + QString(QTest::currentDataTag()));
    // 300000 random bytes cover non-text content; the name mixes "ñ", "&", "<" and ">" to check
    // the encoding of the file name.
    const QByteArray datos = bytesAleatorios(300000);
    const QString nombre = "año & <x>.txt";
    const auto subida = s.subir(token("ana"), nombre, datos, {}, carpeta);
    QCOMPARE(subida.estado, 200);
    const QString id = subida.objeto().value("id").toString();
    QCOMPARE(ServicioPrueba::idDe(s.listar(token("ana"), {}, carpeta).lista(), nombre), id);

    const QUrl url = enlace("ana", id, extra);
    // base, "/descargas/<id>", a numeric exp, a 64-hex-digit signature (a hex SHA-256 digest),
    // then extra unchanged; escape keeps the dots of the base and the "&" of extra literal.
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(s.base()) + "/descargas/" + id +
                               R"(\?exp=\d+&firma=[0-9a-f]{64})" + QRegularExpression::escape(extra) + "$")
                .match(url.toString(QUrl::FullyEncoded))
                .hasMatch());
    const auto descarga = s.obtener(url);
    QCOMPARE(descarga.estado, 200);
    QCOMPARE(descarga.cuerpo, datos);
    // The content type follows the ".txt" name.
    QVERIFY(descarga.cabecera("Content-Type").startsWith("text/plain"));
    QCOMPARE(descarga.cabecera("Content-Length").toLongLong(), datos.size());
    QVERIFY(descarga.cabecera("Content-Disposition").startsWith(disposicion + ";"));
    // "ñ" becomes %C3%B1, the spaces %20, "&" %26, "<" %3C and ">" %3E.
    QVERIFY(descarga.cabecera("Content-Disposition").contains("filename*=UTF-8''a%C3%B1o%20%26%20%3Cx%3E.txt"));
  }

  void descargaDeLoQueNoEsArchivo_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<int>("estado");
    QTest::newRow("carpeta") << "Documentos" << 400;
    QTest::newRow("inexistente") << "" << 404;
  }
  void descargaDeLoQueNoEsArchivo() {
    QFETCH(QString, ruta);
    QFETCH(int, estado);
    // "999999" stands for an id that no item has in the demo data.
    const QString id = ruta.isEmpty() ? "999999" : idEn("ana", "", ruta);
    const auto r = s.pedir("GET", "/api/files/download?id=" + id, {}, {}, token("ana"));
    QCOMPARE(r.estado, estado);
    QVERIFY(!r.error().isEmpty());
  }

  void enlaceFirmadoSoloValeSinCambiosYAntesDeVencer_data() {
    QTest::addColumn<int>("vence");       // seconds from now
    QTest::addColumn<QString>("cambio");  // what is altered after signing
    QTest::addColumn<int>("estado");
    QTest::newRow("válido") << 60 << "" << 200;
    QTest::newRow("vencido") << -2 << "" << 403;
    QTest::newRow("firma alterada") << 60 << "firma" << 403;
    QTest::newRow("vencimiento alargado") << 60 << "exp" << 403;
    QTest::newRow("otro archivo") << 60 << "id" << 403;
    QTest::newRow("sin firma") << 60 << "sin firma" << 403;
    QTest::newRow("solo el número del archivo") << 60 << "sin clave" << 403;
  }
  // The signature is rebuilt here as HMAC-SHA256, keyed with the bytes of the data folder's secret
  // file, over "id:clave:exp" in hex; e.g. id "5", clave "abc", exp 1000 sign "5:abc:1000".
  void enlaceFirmadoSoloValeSinCambiosYAntesDeVencer() {
    QFETCH(int, vence);
    QFETCH(QString, cambio);
    QFETCH(int, estado);
    // The test must be able to read the service's data folder to get the key.
    QFile f(s.datos() + "/secreto");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray secreto = f.readAll();
    const QString id = idEn("ana", "", "notas.txt");
    const QString otro = idEn("ana", "", "informe.md");
    QString clave;
    // clave is the preview key of notas.txt; the id goes through toVariant so it matches whether
    // the listing sends it as a string or a number.
    for (const auto& v : s.listar(token("ana")).lista())
      if (v.toObject().value("id").toVariant().toString() == id) clave = v.toObject().value("preview").toString();
    QVERIFY(!clave.isEmpty());
    // vence -2 puts exp two seconds in the past.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + vence;
    // "sin clave" signs only "id:exp", a correct HMAC over a message without the key, which must
    // still be refused.
    const QString firmado = cambio == "sin clave" ? id + ":" + QString::number(exp)
                                                  : id + ":" + clave + ":" + QString::number(exp);
    QString firma = QString::fromLatin1(
        QMessageAuthenticationCode::hash(firmado.toUtf8(), secreto, QCryptographicHash::Sha256).toHex());
    QString idPedido = id;
    qint64 expPedido = exp;
    // The first hex digit always changes to a different digit, so the signature is certain to
    // differ.
    if (cambio == "firma") firma[0] = firma[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // exp moves an hour later after signing, so the signature no longer fits it.
    if (cambio == "exp") expPedido += 3600;
    // The signature made for notas.txt is presented for informe.md.
    if (cambio == "id") idPedido = otro;
    if (cambio == "sin firma") firma.clear();
    const auto r =
        s.obtener(QUrl(s.base() + "/descargas/" + idPedido + "?exp=" + QString::number(expPedido) + "&firma=" + firma));
    QCOMPARE(r.estado, estado);
    // The demo notas.txt starts with "Notas".
    if (estado == 200) QVERIFY(r.cuerpo.startsWith("Notas"));
  }

  void subidaRechazada_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("carpeta");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("error");
    QTest::newRow("raíz de compartidos") << "ana"
                                         << "compartido"
                                         << "" << 400 << "No puede subir aquí.";
    QTest::newRow("carpeta inexistente") << "ana"
                                         << ""
                                         << "999999" << 404 << "La carpeta no existe.";
    QTest::newRow("carpeta ajena") << "carla"
                                   << ""
                                   << "ana:Documentos" << 404 << "La carpeta no existe.";
    QTest::newRow("NAS sin empresa") << "carla"
                                     << "nas"
                                     << "" << 404 << "No pertenece a ninguna empresa.";
  }
  // A rejected upload must leave the blob count unchanged and nothing in blobs/tmp.
  void subidaRechazada() {
    QFETCH(QString, quien);
    QFETCH(QString, ambito);
    QFETCH(QString, carpeta);
    QFETCH(int, estado);
    QFETCH(QString, error);
    // Ana's folder id, asked for by carla as if it were hers.
    if (carpeta == "ana:Documentos") carpeta = idEn("ana", "", "Documentos");
    const int blobs = archivosEn(s.datos() + "/blobs");
    const auto r = s.subir(token(quien), "rechazado.txt", bytesAleatorios(100000), ambito, carpeta);
    QCOMPARE(r.estado, estado);
    QCOMPARE(r.error(), error);
    QCOMPARE(archivosEn(s.datos() + "/blobs"), blobs);
    QCOMPARE(archivosEn(s.datos() + "/blobs/tmp"), 0);
  }

  void subidaSinEspacioEnElPlanDa413() {
    // The command sets carla's plan space to 1000 bytes on the same data folder while the service
    // runs.
    QCOMPARE(s.comando({"cuota", "carla@vexo.test", "1000"}), 0);
    const int usado =
        static_cast<int>(s.pedir("GET", "/api/perfil", {}, {}, token("carla")).objeto().value("usado").toInteger());
    // usado between 1 and 499 makes 2000 bytes too much and leaves room for a positive upload;
    // e.g. usado 300 lets 700 bytes fill the plan exactly, after which one byte more gets 413.
    QVERIFY(usado > 0 && usado < 500);
    // The listing before the upload proves the rejected file did not appear.
    const QStringList antes = ServicioPrueba::nombres(s.listar(token("carla")).lista());

    auto r = s.subir(token("carla"), "grande.bin", QByteArray(2000, 'x'));
    QCOMPARE(r.estado, 413);
    QVERIFY2(r.error().contains("espacio"), qPrintable(r.error()));
    QCOMPARE(ServicioPrueba::nombres(s.listar(token("carla")).lista()), antes);
    QCOMPARE(archivosEn(s.datos() + "/blobs/tmp"), 0);

    QCOMPARE(s.subir(token("carla"), "cabe.bin", QByteArray(1000 - usado, 'x')).estado, 200);  // exactly full
    r = s.subir(token("carla"), "un byte.bin", QByteArray(1, 'x'));
    QCOMPARE(r.estado, 413);
    QCOMPARE(r.error(), QString("No tiene espacio suficiente en su plan."));
  }

  // The part's file name as a browser writes it: %22, %0D and %0A for the quote,
  // CR and LF, everything else raw UTF-8; %25 for a "%" that would read as one of those.
  void nombreSubidoSeGuardaTalCual_data() {
    QTest::addColumn<QByteArray>("enviado");
    QTest::addColumn<QString>("guardado");
    QTest::newRow("comillas") << QByteArray("informe %22final%22 de Ana.txt") << "informe \"final\" de Ana.txt";
    QTest::newRow("barra invertida") << QByteArray("barra\\invertida.txt") << "barra\\invertida.txt";
    QTest::newRow("saltos de línea") << QByteArray("a%0Db%0ac.txt") << "a\rb\nc.txt";
    // A "%" not followed by one of the coded sequences stays as is.
    QTest::newRow("porcentaje suelto") << QByteArray("100% real.txt") << "100% real.txt";
    // "%25" turns into "%" and the result "%22" is not decoded again.
    QTest::newRow("un %22 literal") << QByteArray("literal %2522.txt") << "literal %22.txt";
    // Only %22, %0D, %0A and %25 are decoded; "%41", "%2F" and the incomplete "%2" are kept.
    QTest::newRow("otras secuencias no se tocan") << QByteArray("%41%2F%2.txt") << "%41%2F%2.txt";
    QTest::newRow("espacios en los extremos") << QByteArray("  dos delante, uno detrás.txt ")
                                              << "  dos delante, uno detrás.txt ";
    QTest::newRow("emoji") << QString("😀 ñandú.txt").toUtf8() << "😀 ñandú.txt";
    // The name lies inside the quotes built by parteArchivo, so "; filename=" is part of it and
    // not a second parameter.
    QTest::newRow("parece otro parámetro") << QByteArray("a; filename=b.txt") << "a; filename=b.txt";
  }
  void nombreSubidoSeGuardaTalCual() {
    QFETCH(QByteArray, enviado);
    QFETCH(QString, guardado);
    // A random folder name keeps rows apart, so each listing holds only that row's file.
    const QString carpeta = nuevaCarpeta("ana", "nombres " + QString::number(QRandomGenerator::global()->generate()));
    const auto r = s.subir(token("ana"), QString::fromUtf8(enviado), "x", {}, carpeta);
    QCOMPARE(r.estado, 200);
    QCOMPARE(ServicioPrueba::nombres(s.listar(token("ana"), {}, carpeta).lista()), QStringList{guardado});
  }

  void nombreSubidoEnBlancoSeRechaza() {
    // A name of only blanks counts as empty.
    const auto r = s.subir(token("ana"), "   ", "x");
    QCOMPARE(r.estado, 400);
    QCOMPARE(r.error(), QString("El nombre no puede estar vacío."));
  }

  // A 192 MiB file is written 1 MiB at a time and hashed as it is written; it is uploaded from
  // disk, downloaded, and compared by size and SHA-256. The service's peak memory must grow by
  // less than 48 MiB over the upload and download.
  void subidaGrandeNoSeGuardaEnMemoria() {
    constexpr qint64 kTamano = 192ll * 1024 * 1024;
    QTemporaryFile archivo;
    QVERIFY(archivo.open());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray pedazo = bytesAleatorios(1024 * 1024);
    for (qint64 escrito = 0; escrito < kTamano; escrito += pedazo.size()) {
      archivo.write(pedazo);
      hash.addData(pedazo);
    }
    archivo.close();

    // VmHWM is a high-water mark, so the difference is how much the peak rose.
    const qint64 antes = memoriaMaxima(s.pid());
    QVERIFY(antes > 0);
    // subirArchivo streams from the file, so the test process does not hold the upload in memory
    // either.
    const auto r = s.subirArchivo(token("beto"), "grande.bin", archivo.fileName());
    QCOMPARE(r.estado, 200);
    const QString id = r.objeto().value("id").toString();
    const auto descarga = s.obtener(enlace("beto", id));
    QCOMPARE(descarga.estado, 200);
    QCOMPARE(descarga.cuerpo.size(), kTamano);
    QCOMPARE(QCryptographicHash::hash(descarga.cuerpo, QCryptographicHash::Sha256), hash.result());
    const qint64 despues = memoriaMaxima(s.pid());
    QVERIFY2(despues - antes < 48ll * 1024 * 1024,
             qPrintable(QString("la memoria máxima creció %1 MiB").arg((despues - antes) >> 20)));
  }

  // A backslash is accepted in folder names; a slash and names of only blanks are refused.
  void crearCarpeta_data() {
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("dentro");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("estado");
    QTest::newRow("en la raíz") << ""
                                << ""
                                << "Viajes 2027" << 200;
    QTest::newRow("dentro de otra") << ""
                                    << "Documentos"
                                    << "Facturas" << 200;
    QTest::newRow("en el NAS") << "nas"
                               << "Proyectos"
                               << "Atlas" << 200;
    QTest::newRow("en una carpeta compartida") << "compartido"
                                               << "Compartida con Ana"
                                               << "De Ana" << 200;
    QTest::newRow("raíz de compartidos") << "compartido"
                                         << ""
                                         << "X" << 400;
    QTest::newRow("nombre vacío") << ""
                                  << ""
                                  << "   " << 400;
    QTest::newRow("nombre con barra") << ""
                                      << ""
                                      << "a/b" << 400;
    QTest::newRow("nombre con barra invertida") << ""
                                                << ""
                                                << "a\\b" << 200;
  }
  void crearCarpeta() {
    QFETCH(QString, ambito);
    QFETCH(QString, dentro);
    QFETCH(QString, nombre);
    QFETCH(int, estado);
    // The parent is looked up as ana sees it in the given scope.
    const QString padre = dentro.isEmpty() ? QString() : idEn("ana", ambito, dentro);
    QUrlQuery q;
    if (!ambito.isEmpty()) q.addQueryItem("ambito", ambito);
    q.addQueryItem("name", QString::fromLatin1(QUrl::toPercentEncoding(nombre)));
    if (!padre.isEmpty()) q.addQueryItem("carpeta_id", padre);
    const auto r = s.form("POST", "/api/files/folder", q, token("ana"));
    QCOMPARE(r.estado, estado);
    if (estado != 200) {
      QVERIFY(!r.error().isEmpty());
      return;
    }
    const auto lista = s.listar(token("ana"), ambito, padre).lista();
    // The new folder shows in its parent's listing with the returned id and is empty.
    QCOMPARE(ServicioPrueba::idDe(lista, nombre), r.objeto().value("id").toString());
    QCOMPARE(s.listar(token("ana"), ambito, r.objeto().value("id").toString()).lista().size(), 0);
  }

  // dueno uploads "original.txt" in ambitoDueno, it is optionally shared with ana, then ana tries
  // to rename it in ambito.
  void renombrar_data() {
    QTest::addColumn<QString>("dueno");
    QTest::addColumn<QString>("ambitoDueno");
    QTest::addColumn<bool>("compartir");
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("estado");
    QTest::newRow("propio") << "ana"
                            << "" << false << ""
                            << "nuevo nombre.txt" << 200;
    QTest::newRow("NAS de un compañero") << "beto"
                                         << "nas" << false << "nas"
                                         << "renombrado.txt" << 200;
    QTest::newRow("compartido conmigo") << "beto"
                                        << "" << true << "compartido"
                                        << "mío.txt" << 403;
    // Beto's file asked for by ana as her own is reported as missing, not forbidden.
    QTest::newRow("de otra persona") << "beto"
                                     << "" << false << ""
                                     << "mío.txt" << 404;
    QTest::newRow("nombre vacío") << "ana"
                                  << "" << false << ""
                                  << " " << 400;
  }
  void renombrar() {
    QFETCH(QString, dueno);
    QFETCH(QString, ambitoDueno);
    QFETCH(bool, compartir);
    QFETCH(QString, ambito);
    QFETCH(QString, nombre);
    QFETCH(int, estado);
    const QString id = s.subir(token(dueno), "original.txt", "x", ambitoDueno).objeto().value("id").toString();
    QVERIFY(!id.isEmpty());
    // The share is created by a separate command run against the running service's data folder.
    if (compartir) QCOMPARE(s.comando({"compartir", "beto@vexo.test", "ana@vexo.test", id}), 0);
    QUrlQuery q;
    if (!ambito.isEmpty()) q.addQueryItem("ambito", ambito);
    q.addQueryItem("id", id);
    q.addQueryItem("name", QString::fromLatin1(QUrl::toPercentEncoding(nombre)));
    const auto r = s.form("POST", "/api/files/rename", q, token("ana"));
    QCOMPARE(r.estado, estado);
    QString actual;
    for (const auto& v : s.listar(token(dueno), ambitoDueno).lista())
      if (v.toObject().value("id").toString() == id) actual = v.toObject().value("name").toString();
    // The owner's listing shows the new name only when the rename succeeded.
    QCOMPARE(actual, estado == 200 ? nombre : QString("original.txt"));
    if (estado == 200)
      QCOMPARE(r.objeto().value("ok").toBool(), true);
    else
      QVERIFY(!r.error().isEmpty());
  }

  void borrarCarpetaConContenidoSeRechaza() {
    // A folder holding one file cannot be deleted and still lists that file afterwards.
    const QString carpeta = nuevaCarpeta("ana", "Llena");
    QCOMPARE(s.subir(token("ana"), "dentro.txt", "x", {}, carpeta).estado, 200);
    const auto r = s.form("DELETE", "/api/files", QUrlQuery{{"id", carpeta}}, token("ana"));
    QCOMPARE(r.estado, 400);
    QCOMPARE(r.error(), QString("La carpeta no está vacía."));
    QCOMPARE(s.listar(token("ana"), {}, carpeta).lista().size(), 1);
  }

  void borrarQuitaElArchivoYLuegoSuCarpeta() {
    const QString carpeta = nuevaCarpeta("ana", "Para borrar");
    const QString archivo = s.subir(token("ana"), "adiós.txt", "chau", {}, carpeta).objeto().value("id").toString();
    // The signed link is taken before the deletion to show it stops working afterwards.
    const QUrl url = enlace("ana", archivo);
    const int blobs = archivosEn(s.datos() + "/blobs");

    auto r = s.form("DELETE", "/api/files", QUrlQuery{{"id", archivo}}, token("ana"));
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.objeto().value("ok").toBool(), true);
    // Deleting the file removes exactly one blob.
    QCOMPARE(archivosEn(s.datos() + "/blobs"), blobs - 1);
    QCOMPARE(s.obtener(url).estado, 404);
    // A second deletion of the same id finds nothing.
    QCOMPARE(s.form("DELETE", "/api/files", QUrlQuery{{"id", archivo}}, token("ana")).estado, 404);

    // Now empty, the folder can be deleted, and listing it afterwards gives 404.
    QCOMPARE(s.form("DELETE", "/api/files", QUrlQuery{{"id", carpeta}}, token("ana")).estado, 200);
    r = s.listar(token("ana"), {}, carpeta);
    QCOMPARE(r.estado, 404);
    QCOMPARE(r.error(), QString("La carpeta no existe."));
  }

  // A download address of a deleted file never opens someone else's newer file.
  void enlaceDeUnArchivoBorradoNoAbreOtro() {
    const QString viejo = s.subir(token("beto"), "de beto.txt", "de Beto").objeto().value("id").toString();
    const QUrl url = enlace("beto", viejo);
    QVERIFY(url.isValid());
    QCOMPARE(s.form("DELETE", "/api/files", QUrlQuery{{"id", viejo}}, token("beto")).estado, 200);
    const QString nuevo = s.subir(token("ana"), "de ana.txt", "privado de Ana").objeto().value("id").toString();
    QVERIFY(!nuevo.isEmpty());
    QVERIFY(nuevo != viejo);
    const auto r = s.obtener(url);
    // Either status passes; what matters is that no content uploaded by ana comes back through the
    // old address.
    QVERIFY(r.estado == 403 || r.estado == 404);
    QVERIFY(!r.cuerpo.contains("Ana"));
  }

  void borrarAjenoSeRechaza_data() {
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<int>("estado");
    QTest::newRow("compartido conmigo") << "compartido"
                                        << "presentación.txt" << 403;
    // The "beto:" prefix makes the test take the id from beto's own listing.
    QTest::newRow("de otro, pedido como propio") << ""
                                                 << "beto:presentación.txt" << 404;
  }
  void borrarAjenoSeRechaza() {
    QFETCH(QString, ambito);
    QFETCH(QString, ruta);
    QFETCH(int, estado);
    // mid(5) removes the "beto:" prefix.
    const QString id = ruta.startsWith("beto:") ? idEn("beto", "", ruta.mid(5)) : idEn("ana", ambito, ruta);
    QVERIFY(!id.isEmpty());
    QUrlQuery q;
    if (!ambito.isEmpty()) q.addQueryItem("ambito", ambito);
    q.addQueryItem("id", id);
    QCOMPARE(s.form("DELETE", "/api/files", q, token("ana")).estado, estado);
    // presentación.txt is still in beto's root with the same id, so neither request deleted it.
    QCOMPARE(idEn("beto", "", "presentación.txt"), id);
  }

  void enlaceParaCompartirLlevaAUnaPaginaPublica() {
    // The name has HTML markup and "&" to check that the public page escapes it.
    const QString nombre = "<i>plan & co.txt";
    const QString id = s.subir(token("ana"), nombre, "contenido público").objeto().value("id").toString();
    QString preview;
    for (const auto& v : s.listar(token("ana")).lista())
      if (v.toObject().value("id").toString() == id) preview = v.toObject().value("preview").toString();
    QVERIFY(!preview.isEmpty());

    const auto r = s.pedir("GET", "/api/files/share?preview=" + preview, {}, {}, token("ana"));
    QCOMPARE(r.estado, 200);
    // The public page's address is base_ + "/archivosboxview/" + preview key.
    QCOMPARE(r.objeto().value("url").toString(), s.base() + "/archivosboxview/" + preview);

    const auto pagina = s.obtener(QUrl(r.objeto().value("url").toString()));
    QCOMPARE(pagina.estado, 200);
    const QString html = QString::fromUtf8(pagina.cuerpo);
    QVERIFY(html.contains("&lt;i&gt;plan &amp; co.txt"));
    QVERIFY(!html.contains("<i>plan"));
    // The page must contain a link to a download address.
    const auto m = QRegularExpression(R"re(href="([^"]*/descargas/[^"]*)")re").match(html);
    QVERIFY(m.hasMatch());
    // In the HTML the href writes "&" as "&amp;", which is undone before requesting it.
    const auto descarga = s.obtener(QUrl(m.captured(1).replace("&amp;", "&")));
    QCOMPARE(descarga.estado, 200);
    QCOMPARE(QString::fromUtf8(descarga.cuerpo), QString("contenido público"));
  }

  void enlaceParaCompartirDeLoAjenoDa404_data() {
    QTest::addColumn<QString>("preview");
    QTest::newRow("desconocido") << "noexiste";
    QTest::newRow("archivo privado de otro") << "beto:privado.txt";
  }
  void enlaceParaCompartirDeLoAjenoDa404() {
    QFETCH(QString, preview);
    // The placeholder is replaced by the preview key of beto's private.txt from his own listing.
    if (preview.startsWith("beto:")) {
      for (const auto& v : s.listar(token("beto")).lista())
        if (v.toObject().value("name") == preview.mid(5)) preview = v.toObject().value("preview").toString();
    }
    // Asking for a share link of a key that is not one's own gives 404, as does a public page for
    // an unknown key.
    QCOMPARE(s.pedir("GET", "/api/files/share?preview=" + preview, {}, {}, token("ana")).estado, 404);
    QCOMPARE(s.obtener(QUrl(s.base() + "/archivosboxview/noexiste")).estado, 404);
  }

  void miniaturaDeUnaImagen() {
    const QString fotos = idEn("ana", "", "Fotos");
    QJsonObject logo;
    for (const auto& v : s.listar(token("ana"), {}, fotos).lista())
      if (v.toObject().value("name") == "logo.png") logo = v.toObject();
    // The thumbnail path is relative to the service's base address.
    const auto r = s.obtener(QUrl(s.base() + "/" + logo.value("img_preview").toString()));
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.cabecera("Content-Type"), QByteArray("image/png"));
    // The body must start with the 8-byte PNG signature.
    QVERIFY(r.cuerpo.startsWith("\x89PNG\r\n\x1a\n"));
    // The thumbnail's size is compared with the size reported for logo.png.
    QCOMPARE(r.cuerpo.size(), logo.value("size").toInteger());
  }

  void bloquearQuitaLoQueCompartio_data() {
    QTest::addColumn<QString>("ruta");
    QTest::newRow("archivo compartido directamente") << "presentación.txt";
    QTest::newRow("archivo dentro de una carpeta compartida") << "Compartida con Ana/lista.txt";
  }
  void bloquearQuitaLoQueCompartio() {
    QFETCH(QString, ruta);
    // A new service uses its own temporary data folder, so the shared one keeps its demo data.
    ServicioPrueba propio;  // blocking changes the demo data: use a service of its own
    QString motivo;
    QVERIFY2(propio.iniciar(&motivo), qPrintable(motivo));
    const QString ana = propio.ana();
    QString id, carpeta;
    // carpeta trails id by one segment: for "Compartida con Ana/lista.txt", the first pass finds
    // the folder at the shared root, the second lists inside it, so id ends as the file and
    // carpeta as its parent.
    for (const auto& parte : ruta.split('/')) {
      carpeta = id;
      id = ServicioPrueba::idDe(propio.listar(ana, "compartido", carpeta).lista(), parte);
    }
    const QString compartida = ServicioPrueba::idDe(propio.listar(ana, "compartido").lista(), "Compartida con Ana");

    // Blocking through one shared item removes every share from the same person: the shared root
    // empties and the shared folder gives 404.
    auto r = propio.json("POST", "/api/bloqueos", {{"id", id}}, ana);
    QCOMPARE(r.estado, 200);
    QCOMPARE(propio.listar(ana, "compartido").lista().size(), 0);
    QCOMPARE(propio.listar(ana, "compartido", compartida).estado, 404);
    const auto bloqueos = propio.pedir("GET", "/api/bloqueos", {}, {}, ana).lista();
    // The block appears as a single entry naming the person who shared.
    QCOMPARE(bloqueos.size(), 1);
    QCOMPARE(bloqueos.first().toObject().value("nombre").toString(), QString("Beto Ruiz"));
    const QString entrada = bloqueos.first().toObject().value("id").toString();
    QVERIFY(!entrada.isEmpty());
    // Beto keeps his files, and what he shares while blocked stays hidden until the block is lifted.
    const auto deBeto = propio.listar(propio.beto()).lista();
    QVERIFY(!ServicioPrueba::idDe(deBeto, "Compartida con Ana").isEmpty());
    // This share is created while the block holds, so it must not appear in ana's shared listing
    // yet.
    QCOMPARE(
        propio.comando({"compartir", "beto@vexo.test", "ana@vexo.test", ServicioPrueba::idDe(deBeto, "privado.txt")}),
        0);
    QCOMPARE(propio.listar(ana, "compartido").lista().size(), 0);

    // Lifting the block removes the entry; deleting the same entry again gives 404.
    QCOMPARE(propio.pedir("DELETE", "/api/bloqueos/" + entrada, {}, {}, ana).estado, 200);
    QCOMPARE(propio.pedir("GET", "/api/bloqueos", {}, {}, ana).lista().size(), 0);
    QCOMPARE(propio.pedir("DELETE", "/api/bloqueos/" + entrada, {}, {}, ana).estado, 404);
    // The shares removed by the block stay removed; the later one shows.
    QCOMPARE(ServicioPrueba::nombres(propio.listar(ana, "compartido").lista()), QStringList{"privado.txt"});
  }

  void bloquearLoQueNoMeCompartieronDa404() {
    // An item of ana's own cannot be blocked, nor is beto's private.txt, which was never shared
    // with ana; a body of just "{" is not valid JSON and gives 400.
    const QString propio = idEn("ana", "", "notas.txt");
    QCOMPARE(s.json("POST", "/api/bloqueos", {{"id", propio}}, token("ana")).estado, 404);
    QCOMPARE(s.json("POST", "/api/bloqueos", {{"id", idEn("beto", "", "privado.txt")}}, token("ana")).estado, 404);
    QCOMPARE(s.pedir("POST", "/api/bloqueos", "{", "application/json", token("ana")).estado, 400);
  }

  // Last, since it restarts the service. The used space follows uploads and
  // deletions, and a database made before the service kept a counter gets it
  // filled on the next start.
  void espacioUsadoSigueSubidasYBorrados() {
    // The used space is read from the profile each time.
    auto usado = [&] { return s.pedir("GET", "/api/perfil", {}, {}, token("beto")).objeto().value("usado").toInteger(); };
    const qint64 antes = usado();
    const QString id = s.subir(token("beto"), "cuenta.bin", QByteArray(1234, 'x')).objeto().value("id").toString();
    // The 1234 bytes are counted on upload and removed again when the file is deleted.
    QCOMPARE(usado(), antes + 1234);
    QUrlQuery q;
    q.addQueryItem("id", id);
    QCOMPARE(s.form("DELETE", "/api/files", q, token("beto")).estado, 200);
    QCOMPARE(usado(), antes);
    // queda.bin's 100 bytes remain, so the recount after the restart must include them.
    QCOMPARE(s.subir(token("beto"), "queda.bin", QByteArray(100, 'x')).estado, 200);

    // The service is stopped before the database is opened, so nothing else writes to it during
    // the change.
    s.detener();
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open((s.datos() + "/vexo.db").toUtf8().constData(), &db), SQLITE_OK);
    // The space counter table and its three triggers are dropped, leaving the database without the
    // counter.
    const int rc = sqlite3_exec(db,
                                "DROP TRIGGER espacio_alta; DROP TRIGGER espacio_baja; DROP TRIGGER espacio_cambio; "
                                "DROP TABLE espacio_usado;",
                                nullptr, nullptr, nullptr);
    // The handle is closed before the check, because a failing QCOMPARE returns from the function
    // at once.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
    QString motivo;
    // The restart uses the same data folder, and the tokens obtained before it are still used
    // afterwards.
    QVERIFY2(s.iniciar(&motivo), qPrintable(motivo));
    // After the restart the counter is rebuilt: cuenta.bin was deleted and queda.bin's 100 bytes
    // remain.
    QCOMPARE(usado(), antes + 100);
  }
};

// A QCoreApplication without a GUI is enough; it provides what the local event loops in esperar
// need.
QTEST_GUILESS_MAIN(TestArchivos)
#include "tst_archivos.moc"
