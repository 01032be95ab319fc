// The slowdown of failed password sign-ins, on a clock the test moves.
#include <QTest>

#include "freno_ingreso.h"

using vexo::FrenoIngreso;

class TestFreno : public QObject {
  Q_OBJECT

 private slots:
  void laEsperaSeDuplicaHastaUnCuartoDeHoraYSeOlvida() {
    FrenoIngreso f;
    int64_t t = 1'000'000;
    // Each failure from its own address, so only the account counts.
    int direccion = 0;
    auto fallo = [&] { f.fallo("ana@vexo.test", std::to_string(++direccion), t); };
    for (int k = 0; k < 4; ++k) fallo();
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 0);
    fallo();
    QCOMPARE(f.espera("ANA@vexo.test", "x", t), 30);
    QCOMPARE(f.espera("ana@vexo.test", "x", t + 10), 20);
    t += 30;
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 0);
    fallo();
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 60);
    for (int k = 0; k < 8; ++k) {
      t += 900;
      fallo();
    }
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 900);
    // A quarter of an hour after the wait ends with no failure, all is forgotten.
    t += 1800;
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 0);
    fallo();
    QCOMPARE(f.espera("ana@vexo.test", "x", t), 0);
  }

  void unExitoOlvidaLaCuentaPeroNoLaDireccion() {
    FrenoIngreso f;
    const int64_t t = 5000;
    for (int k = 0; k < 4; ++k) f.fallo("ana", "10.0.0.1", t);
    f.exito("ana");
    f.fallo("ana", "10.0.0.1", t);
    QCOMPARE(f.espera("ana", "10.0.0.2", t), 0);  // the account starts again from one failure
    for (int k = 0; k < 15; ++k) f.fallo("otro" + std::to_string(k), "10.0.0.1", t);
    f.exito("ana");
    QCOMPARE(f.espera("beto", "10.0.0.1", t), 30);  // the address still counts twenty
    QCOMPARE(f.espera("beto", "10.0.0.2", t), 0);
  }

  void mensaje_data() {
    QTest::addColumn<int>("segundos");
    QTest::addColumn<QString>("texto");
    QTest::newRow("1 s") << 1 << "Demasiados intentos fallidos. Intente de nuevo en 1 segundo.";
    QTest::newRow("30 s") << 30 << "Demasiados intentos fallidos. Intente de nuevo en 30 segundos.";
    QTest::newRow("61 s") << 61 << "Demasiados intentos fallidos. Intente de nuevo en 2 minutos.";
    QTest::newRow("900 s") << 900 << "Demasiados intentos fallidos. Intente de nuevo en 15 minutos.";
  }
  void mensaje() {
    QFETCH(int, segundos);
    QFETCH(QString, texto);
    QCOMPARE(QString::fromStdString(FrenoIngreso::mensaje(segundos)), texto);
  }
};

QTEST_GUILESS_MAIN(TestFreno)
#include "tst_freno.moc"
