// End to end against a started vexo-servicio: Ana creates an area, switches AI
// reading on, classifies a file into it from the files screen and finds it in
// the area screen; Beto sees the areas without management.

#include "areas/area_page.h"
#include "areas/areas_page.h"
#include "esperar.h"
#include "files/archivos_page.h"
#include "interaccion_guion.h"
#include "servicio_local.h"
#include "service/api.h"

#include <QTest>

// Runs against a real service process started once for the whole case, and logs in through the
// real Api. The scripted interaction `ui` answers the screens' dialogs from its queues (texts,
// confirmations, choices) and records every prompt in `pedidos` and every notice in `avisos`.
class TstFlujoAreas : public QObject {
    Q_OBJECT
    std::unique_ptr<ServicioLocal> servicio;
    InteraccionGuion ui;

    // Looks up an area by name in the screen's current list. A list not yet loaded counts as
    // empty, so nullopt means either "not loaded" or "no such name". With duplicate names the
    // first one listed wins.
    static std::optional<Area> area(const AreasPageState &e, const QString &nombre)
    {
        for (const Area &a : e.listaAreas().value_or(QList<Area>{})) {
            if (a.nombre == nombre)
                return a;
        }
        return std::nullopt;
    }
    // Installs a fresh Api with an in-memory store, pointed at the started service, and then logs
    // in. Each test therefore runs under its own account's session rather than the previous
    // test's.
    void entrar(const QString &correo, const QString &clave)
    {
        Api::instalar(new Api(servicio->base(), std::make_shared<AlmacenMemoria>()));
        esperar(Api::i().login(correo, clave));
    }

private Q_SLOTS:
    void initTestCase()
    {
        servicio = std::make_unique<ServicioLocal>(VEXO_SERVICIO_BIN);
        // An empty base address means the process never came up; every later step would fail less
        // clearly.
        QVERIFY2(!servicio->base().isEmpty(), "vexo-servicio did not start");
        // Registered before any screen opens a dialog, so dialogs read from `ui`'s queues instead
        // of waiting for a person. Unregistered at the end so nothing keeps pointing at the
        // member.
        instalarInteraccion(&ui);
    }
    void cleanupTestCase() { instalarInteraccion(nullptr); }

    void crearActivarClasificarYVer()
    {
        entrar("ana@vexo.test", "vexo-demo-1");
        AreasPageState areas;
        esperar(areas._cargar());
        QVERIFY(areas.gestionar());
        // Relies on the service's seeded data: an area named Contabilidad with reading already on.
        QVERIFY(area(areas, "Contabilidad") && area(areas, "Contabilidad")->leer);

        // Queued before `_crear` because the name dialog it opens takes the next queued text.
        ui.textos.enqueue("Contratos");
        esperar(areas._crear());
        QCOMPARE(ui.avisos.last(), QStringLiteral("Área creada"));
        std::optional<Area> contratos = area(areas, "Contratos");
        QVERIFY(contratos && !contratos->leer);

        ui.confirmaciones.enqueue(true);
        esperar(areas._leer(*contratos, true));
        QCOMPARE(ui.avisos.last(), QStringLiteral("Sus archivos quedaron en cola para leerse"));
        // The last prompt is the reading confirmation, whose text names the providers the service
        // reports.
        QVERIFY(ui.pedidos.last().contains("se enviará a Quiren y a OpenAI, Anthropic para buscar"));
        QVERIFY(area(areas, "Contratos")->leer);

        // From the files screen: "Área" on contrato.pdf, choosing Contratos.
        ArchivosPageState archivos;
        esperar(archivos._cargar());
        VexoItem contrato;
        for (const VexoItem &it : archivos.elementos()) {
            if (it.nombre == "contrato.pdf")
                contrato = it;
        }
        // A default VexoItem has an empty id, so an empty id here means contrato.pdf was not
        // listed.
        QVERIFY(!contrato.id.isEmpty());
        // The area picker opened by `_elegirArea` takes this queued id as its choice.
        ui.elecciones.enqueue(contratos->id);
        esperar(archivos._elegirArea(contrato));

        AreaPageState una;
        una.setAreaId(contratos->id);
        una.setNombre(contratos->nombre);
        esperar(una._traer());
        QCOMPARE(una.fase(), QStringLiteral("lista"));
        QCOMPARE(una.items().size(), 1);
        QCOMPARE(una.items().first().nombre, QStringLiteral("contrato.pdf"));
        // A file of one's own is described as "Mis archivos · " followed by its size.
        QVERIFY(una.filas().first().toMap().value("detalle").toString().startsWith(QStringLiteral("Mis archivos · ")));

        // Deleting it leaves the file where it was, without an area.
        ui.confirmaciones.enqueue(true);
        // Looked up again because the list was reloaded after each change.
        esperar(areas._borrar(*area(areas, "Contratos")));
        QCOMPARE(ui.avisos.last(), QStringLiteral("Área borrada"));
        QVERIFY(!area(areas, "Contratos"));
        esperar(archivos._cargar());
        bool sigue = false;
        for (const VexoItem &it : archivos.elementos())
            sigue = sigue || (it.nombre == "contrato.pdf" && !it.areaId);
        QVERIFY(sigue);
    }

    void quienNoGestionaNoPuedeCambiarNada()
    {
        // This account may see the areas but not manage them.
        entrar("beto@vexo.test", "vexo-demo-2");
        AreasPageState areas;
        esperar(areas._cargar());
        QVERIFY(!areas.gestionar());
        QVERIFY(area(areas, "Legal"));
        // Even a change forced past the screen is refused by the service and reloaded.
        esperar(areas._hacer([]() { return Api::i().crearArea("Intrusa"); }, "Área creada"));
        QCOMPARE(ui.avisos.last(), QStringLiteral("ERROR No tiene permiso para gestionar las áreas."));
        QVERIFY(!area(areas, "Intrusa"));
    }
};

QTEST_MAIN(TstFlujoAreas)
#include "tst_flujo_areas.moc"
