// The assistant screen's state and operations, driven without a window: the
// service is the scripted responder and the dialogs answer from a script.

#include "../files/interaccion_guion.h"
#include "assistant/asistente_page.h"
#include "esperar.h"
#include "files/abridor.h"
#include "responder.h"
#include "sesion_ana.h"
#include "service/api.h"
#include "shell/navegador.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// The second area has a numeric id and no "leer" key. Tests expect it to appear with the string id
// "2".
const QByteArray kAreas = R"({"areas":[{"id":"1","nombre":"Contabilidad","leer":true},{"id":2,"nombre":"Legal"}],
                             "ia":true,"gestionar":true})";
// The numeric conversacion_id 5 must come back as the string "5". The raw text keeps its "**" in
// the stored message, while the bubble shows it cleaned. The single source with ambito "nas" is
// what `abrirArchivo` opens.
const QByteArray kRespuesta = R"({"conversacion_id":5,"texto":"**Encontré** 1 archivo","fuentes":[{"id":"3","nombre":"a.txt","ambito":"nas"}],
                                 "creados":[{"id":"9","nombre":"Documento.md"}]})";
// The exact consent text expected for the provider list OpenAI, Anthropic.
const QString kTextoCompleto = QStringLiteral(
    "Para responderle, vexo envía su pregunta, esta conversación y fragmentos de los archivos de las áreas activadas a "
    "Quiren y a estos proveedores de inteligencia artificial: OpenAI, Anthropic.\n\nLas respuestas pueden contener "
    "errores. Si no acepta, puede seguir usando el resto de la app.");
}

// The screen state `AsistentePageState` runs against a new responder per test, with the session of
// Ana. Every dialog goes through the scripted interaction, and opened URLs are recorded.
class TstPantallaAsistente : public QObject {
    Q_OBJECT
    std::unique_ptr<Responder> servicio;
    // The test owns this object. It is created and installed in `init`, then uninstalled, deleted
    // and nulled in `cleanup`.
    InteraccionGuion *ui = nullptr;
    // This is the store behind Ana's session. Tests write "pref_ia_permiso" here to act as if
    // consent had already been given.
    std::shared_ptr<AlmacenMemoria> almacen;
    // URLs the screen asks to open; the list is cleared in `init`.
    QList<QUrl> abiertas;

    // The screen as the shell builds it: shown, areas loaded.
    std::unique_ptr<AsistentePageState> pantalla()
    {
        auto e = std::make_unique<AsistentePageState>();
        e->iniciar();
        e->setActiva(true);
        esperarAreas(*e);
        return e;
    }
    // Since the responder is new in each test, exactly one /api/areas request marks the load as
    // sent. After that, the screen has settled once it shows areas or a message, or reports that
    // it is not configured.
    void esperarAreas(AsistentePageState &e)
    {
        QTRY_COMPARE_WITH_TIMEOUT(servicio->pedidosA("/api/areas").size(), 1, 10000);
        QTRY_VERIFY(!e.listaAreas().isEmpty() || !e.mensajes().isEmpty() || !e.configurado());
    }
    // Returns the body of the k-th chat request as an object, or an empty object if there is no
    // such request.
    QJsonObject cuerpoPregunta(int k = 0) const
    {
        return QJsonDocument::fromJson(servicio->pedidosA("/api/ia/chat").value(k).cuerpo).object();
    }
    // Gives each message as "rol:texto", which lets tests compare a whole conversation in one
    // line.
    static QStringList roles(const AsistentePageState &e)
    {
        QStringList r;
        for (const QJsonObject &m : e.mensajes())
            r.append(m.value("rol").toString() + ":" + m.value("texto").toString());
        return r;
    }
    // Sets the aviso reply to the given JSON, which is inserted raw as the "proveedores" value.
    void proveedores(const QByteArray &lista) { servicio->siempre("/api/ia/aviso", 200, "{\"proveedores\":" + lista + "}"); }

private Q_SLOTS:
    void initTestCase()
    {
        // The opener is installed once for the whole run. It records every URL and reports
        // success.
        instalarAbridor([this](const QUrl &u) {
            abiertas.append(u);
            return true;
        });
    }
    void init()
    {
        // A new responder per test makes the request counts start at zero. The session is
        // reinstalled against its new address.
        servicio = std::make_unique<Responder>();
        almacen = instalarSesionDeAna(servicio->base());
        QVERIFY(almacen);
        ui = new InteraccionGuion;
        instalarInteraccion(ui);
        abiertas.clear();
        // Resetting the navigator lets `sesionExpiradaVuelveAlIngreso` and `reporte` compare the
        // whole stack.
        Navegador::i().reemplazarTodo("InicioPage");
        servicio->siempre("/api/areas", 200, kAreas);
        proveedores(R"(["OpenAI","Anthropic"])");
        servicio->siempre("/api/ia/chat", 200, kRespuesta);
    }
    void cleanup()
    {
        instalarInteraccion(nullptr);
        delete ui;
        ui = nullptr;
    }

    // ------------------------------------------------------------ consent

    void permiso_data()
    {
        // The stored value is the provider list joined with "|", or "-" for an empty list. A
        // dialog appears only when the stored value differs from the current list, and order
        // counts: "A|B" against B, A asks again. Accepting stores the new value; refusing stores
        // nothing.
        QTest::addColumn<std::optional<QString>>("guardado");
        QTest::addColumn<QByteArray>("lista");
        QTest::addColumn<bool>("acepta");
        QTest::addColumn<bool>("dialogo");
        QTest::addColumn<QString>("nombrados");
        QTest::addColumn<std::optional<QString>>("queda");
        QTest::newRow("valor guardado igual") << std::optional<QString>("A|B") << QByteArray(R"(["A","B"])") << false
                                              << false << QString() << std::optional<QString>("A|B");
        QTest::newRow("orden cambiado") << std::optional<QString>("A|B") << QByteArray(R"(["B","A"])") << true << true
                                        << "estos proveedores de inteligencia artificial: B, A."
                                        << std::optional<QString>("B|A");
        QTest::newRow("un proveedor mas") << std::optional<QString>("A|B") << QByteArray(R"(["A","B","C"])") << true
                                          << true << "estos proveedores de inteligencia artificial: A, B, C."
                                          << std::optional<QString>("A|B|C");
        QTest::newRow("lista vacia") << std::optional<QString>() << QByteArray("[]") << true << true
                                     << "los proveedores de inteligencia artificial que Quiren tenga habilitados."
                                     << std::optional<QString>("-");
        QTest::newRow("vacia ya guardada") << std::optional<QString>("-") << QByteArray("[]") << false << false
                                           << QString() << std::optional<QString>("-");
        QTest::newRow("rechazado") << std::optional<QString>() << QByteArray(R"(["A"])") << false << true
                                   << "estos proveedores de inteligencia artificial: A." << std::optional<QString>();
    }
    void permiso()
    {
        QFETCH(std::optional<QString>, guardado);
        QFETCH(QByteArray, lista);
        QFETCH(bool, acepta);
        QFETCH(bool, dialogo);
        QFETCH(QString, nombrados);
        QFETCH(std::optional<QString>, queda);
        // A stored value is written only in rows that have one.
        if (guardado)
            almacen->datos.insert("pref_ia_permiso", *guardado);
        proveedores(lista);
        // An answer is queued in every row. In rows without a dialog it is simply never used.
        ui->confirmaciones.enqueue(acepta);
        auto e = pantalla();
        // The question has spaces around it, which shows trimming when sent and the untouched text
        // when refused.
        e->setPregunta(QStringLiteral("  Busque el presupuesto  "));
        esperar(e->_enviar());

        QCOMPARE(ui->pedidos.size(), dialogo ? 1 : 0);
        if (dialogo) {
            // A recorded confirmation splits on "|" into kind, title, body and accept label.
            const QStringList partes = ui->pedidos.first().split('|');
            QCOMPARE(partes.value(1), QStringLiteral("¿Permite usar la inteligencia artificial?"));
            QVERIFY2(partes.value(2).contains(nombrados), qPrintable(partes.value(2)));
            QCOMPARE(partes.value(3), QStringLiteral("Permitir"));
        }
        // A key that is missing compares as an empty optional, and a present key compares as its
        // stored string.
        QCOMPARE(almacen->datos.contains("pref_ia_permiso")
                     ? std::optional<QString>(almacen->datos.value("pref_ia_permiso").toString())
                     : std::optional<QString>(),
                 queda);
        // The question goes ahead when no dialog was needed or the person accepted.
        const bool sigue = !dialogo || acepta;
        QCOMPARE(e->permitido(), sigue);
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), sigue ? 1 : 0);
        QVERIFY(!e->ocupado());
        if (sigue) {
            // The message is sent trimmed and the input is cleared.
            QCOMPARE(roles(*e).first(), QStringLiteral("usuario:Busque el presupuesto"));
            QCOMPARE(e->pregunta(), QString());
        } else {
            // Refused: nothing added, the request stays typed.
            QVERIFY(e->mensajes().isEmpty());
            QCOMPARE(e->pregunta(), QStringLiteral("  Busque el presupuesto  "));
        }
    }

    // The dialog text and the stored value are built by static helpers. An empty list is stored as
    // "-".
    void textoDelDialogo()
    {
        QCOMPARE(AsistentePageState::textoPermiso({"OpenAI", "Anthropic"}), kTextoCompleto);
        QCOMPARE(AsistentePageState::valorPermiso({"OpenAI", "Anthropic"}), QStringLiteral("OpenAI|Anthropic"));
        QCOMPARE(AsistentePageState::valorPermiso({}), QStringLiteral("-"));
    }

    // Once given, consent is not checked again during the screen's life.
    void permisoUnaVezPorPantalla()
    {
        ui->confirmaciones.enqueue(true);
        auto e = pantalla();
        e->setPregunta("uno");
        esperar(e->_enviar());
        e->setPregunta("dos");
        esperar(e->_enviar());
        QCOMPARE(servicio->pedidosA("/api/ia/aviso").size(), 1);
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 2);
        QCOMPARE(cuerpoPregunta(1).value("conversacion_id").toString(), QStringLiteral("5"));
    }

    // ------------------------------------------------------------ sending

    void noEnviaSinTextoNiConfiguracion_data()
    {
        // Empty text, text made only of whitespace, and an account with the assistant turned off.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QByteArray>("areas");
        QTest::newRow("vacio") << QString() << kAreas;
        QTest::newRow("solo espacios") << QStringLiteral(" \n\t ") << kAreas;
        QTest::newRow("sin configurar") << QStringLiteral("Hola") << QByteArray(R"({"areas":[],"ia":false})");
    }
    void noEnviaSinTextoNiConfiguracion()
    {
        QFETCH(QString, texto);
        QFETCH(QByteArray, areas);
        servicio->siempre("/api/areas", 200, areas);
        auto e = pantalla();
        e->setPregunta(texto);
        // `puedeEnviar` is false in each row. Calling `_enviar` anyway must not fetch the aviso or
        // ask a question, and must leave the text as typed.
        QVERIFY(!e->puedeEnviar());
        esperar(e->_enviar());
        QCOMPARE(servicio->pedidosA("/api/ia/aviso").size(), 0);
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 0);
        QVERIFY(e->mensajes().isEmpty());
        QCOMPARE(e->pregunta(), texto);
    }

    void respuestaSeAgrega()
    {
        // The stored value matches the default providers, so no dialog is shown.
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        auto e = pantalla();
        // The signal must be emitted at least twice during one send. Only the count is checked.
        QSignalSpy bajadas(e.get(), &AsistentePageState::bajarPedido);
        e->setPregunta("Busque algo");
        esperar(e->_enviar());
        // The stored message keeps the raw "**" from the service, while the bubble below shows it
        // cleaned.
        QCOMPARE(roles(*e), (QStringList{"usuario:Busque algo", "asistente:**Encontré** 1 archivo"}));
        const QJsonObject respuesta = e->mensajes().at(1);
        QCOMPARE(respuesta.value("fuentes").toArray().size(), 1);
        QCOMPARE(e->conversacionId(), std::optional<QString>("5"));
        QCOMPARE(e->modelo()->burbuja(1).texto, QStringLiteral("Encontré 1 archivo"));
        // Once the answer sets conversation 5, the bubble can be reported.
        QVERIFY(e->modelo()->burbuja(1).reportable);
        QVERIFY(bajadas.size() >= 2);
        QVERIFY(!e->ocupado());
        // No area chosen, no conversation yet: both null.
        QVERIFY(cuerpoPregunta().value("area_id").isNull());
        QVERIFY(cuerpoPregunta().value("conversacion_id").isNull());
    }

    // A key of the answer overrides "rol".
    void rolDeLaRespuestaGana()
    {
        // The answer's "rol" of "error" replaces the role the screen would give an answer.
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        servicio->siempre("/api/ia/chat", 200, R"({"conversacion_id":"5","rol":"error","texto":"x"})");
        auto e = pantalla();
        e->setPregunta("a");
        esperar(e->_enviar());
        QCOMPARE(e->mensajes().at(1).value("rol").toString(), QStringLiteral("error"));
    }

    // A service error shows the service's own text. A body that is not an object, not JSON, or has
    // "fuentes" that is not a list shows the generic connection text.
    void fallaDevuelveElTexto_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("burbuja");
        QTest::newRow("error del servicio") << 400 << QByteArray(R"({"error":"El asistente no puede leer esa área."})")
                                            << "El asistente no puede leer esa área.";
        QTest::newRow("no es un objeto") << 200 << QByteArray("[1,2]") << "Sin conexión con vexo. Revise su internet.";
        QTest::newRow("fuentes no es lista") << 200 << QByteArray(R"({"texto":"x","fuentes":"a"})")
                                             << "Sin conexión con vexo. Revise su internet.";
        QTest::newRow("no es JSON") << 200 << QByteArray("<html>") << "Sin conexión con vexo. Revise su internet.";
    }
    void fallaDevuelveElTexto()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, burbuja);
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        servicio->siempre("/api/ia/chat", estado, cuerpo);
        auto e = pantalla();
        e->setPregunta(" Hola ");
        esperar(e->_enviar());
        // The user message is added trimmed, followed by the error.
        QCOMPARE(roles(*e), (QStringList{"usuario:Hola", "error:" + burbuja}));
        // After a failure the input gets back the trimmed question, not the typed " Hola ".
        QCOMPARE(e->pregunta(), QStringLiteral("Hola"));
        QVERIFY(!e->ocupado());
        // A failed first question sets no conversation.
        QCOMPARE(e->conversacionId(), std::nullopt);
    }

    // A failed question leaves alone what the person typed meanwhile.
    void fallaConservaLoNuevo()
    {
        // The 500 reply is delayed 400 ms, so the screen stays busy long enough for a second
        // attempt.
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        RespuestaGuion tarde;
        tarde.estado = 500;
        tarde.cuerpo = R"({"error":"Falló"})";
        tarde.retrasoMs = 400;
        servicio->siempre("/api/ia/chat", tarde);
        auto e = pantalla();
        e->setPregunta("primera");
        // `enviar` starts the send without waiting for it, unlike `_enviar`.
        e->enviar();
        // The test waits until the request has actually gone out before checking the busy state.
        QTRY_COMPARE(servicio->pedidosA("/api/ia/chat").size(), 1);
        QVERIFY(e->ocupado());
        QVERIFY(!e->puedeEnviar());
        e->setPregunta("segunda");
        e->enviar(); // blocked while busy
        QTRY_VERIFY(!e->ocupado());
        // The failure does not put back "primera", because the person has typed "segunda"
        // meanwhile.
        QCOMPARE(e->pregunta(), QStringLiteral("segunda"));
        QCOMPARE(roles(*e), (QStringList{"usuario:primera", "error:Falló"}));
        // The send made while busy never reached the service.
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 1);
    }

    // The consent step failing is an error bubble; the text stays typed.
    void fallaDelPermiso()
    {
        // "proveedores" is a string instead of a list, so the consent step fails before any dialog
        // or question.
        servicio->siempre("/api/ia/aviso", 200, R"({"proveedores":"OpenAI"})");
        auto e = pantalla();
        e->setPregunta("Hola");
        esperar(e->_enviar());
        QCOMPARE(roles(*e), (QStringList{"error:Sin conexión con vexo. Revise su internet."}));
        QCOMPARE(e->pregunta(), QStringLiteral("Hola"));
        QVERIFY(!e->ocupado());
        QCOMPARE(servicio->pedidosA("/api/ia/chat").size(), 0);
    }

    void sesionExpiradaVuelveAlIngreso()
    {
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        // The default limit applies, so the 401 counts as an expired session.
        servicio->siempre("/api/ia/chat", 401, R"({"error":"x"})");
        auto e = pantalla();
        e->setPregunta("Hola");
        esperar(e->_enviar());
        // The stack is replaced by LoginPage alone, and the error bubble still records why.
        QCOMPARE(Navegador::i().pila(), QStringList{"LoginPage"});
        QCOMPARE(roles(*e).last(), QStringLiteral("error:Su sesión expiró. Inicie sesión de nuevo."));
    }

    // Choosing an area and then "Todas las áreas" sends null, not "".
    void areaElegida()
    {
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        auto e = pantalla();
        // "Todas las áreas" is added before the two loaded areas, giving three chips. The numeric
        // id 2 is shown as "2".
        QCOMPARE(e->areasQml().size(), 3);
        QCOMPARE(e->areasQml().first().toMap().value("nombre").toString(), QStringLiteral("Todas las áreas"));
        QCOMPARE(e->areasQml().at(2).toMap().value("id").toString(), QStringLiteral("2"));
        e->elegirArea("1");
        // Choosing the same chip twice keeps it chosen instead of turning it off.
        e->elegirArea("1"); // tapping the chosen chip keeps it
        e->setPregunta("a");
        esperar(e->_enviar());
        QCOMPARE(cuerpoPregunta(0).value("area_id").toString(), QStringLiteral("1"));
        // An empty id clears the choice, and the next question sends null.
        e->elegirArea(QString());
        QCOMPARE(e->areaElegida(), std::nullopt);
        e->setPregunta("b");
        esperar(e->_enviar());
        QVERIFY(cuerpoPregunta(1).value("area_id").isNull());
    }

    // ------------------------------------------------------------ areas and activation

    void activacionRecargaLasAreas()
    {
        // Activating the screen again must request the areas again.
        servicio->siempre("/api/areas", 200, R"({"areas":[],"ia":false})");
        auto e = pantalla();
        QVERIFY(!e->configurado());
        servicio->siempre("/api/areas", 200, kAreas);
        // Going inactive and then active again triggers the new request.
        e->setActiva(false);
        e->setActiva(true);
        QTRY_COMPARE(servicio->pedidosA("/api/areas").size(), 2);
        QTRY_VERIFY(e->configurado());
        QCOMPARE(e->listaAreas().size(), 2);
    }

    void activacionSinConexion()
    {
        // Areas load normally first. After that, every reload gets a body that is not JSON.
        auto e = pantalla();
        servicio->siempre("/api/areas", 200, "no es json");
        // Each failed reload adds exactly one error message, giving one and then two.
        for (int k = 1; k <= 2; ++k) {
            e->setActiva(false);
            e->setActiva(true);
            QTRY_COMPARE(e->mensajes().size(), k);
        }
        QCOMPARE(roles(*e).last(), QStringLiteral("error:Sin conexión con vexo. Revise su internet."));
        // What was loaded before stays.
        QCOMPARE(e->listaAreas().size(), 2);
        QVERIFY(e->configurado());
    }

    // ------------------------------------------------------------ files of an answer

    void abrirArchivo_data()
    {
        // The download route answers with a 302 and the given Location. Only the https target is
        // opened; file: and javascript: are refused.
        QTest::addColumn<QByteArray>("ubicacion");
        QTest::addColumn<bool>("abre");
        QTest::newRow("https") << QByteArray("https://descargas.example/a?f=1") << true;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << false;
    }
    void abrirArchivo()
    {
        QFETCH(QByteArray, ubicacion);
        QFETCH(bool, abre);
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        RespuestaGuion redir;
        redir.estado = 302;
        redir.cabeceras = {{"Location", ubicacion}};
        // The redirect is answered for every download request in this test.
        servicio->siempre("/api/files/download", redir);
        auto e = pantalla();
        e->setPregunta("a");
        esperar(e->_enviar());
        // The answer's first source is opened. The recorded request must carry its id and ambito
        // as query parameters.
        esperar(e->_abrir(e->modelo()->burbuja(1).fuentes.at(0).toObject()));
        const QByteArray destino = servicio->pedidosA("/api/files/download").value(0).destino;
        QVERIFY2(destino.contains("id=3") && destino.contains("ambito=nas"), destino.constData());
        QCOMPARE(abiertas.size(), abre ? 1 : 0);
        // A refused location adds an error bubble. An allowed one is opened exactly as the service
        // encoded it.
        if (!abre)
            QCOMPARE(roles(*e).last(), QStringLiteral("error:No se pudo abrir el archivo."));
        else
            QCOMPARE(abiertas.first(), QUrl::fromEncoded(ubicacion));
    }

    // ------------------------------------------------------------ history

    void historialVacio()
    {
        // An empty history still shows the sheet, with a title and no options, and nothing on the
        // screen changes.
        servicio->siempre("/api/ia/conversaciones", 200, "[]");
        auto e = pantalla();
        esperar(e->_historial());
        QCOMPARE(ui->eleccionesPedidas.size(), 1);
        QCOMPARE(ui->eleccionesPedidas.first().titulo, QStringLiteral("Aún no hay conversaciones."));
        QVERIFY(ui->eleccionesPedidas.first().opciones.isEmpty());
        QVERIFY(e->mensajes().isEmpty());
        QCOMPARE(e->conversacionId(), std::nullopt);
    }

    void historialReemplazaLaConversacion()
    {
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        // The numeric id 4 must come back as the option key "4". Options keep the service's order.
        servicio->siempre("/api/ia/conversaciones", 200, R"([{"id":4,"titulo":"Presupuesto"},{"id":"3","titulo":"Otra"}])");
        servicio->siempre("/api/ia/conversaciones/4", 200, R"({"id":"4","mensajes":[
            {"rol":"usuario","texto":"viejo"},{"rol":"asistente","texto":"respuesta vieja","fuentes":[]}]})");
        auto e = pantalla();
        e->setPregunta("actual");
        esperar(e->_enviar());
        // Choosing conversation 4 replaces the current conversation.
        ui->elecciones.enqueue(QStringLiteral("4"));
        esperar(e->_historial());
        const auto &pedida = ui->eleccionesPedidas.first();
        QVERIFY(pedida.enHoja);
        QCOMPARE(pedida.opciones.size(), 2);
        QCOMPARE(pedida.opciones.at(0).clave, QStringLiteral("4"));
        QCOMPARE(pedida.opciones.at(0).texto, QStringLiteral("Presupuesto"));
        QCOMPARE(roles(*e), (QStringList{"usuario:viejo", "asistente:respuesta vieja"}));
        QCOMPARE(e->conversacionId(), std::optional<QString>("4"));
        // A reopened answer can be reported, because the conversation id is now set.
        QVERIFY(e->modelo()->burbuja(1).reportable);
        e->setPregunta("sigo");
        esperar(e->_enviar());
        // The next question continues the reopened conversation.
        QCOMPARE(cuerpoPregunta(1).value("conversacion_id").toString(), QStringLiteral("4"));
    }

    void historialSinMensajes()
    {
        servicio->siempre("/api/ia/conversaciones", 200, R"([{"id":"8","titulo":"x"}])");
        // A conversation without "mensajes" opens empty but still becomes the current one.
        servicio->siempre("/api/ia/conversaciones/8", 200, R"({"id":"8"})");
        ui->elecciones.enqueue(QStringLiteral("8"));
        auto e = pantalla();
        esperar(e->_historial());
        QVERIFY(e->vacio());
        QCOMPARE(e->conversacionId(), std::optional<QString>("8"));
    }

    void historialDescartadoOFallido()
    {
        servicio->siempre("/api/ia/conversaciones", 200, R"([{"id":"8","titulo":"x"}])");
        servicio->siempre("/api/ia/conversaciones/8", 404, R"({"error":"La conversación no existe."})");
        auto e = pantalla();
        // Nothing is queued, so the sheet is dismissed. No conversation is fetched.
        esperar(e->_historial()); // dismissed
        QCOMPARE(servicio->pedidosA("/api/ia/conversaciones/8").size(), 0);
        QVERIFY(e->mensajes().isEmpty());
        ui->elecciones.enqueue(QStringLiteral("8"));
        esperar(e->_historial());
        // The 404 text is shown as an error bubble, and no conversation is set.
        QCOMPARE(roles(*e), QStringList{"error:La conversación no existe."});
        QCOMPARE(e->conversacionId(), std::nullopt);
    }

    void nuevaConversacion()
    {
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        auto e = pantalla();
        // Area 2 is chosen and a question answered before starting over.
        e->elegirArea("2");
        e->setPregunta("a");
        esperar(e->_enviar());
        // `nueva` clears the messages and the conversation id. It keeps the chosen area and the
        // consent already given.
        e->nueva();
        QVERIFY(e->vacio());
        QCOMPARE(e->conversacionId(), std::nullopt);
        QCOMPARE(e->areaElegida(), std::optional<QString>("2"));
        QVERIFY(e->permitido());
    }

    // ------------------------------------------------------------ reports

    void reporte_data()
    {
        // Each reason is sent, and the notice that follows is checked. Dismissing sends nothing
        // and shows no notice. A service error gives a notice prefixed with "ERROR". A 401 gives
        // the expiry notice without going to LoginPage, unlike a question.
        QTest::addColumn<std::optional<QString>>("motivo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("avisos");
        QTest::newRow("privada") << std::optional<QString>("privada") << 200
                                 << QStringList{"Gracias. Revisaremos la respuesta."};
        QTest::newRow("ofensiva") << std::optional<QString>("ofensiva") << 200
                                  << QStringList{"Gracias. Revisaremos la respuesta."};
        QTest::newRow("descartado") << std::optional<QString>() << 200 << QStringList{};
        QTest::newRow("fallo del servicio") << std::optional<QString>("otro") << 404
                                            << QStringList{"ERROR La conversación no existe."};
        QTest::newRow("sesion expirada sin volver al ingreso") << std::optional<QString>("falsa") << 401
                                                               << QStringList{"ERROR Su sesión expiró. Inicie sesión de nuevo."};
    }
    void reporte()
    {
        QFETCH(std::optional<QString>, motivo);
        QFETCH(int, estado);
        almacen->datos.insert("pref_ia_permiso", "OpenAI|Anthropic");
        // A 200 answers with ok. Any other status answers with the error text expected in the
        // notice.
        servicio->siempre("/api/ia/reportar", estado,
                          estado == 200 ? QByteArray(R"({"ok":true})") : QByteArray(R"({"error":"La conversación no existe."})"));
        auto e = pantalla();
        e->setPregunta("a");
        esperar(e->_enviar());
        // An empty optional makes the sheet count as dismissed.
        ui->elecciones.enqueue(motivo);
        // Index 1 is the answer to the question above. The report runs asynchronously, hence the
        // polling that follows.
        e->reportar(1);
        QTRY_COMPARE(ui->eleccionesPedidas.size(), 1);
        const auto &hoja = ui->eleccionesPedidas.first();
        QCOMPARE(hoja.titulo, QStringLiteral("Reportar respuesta"));
        QCOMPARE(hoja.encabezado, QStringLiteral("Quien administra vexo verá esta respuesta."));
        QStringList claves, textos;
        for (const auto &o : hoja.opciones) {
            claves << o.clave;
            textos << o.texto;
        }
        // The reason keys and labels must appear in exactly this order.
        QCOMPARE(claves, (QStringList{"ofensiva", "falsa", "privada", "otro"}));
        QCOMPARE(textos, (QStringList{"Es ofensiva o dañina", "Es falsa o engañosa", "Muestra datos que no debería",
                                      "Otro motivo"}));
        QFETCH(QStringList, avisos);
        QTRY_COMPARE(ui->avisos, avisos);
        if (motivo) {
            // The body carries conversation 5, the raw text with its Markdown, and the chosen
            // reason.
            QCOMPARE(QJsonDocument::fromJson(servicio->pedidosA("/api/ia/reportar").value(0).cuerpo).object(),
                     (QJsonObject{{"conversacion_id", "5"}, {"texto", "**Encontré** 1 archivo"}, {"motivo", *motivo}}));
        } else {
            // The short wait lets any stray request reach the responder before the test asserts
            // there was none.
            QTest::qWait(100);
            QCOMPARE(servicio->pedidosA("/api/ia/reportar").size(), 0);
        }
        // A report never changes the navigation stack or adds messages, even when it fails.
        QCOMPARE(Navegador::i().pila(), QStringList{"InicioPage"});
        QCOMPARE(e->mensajes().size(), 2);
    }
};

// `QTEST_MAIN` provides the application object and event loop that the screen runs on.
QTEST_MAIN(TstPantallaAsistente)
#include "tst_pantalla_asistente.moc"
