// The assistant end to end against vexo-servicio with its demo data: consent,
// a question answered from the readable areas, a source opened, a document
// asked for and downloaded, the conversation reopened and an answer reported;
// then what the service indexes as areas, files and reading change.

#include "../files/interaccion_guion.h"
#include "assistant/asistente_page.h"
#include "esperar.h"
#include "files/abridor.h"
#include "service/api.h"
#include "servicio_local.h"
#include "shell/navegador.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// The tests drive the real vexo-servicio binary started by `ServicioLocal`. Each test logs in
// through a newly installed shared `Api`, so the demo data's state on the service carries over
// between tests.
class TstFlujoAsistente : public QObject {
    Q_OBJECT
    std::unique_ptr<ServicioLocal> servicio;
    // The test owns this object. It is created and installed in `init`, then uninstalled and
    // deleted in `cleanup`.
    InteraccionGuion *ui = nullptr;
    // URLs the screen asks to open are recorded here instead of going to a browser. The list is
    // cleared in `init`.
    QList<QUrl> abiertas;

    // A new `Api` with an empty memory store replaces the shared one, so no session from an
    // earlier test survives. `login` then signs in against the running service.
    void ingresar(const QString &correo, const QString &clave)
    {
        Api::instalar(new Api(servicio->base(), std::make_shared<AlmacenMemoria>()));
        esperar(Api::i().login(correo, clave));
        QVERIFY(Api::i().conectado());
    }
    // The screen is set up as the shell does it: started, made active (which loads the areas),
    // then waited on.
    std::unique_ptr<AsistentePageState> pantalla()
    {
        auto e = std::make_unique<AsistentePageState>();
        e->iniciar();
        e->setActiva(true);
        esperarAreas(*e);
        return e;
    }
    // Waiting ends when areas have arrived, when the account turns out not to be configured, or
    // when an error message has appeared. The 10 s timeout allows for the real service.
    static void esperarAreas(AsistentePageState &e)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!e.listaAreas().isEmpty() || !e.configurado() || !e.mensajes().isEmpty(), 10000);
    }
    // Events are pumped in 20 ms slices until the reply finishes, for at most 10 s. After a stall
    // it returns whatever was read, so the caller's content check fails instead of hanging. The
    // reply is destroyed before the manager that created it.
    static QByteArray bajar(const QUrl &url)
    {
        QNetworkAccessManager red;
        std::unique_ptr<QNetworkReply> r(red.get(QNetworkRequest(url)));
        QDeadlineTimer limite(10000);
        while (!r->isFinished() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return r->readAll();
    }
    // A value that is not a list gives an empty result. An entry without "nombre" contributes an
    // empty string.
    static QStringList nombres(const QJsonValue &lista)
    {
        QStringList n;
        for (const QJsonValue &v : lista.toArray())
            n.append(v.toObject().value("nombre").toString());
        return n;
    }
    // Returns an empty id when no loaded area has that name.
    static QString idArea(const AsistentePageState &e, const QString &nombre)
    {
        for (const Area &a : e.listaAreas())
            if (a.nombre == nombre)
                return a.id;
        return {};
    }
    // Each question starts a new conversation, so earlier questions cannot change which sources
    // come back.
    QStringList fuentesDe(const QString &pregunta, std::optional<QString> area = std::nullopt)
    {
        return nombres(esperar(Api::i().preguntar(pregunta, area, std::nullopt)).value("fuentes"));
    }
    // Turns reading of an area on or off with a raw authenticated PATCH, outside the screen. The
    // service must answer 200.
    void leer(const QString &area, bool si)
    {
        const Respuesta r = esperar(Api::i()._pedir("PATCH", "/api/areas/" + area, {}, Api::i()._jsonAuth(),
                                                    si ? QByteArray(R"({"leer":true})") : QByteArray(R"({"leer":false})")));
        QCOMPARE(r.estado, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // `VEXO_SERVICIO_BIN` is supplied to the build as the service's path. An empty base means
        // the process did not come up.
        servicio = std::make_unique<ServicioLocal>(QStringLiteral(VEXO_SERVICIO_BIN));
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio no arrancó");
        // The hook records the URL and reports success, so the screen carries on as if the browser
        // had opened it.
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return true;
        });
        Navegador::i().reemplazarTodo("InicioPage");
    }
    void init()
    {
        ui = new InteraccionGuion;
        instalarInteraccion(ui);
        abiertas.clear();
    }
    void cleanup()
    {
        instalarInteraccion(nullptr);
        delete ui;
    }

    void conversacionCompleta()
    {
        // In the demo data, this account belongs to a company with three areas.
        ingresar("ana@vexo.test", "vexo-demo-1");
        auto e = pantalla();
        QVERIFY(e->configurado());
        QCOMPARE(e->listaAreas().size(), 3);

        // Consent, then the question answered from the readable areas.
        ui->confirmaciones.enqueue(true);
        e->setPregunta("Busque el presupuesto de 2026");
        esperar(e->_enviar());
        QCOMPARE(ui->pedidos.size(), 1);
        QVERIFY(ui->pedidos.first().contains("OpenAI, Anthropic"));
        // One user message and one answer.
        QCOMPARE(e->mensajes().size(), 2);
        // Index 1 is the answer. Its first chip is the matched file, and `limpio` has left no "**"
        // in its text.
        const Burbuja respuesta = e->modelo()->burbuja(1);
        QCOMPARE(respuesta.tipo, QStringLiteral("asistente"));
        QCOMPARE(respuesta.chips.value(0), QStringLiteral("presupuesto 2026.csv"));
        QVERIFY2(respuesta.texto.contains("presupuesto 2026.csv"), qPrintable(respuesta.texto));
        QVERIFY(!respuesta.texto.contains("**"));
        QVERIFY(e->conversacionId());

        // A source opens in the browser through its download link.
        e->abrirFuente(1, 0);
        QTRY_COMPARE(abiertas.size(), 1);
        // The recorded URL is fetched for real. The demo CSV contains the row checked here.
        QVERIFY(bajar(abiertas.first()).contains("alquiler,1200"));

        // Limited to an area, a document is written into the person's files.
        e->elegirArea(idArea(*e, "Contabilidad"));
        e->setPregunta("Cree un documento de facturas");
        esperar(e->_enviar());
        // Consent given earlier on this screen is not asked for again.
        QCOMPARE(ui->pedidos.size(), 1); // no second consent
        // Messages 2 and 3 are the second question and its answer. The answer offers the created
        // document as a download and cites the source it used.
        const Burbuja doc = e->modelo()->burbuja(3);
        QCOMPARE(doc.botones, QStringList{"Descargar Documento - facturas.md"});
        QCOMPARE(doc.chips, QStringList{"facturas.csv"});
        e->abrirCreado(3, 0);
        QTRY_COMPARE(abiertas.size(), 2);
        const QByteArray contenido = bajar(abiertas.at(1));
        QVERIFY2(contenido.startsWith("# facturas") && contenido.contains("Globex"), contenido.constData());
        QStringList mios;
        // The created document must also appear in the person's root folder listing.
        for (const VexoItem &it : esperar(Api::i().listar(std::nullopt)))
            mios.append(it.nombre);
        QVERIFY(mios.contains("Documento - facturas.md"));

        // Reopened from the history, newest first, with what it created.
        const QString id = *e->conversacionId();
        // `nueva` clears the screen, and the queued choice then reopens the saved conversation
        // through the history sheet.
        e->nueva();
        QVERIFY(e->vacio());
        ui->elecciones.enqueue(id);
        esperar(e->_historial());
        // The first option offered is this conversation, titled with its first question.
        QCOMPARE(ui->eleccionesPedidas.last().opciones.first().clave, id);
        QCOMPARE(ui->eleccionesPedidas.last().opciones.first().texto, QStringLiteral("Busque el presupuesto de 2026"));
        // All four messages come back, and the created-file button comes back with them.
        QCOMPARE(e->mensajes().size(), 4);
        QCOMPARE(e->modelo()->burbuja(3).botones, QStringList{"Descargar Documento - facturas.md"});
        QCOMPARE(e->conversacionId(), std::optional<QString>(id));

        // And one answer reported.
        ui->elecciones.enqueue(QStringLiteral("falsa"));
        e->reportar(1);
        QTRY_COMPARE(ui->avisos, QStringList{"Gracias. Revisaremos la respuesta."});
    }

    // This demo account has no company. The screen shows no areas and is not configured, and the
    // service refuses a direct question with its own message.
    void sinEmpresaNoConfigurado()
    {
        ingresar("carla@vexo.test", "vexo-demo-3");
        auto e = pantalla();
        QVERIFY(!e->configurado());
        QVERIFY(e->listaAreas().isEmpty());
        try {
            esperar(Api::i().preguntar("hola", std::nullopt, std::nullopt));
            QFAIL("respondió sin empresa");
        } catch (const ApiError &err) {
            QCOMPARE(err.mensaje, QStringLiteral("El asistente no está disponible para su cuenta."));
        }
    }

    // The index follows what is readable: reading switched off and on, a file
    // uploaded into a readable folder, a file assigned to a readable area.
    void indiceSigueLoLegible()
    {
        // Every check goes through `fuentesDe` on a new conversation against the live index.
        ingresar("ana@vexo.test", "vexo-demo-1");
        auto e = pantalla();
        const QString contabilidad = idArea(*e, "Contabilidad");
        const QString legal = idArea(*e, "Legal");

        QCOMPARE(fuentesDe("2026"), QStringList{"presupuesto 2026.csv"});
        // Turning Contabilidad's reading off removes its file from answers, and turning it back on
        // restores it.
        leer(contabilidad, false);
        QCOMPARE(fuentesDe("2026"), QStringList{});
        leer(contabilidad, true);
        QCOMPARE(fuentesDe("2026"), QStringList{"presupuesto 2026.csv"});

        // Accents fold both ways.
        QCOMPARE(fuentesDe("reunion"), QStringList{"acta reunión.txt"});

        // The "Documentos" folder is found by name in the root listing; an upload target is
        // needed.
        QString documentos;
        for (const VexoItem &it : esperar(Api::i().listar(std::nullopt))) {
            if (it.nombre == "Documentos")
                documentos = it.id;
        }
        QVERIFY(!documentos.isEmpty());
        // The file content has uppercase accented words. The search term is lowercase without
        // accents, which checks folding in that direction.
        esperar(Api::i().subir(documentos, ArchivoElegido{"orquídeas.txt", {}, "Cuidado de las ORQUÍDEAS del vivero.\n"}));
        QCOMPARE(fuentesDe("orquideas"), QStringList{"orquídeas.txt"});

        // notas.txt sits outside every area until it is assigned to a readable one.
        QVERIFY(!fuentesDe("facturas Beto").contains("notas.txt"));
        // notas.txt is looked up by name so it can be assigned and then unassigned.
        VexoItem notas;
        for (const VexoItem &it : esperar(Api::i().listar(std::nullopt))) {
            if (it.nombre == "notas.txt")
                notas = it;
        }
        esperar(Api::i().asignarArea(notas, contabilidad));
        QVERIFY(fuentesDe("Beto").contains("notas.txt"));
        // Passing `std::nullopt` takes the file out of every area, and it drops out of answers
        // again.
        esperar(Api::i().asignarArea(notas, std::nullopt));
        QVERIFY(!fuentesDe("Beto").contains("notas.txt"));

        // A question limited to an area the assistant may not read.
        try {
            // Legal is not readable by the assistant, so a question limited to it fails with the
            // service's message.
            fuentesDe("contrato", legal);
            QFAIL("leyó un área no activada");
        } catch (const ApiError &err) {
            QCOMPARE(err.mensaje, QStringLiteral("El asistente no puede leer esa área."));
        }
        // Words that look like query syntax are only words.
        QCOMPARE(fuentesDe("2026\" OR NEAR(* ) -- ;"), QStringList{"presupuesto 2026.csv"});
    }
};

// `QTEST_MAIN` provides the application object and event loop that the screen and network code run
// on.
QTEST_MAIN(TstFlujoAsistente)
#include "tst_flujo_asistente.moc"
