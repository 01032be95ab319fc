// Slow and stalled clients: heads and bodies dripped a byte at a time over raw
// sockets must not keep the service from answering everyone else, and are cut
// off once their time is up; kept-alive and pipelined requests still work.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QTest>
#include <memory>
#include <vector>

#include "servicio_prueba.h"
#include "servidor_http.h"

namespace {

// A client socket written and read by hand, byte by byte if need be.
class Crudo {
 public:
  explicit Crudo(quint16 puerto) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(puerto);
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Crudo() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool conectado() const { return fd_ >= 0; }
  void enviar(const QByteArray& datos) { [[maybe_unused]] auto n = ::send(fd_, datos.data(), datos.size(), MSG_NOSIGNAL); }

  // Takes what arrived within `ms`; sets `cerrada` when the service closed.
  void tomar(int ms) {
    QDeadlineTimer limite(ms);
    while (!cerrada) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limite.remainingTime())) <= 0) return;
      char trozo[4096];
      const ssize_t n = ::recv(fd_, trozo, sizeof trozo, 0);
      if (n <= 0) {
        cerrada = true;
        return;
      }
      recibido.append(trozo, n);
    }
  }
  // Reads until `n` replies arrived whole (their heads, then Content-Length bytes), or `ms` passed.
  int respuestas(int n, int ms) {
    QDeadlineTimer limite(ms);
    for (;;) {
      int completas = 0;
      qsizetype pos = 0;
      while (true) {
        const qsizetype fin = recibido.indexOf("\r\n\r\n", pos);
        if (fin < 0) break;
        const QByteArray cabecera = recibido.mid(pos, fin - pos).toLower();
        const qsizetype cl = cabecera.indexOf("content-length:");
        const qsizetype largo =
            cl < 0 ? 0 : cabecera.mid(cl + 15, cabecera.indexOf("\r\n", cl) - cl - 15).trimmed().toLongLong();
        if (recibido.size() < fin + 4 + largo) break;
        ++completas;
        pos = fin + 4 + largo;
      }
      if (completas >= n || cerrada || limite.hasExpired()) return completas;
      tomar(static_cast<int>(std::min<qint64>(200, limite.remainingTime())));
    }
  }

  QByteArray recibido;
  bool cerrada = false;

 private:
  int fd_ = -1;
};

}  // namespace

class TestLentos : public QObject {
  Q_OBJECT

  ServicioPrueba s;
  quint16 puerto = 0;

 private slots:
  void initTestCase() {
    QString motivo;
    QVERIFY2(s.iniciar(&motivo), qPrintable(motivo));
    puerto = static_cast<quint16>(QUrl(s.base()).port());
  }

  // More dripping clients than the service has workers, some in the head and
  // some in the body of a public route: another person's request is still
  // answered at once, and the slow ones are closed when their time is up.
  void goteoNoDetieneAlResto() {
    std::vector<std::unique_ptr<Crudo>> lentos;
    for (int i = 0; i < 10; ++i) {
      lentos.push_back(std::make_unique<Crudo>(puerto));
      lentos.back()->enviar("GET /api/user HTTP/1.1\r\nHo");
    }
    for (int i = 0; i < 10; ++i) {
      lentos.push_back(std::make_unique<Crudo>(puerto));
      lentos.back()->enviar(
          "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
          "Content-Length: 400\r\n\r\n{");
    }
    for (const auto& l : lentos) QVERIFY(l->conectado());
    QTest::qWait(1000);
    for (const auto& l : lentos) l->enviar(" ");

    Crudo otro(puerto);
    otro.enviar("GET /terminos HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(otro.respuestas(1, 5000), 1);
    QVERIFY2(otro.recibido.startsWith("HTTP/1.1 200"), otro.recibido.left(200).constData());

    // They keep dripping a byte a second, well within any wait between bytes.
    QDeadlineTimer limite(30000);
    auto abiertas = [&] {
      return std::count_if(lentos.begin(), lentos.end(), [](const auto& l) { return !l->cerrada; });
    };
    while (abiertas() > 0 && !limite.hasExpired()) {
      for (const auto& l : lentos) {
        if (!l->cerrada) l->enviar(" ");
        l->tomar(0);
      }
      QTest::qWait(1000);
    }
    QCOMPARE(abiertas(), 0);
    for (const auto& l : lentos) QVERIFY2(l->recibido.startsWith("HTTP/1.1 408"), l->recibido.constData());
  }

  // A head that never ends is refused once it passes the cap, without waiting for its end.
  void cabeceraSinFinSeRechaza() {
    Crudo c(puerto);
    c.enviar("GET /terminos HTTP/1.1\r\nX-Relleno: " + QByteArray(vexo::ServidorHttp::kCabeceraMaxima + 10, 'a'));
    c.tomar(5000);
    QVERIFY2(c.recibido.startsWith("HTTP/1.1 431"), c.recibido.left(200).constData());
  }

  // Requests sent back to back on one connection are each answered, also after
  // a body: the connection knows where one request ends and the next begins.
  void pedidosSeguidosEnUnaConexion() {
    Crudo c(puerto);
    const QByteArray cuerpo = R"({"username":"nadie@vexo.test","password":"x"})";
    c.enviar("GET /terminos HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
             "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo +
             "GET /privacidad HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(c.respuestas(3, 10000), 3);
    QCOMPARE(c.recibido.count("HTTP/1.1 200"), 2);
    QCOMPARE(c.recibido.count("HTTP/1.1 400"), 1);
    QVERIFY(!c.cerrada);
  }

  // The body length a head announces decides where the next request starts;
  // when it cannot be known the connection is not reused.
  void largoDeCuerpo_data() {
    QTest::addColumn<QByteArray>("cabecera");
    QTest::addColumn<qint64>("largo");  // -1: unknown
    const QByteArray linea = "POST /x HTTP/1.1\r\n";
    QTest::newRow("sin cuerpo") << linea + "Host: a\r\n\r\n" << qint64(0);
    QTest::newRow("con largo") << linea + "content-LENGTH:  42 \r\n\r\n" << qint64(42);
    QTest::newRow("repetido igual") << linea + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n" << qint64(5);
    QTest::newRow("repetido distinto") << linea + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n" << qint64(-1);
    QTest::newRow("troceado") << linea + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" << qint64(-1);
    QTest::newRow("signo") << linea + "Content-Length: +5\r\n\r\n" << qint64(-1);
    QTest::newRow("vacío") << linea + "Content-Length:\r\n\r\n" << qint64(-1);
    QTest::newRow("enorme") << linea + "Content-Length: 99999999999999999999\r\n\r\n" << qint64(-1);
  }
  void largoDeCuerpo() {
    QFETCH(QByteArray, cabecera);
    QFETCH(qint64, largo);
    const auto leido = vexo::ServidorHttp::largoDeCuerpo(cabecera.toStdString());
    QCOMPARE(leido ? qint64(*leido) : qint64(-1), largo);
  }

  void finDeCabecera_data() {
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<int>("fin");  // -1: not complete yet
    QTest::newRow("completa") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\nresto") << 27;
    QTest::newRow("sin cabeceras") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 18;
    QTest::newRow("a medias") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << -1;
    QTest::newRow("solo saltos") << QByteArray("GET / HTTP/1.1\nHost: a\n\n") << -1;
    QTest::newRow("línea con salto solo") << QByteArray("GET / HTTP/1.1\r\nA: b\n\r\n") << 23;
  }
  void finDeCabecera() {
    QFETCH(QByteArray, datos);
    QFETCH(int, fin);
    const auto leido = vexo::ServidorHttp::finDeCabecera(datos.toStdString());
    QCOMPARE(leido ? int(*leido) : -1, fin);
  }
};

QTEST_GUILESS_MAIN(TestLentos)
#include "tst_lentos.moc"
