// What rows, cards, prompts and the options sheet show, from plain functions.

#include "files/archivos_page.h"
#include "files/rutinas.h"
#include "files/tipos_archivo.h"
#include "platform/interaccion_qml.h"
#include "shell/estilo.h"
#include "service/fallos.h"

#include <QTest>

// Calls presentation helpers directly, with no service, window or QML engine.
class TstPresentacion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Zero or negative sizes show a dash. Below 1024 the size shows as whole bytes; above, it is
    // divided by 1024 per unit and shown with one decimal.
    void pesoTexto_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        // Zero shows the dash, not "0 B".
        QTest::newRow("cero") << qint64(0) << "—";
        QTest::newRow("negativo") << qint64(-5) << "—";
        // Whole bytes, no decimal.
        QTest::newRow("1") << qint64(1) << "1 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1075") << qint64(1075) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // 1997 / 1024 = 1.95, which rounds up to "2.0 KB". Likewise 1075 / 1024 = 1.05 shows as
        // "1.0 KB".
        QTest::newRow("redondeo hacia arriba") << qint64(1997) << "2.0 KB";
        // The unit is picked from the raw count, so 1048575 bytes stays in KB: 1023.999 rounds to
        // a displayed "1024.0 KB".
        QTest::newRow("justo bajo 1 MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("10 GB") << qint64(10) * 1024 * 1024 * 1024 << "10.0 GB";
        // GB is the largest unit: 1024^4 bytes shows as 1024.0 GB.
        QTest::newRow("sin unidad mayor") << qint64(1024) * 1024 * 1024 * 1024 << "1024.0 GB";
    }
    void pesoTexto()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        QCOMPARE(peso(bytes), texto);
    }

    // The grid never has fewer than 2 or more than 8 columns, and steps up at fixed widths: 569
    // gives 2 and 570 gives 3; 1519 gives 7 and 1520 gives 8.
    void columnasPorAncho_data()
    {
        QTest::addColumn<qreal>("ancho");
        QTest::addColumn<int>("columnas");
        // A zero width still gives the minimum of 2.
        QTest::newRow("0") << qreal(0) << 2;
        QTest::newRow("300") << qreal(300) << 2;
        QTest::newRow("569") << qreal(569) << 2;
        QTest::newRow("570") << qreal(570) << 3;
        QTest::newRow("1000") << qreal(1000) << 5;
        QTest::newRow("1519") << qreal(1519) << 7;
        QTest::newRow("1520") << qreal(1520) << 8;
        QTest::newRow("2000") << qreal(2000) << 8;
    }
    void columnasPorAncho()
    {
        QFETCH(qreal, ancho);
        QFETCH(int, columnas);
        QCOMPARE(columnasCuadricula(ancho), columnas);
    }

    // The icon and colour come from the last extension, read without regard to case. No dot, or a
    // trailing dot, gives the generic file icon, and a folder ignores its extension.
    void iconoPorTipo_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("carpeta");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<QString>("color");
        // ".JPG" matches like ".jpg".
        QTest::newRow("extensión en mayúsculas") << "PHOTO.JPG" << false << "image" << "#ffec4899";
        QTest::newRow("sin punto") << "LEEME" << false << "insert_drive_file" << "#ff64748b";
        // Only ".gz" counts in "archive.tar.gz".
        QTest::newRow("solo la última") << "archive.tar.gz" << false << "folder_zip" << "#ff78716c";
        QTest::newRow("termina en punto") << "nota." << false << "insert_drive_file" << "#ff64748b";
        // A folder named like a PDF still gets the folder icon and colour.
        QTest::newRow("carpeta .pdf") << "informes.pdf" << true << "folder" << "#ff3b6cf6";
        QTest::newRow("pdf") << "a.pdf" << false << "picture_as_pdf" << "#ffef4444";
        QTest::newRow("vídeo") << "v.webm" << false << "movie" << "#fff97316";
        QTest::newRow("audio") << "c.m4a" << false << "music_note" << "#ff14b8a6";
        QTest::newRow("hoja") << "t.csv" << false << "table_chart" << "#ff16a34a";
        QTest::newRow("texto") << "t.rtf" << false << "description" << "#ff6366f1";
        // ".md" is not among the text extensions and falls back to the generic icon.
        QTest::newRow("md es otro") << "t.md" << false << "insert_drive_file" << "#ff64748b";
    }
    void iconoPorTipo()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, carpeta);
        QFETCH(QString, icono);
        QFETCH(QString, color);
        VexoItem it;
        it.nombre = nombre;
        it.esCarpeta = carpeta;
        QCOMPARE(iconoTipo(it), icono);
        // The colour is compared in #AARRGGBB form, so the alpha must be fully opaque too.
        QCOMPARE(colorTipo(nombre, carpeta).name(QColor::HexArgb), color);
    }

    // Dates show as dd/MM/yyyy with zero-padded day and month.
    void fechaConCeros()
    {
        QCOMPARE(ArchivosPageState::_fecha(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime)),
                 QStringLiteral("05/03/2024"));
        // Shown in local time: a UTC instant near midnight follows the local date.
        const QDateTime utc(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
        // The expected date is built the same way from the local conversion, so the check holds in
        // any time zone.
        QCOMPARE(ArchivosPageState::_fecha(utc), utc.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")));
    }

    // The initial selection ends before the last dot. With no dot, or only a leading one, it
    // covers the whole name.
    void seleccionDelTextoInicial_data()
    {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<int>("fin");
        // "informe.final.pdf": the last dot is at index 13, so only ".pdf" is left unselected.
        QTest::newRow("dos puntos") << "informe.final.pdf" << 13;
        QTest::newRow("sin punto") << "LEEME" << 5;
        // A leading dot alone does not count as an extension: ".bashrc" selects all 7 characters.
        QTest::newRow("punto inicial") << ".bashrc" << 7;
        QTest::newRow("vacío") << "" << 0;
        // "nota." selects the first 4 characters, leaving the trailing dot out.
        QTest::newRow("termina en punto") << "nota." << 4;
    }
    void seleccionDelTextoInicial()
    {
        QFETCH(QString, inicial);
        QFETCH(int, fin);
        QCOMPARE(finSeleccionInicial(inicial), fin);
    }

    // Options sheet per scope and ownership. Flags: c folder, p own, v has vista,
    // e has preview; E the company is known.
    void entradasDeOpciones_data()
    {
        // The keys are compared in order, so the order of the sheet is part of the test: ver,
        // descargar, enlace, area, then renombrar and eliminar, or reportar and bloquear.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("ambito");
        QTest::addColumn<bool>("empresa");
        QTest::addColumn<QStringList>("claves");
        // A file owned by someone else in compartido: ver because it has a vista, enlace because
        // it has a preview, then reportar and bloquear.
        QTest::newRow("ajeno en compartido") << "ve" << "compartido" << true
                                             << QStringList{"ver", "descargar", "enlace", "reportar", "bloquear"};
        // Without a vista there is no ver, and without a preview there is no enlace.
        QTest::newRow("ajeno en compartido sin vista ni preview") << "" << "compartido" << true
                                                                  << QStringList{"descargar", "reportar", "bloquear"};
        // Own items get renombrar and eliminar instead of reportar and bloquear. In compartido
        // there is no area, even with a known company.
        QTest::newRow("propio en compartido") << "pe" << "compartido" << true
                                              << QStringList{"descargar", "enlace", "renombrar", "eliminar"};
        // Outside compartido an item owned by someone else offers area but not bloquear.
        QTest::newRow("ajeno en nas") << "e" << "nas" << true << QStringList{"descargar", "enlace", "area", "reportar"};
        QTest::newRow("propio sin empresa") << "pve" << "" << false
                                            << QStringList{"ver", "descargar", "enlace", "renombrar", "eliminar"};
        // Folders never offer ver, descargar or enlace, even when the preview flag is set.
        QTest::newRow("carpeta propia") << "cpe" << "" << true << QStringList{"area", "renombrar", "eliminar"};
        QTest::newRow("carpeta propia sin empresa") << "cp" << "" << false << QStringList{"renombrar", "eliminar"};
        // A folder owned by someone else in compartido keeps only reportar and bloquear.
        QTest::newRow("carpeta ajena en compartido") << "ce" << "compartido" << true << QStringList{"reportar", "bloquear"};
    }
    // Builds the item from the row's flags, with the name fixed to "x.txt", and compares the
    // option keys in order.
    void entradasDeOpciones()
    {
        QFETCH(QString, item);
        QFETCH(QString, ambito);
        QFETCH(bool, empresa);
        QFETCH(QStringList, claves);
        VexoItem it;
        it.nombre = QStringLiteral("x.txt");
        it.esCarpeta = item.contains('c');
        it.propio = item.contains('p');
        if (item.contains('v'))
            it.vista = QStringLiteral("texto");
        if (item.contains('e'))
            it.preview = QStringLiteral("abc");
        QStringList real;
        // Only the keys are compared; the texts and danger flags are checked by the next test.
        for (const OpcionEleccion &o : entradasOpciones(it, ambito, empresa))
            real.append(o.clave);
        QCOMPARE(real, claves);
    }

    // With a default item in the own scope and a known company, the sheet ends in "Eliminar", and
    // only that last entry is marked as dangerous.
    void eliminarEnColorDeError()
    {
        VexoItem it;
        const QList<OpcionEleccion> e = entradasOpciones(it, {}, true);
        QCOMPARE(e.last().texto, QStringLiteral("Eliminar"));
        QVERIFY(e.last().peligro);
        for (qsizetype k = 0; k + 1 < e.size(); ++k)
            QVERIFY(!e.at(k).peligro);
    }

    // The built-in viewer takes only a "texto" vista or an "imagen" whose last extension is
    // drawable. SVG and ICO are left out, in either letter case.
    void visorSoloParaTextoEImagenesDibujables_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("vista");
        QTest::addColumn<bool>("enVisor");
        QTest::newRow("texto") << "a.txt" << "texto" << true;
        QTest::newRow("png") << "photo.png" << "imagen" << true;
        // ".SVG" is excluded like ".svg".
        QTest::newRow("SVG") << "logo.SVG" << "imagen" << false;
        QTest::newRow("ico") << "favicon.ico" << "imagen" << false;
        // Only the last extension counts, so "a.svg.png" is a PNG.
        QTest::newRow("svg en medio") << "a.svg.png" << "imagen" << true;
        QTest::newRow("otra vista") << "a.pdf" << "pdf" << false;
        // With no vista set the item is not shown in the viewer, whatever its name.
        QTest::newRow("sin vista") << "a.txt" << "" << false;
    }
    void visorSoloParaTextoEImagenesDibujables()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, vista);
        QFETCH(bool, enVisor);
        VexoItem it;
        it.nombre = nombre;
        if (!vista.isEmpty())
            it.vista = vista;
        QCOMPARE(seVeEnVisor(it), enVisor);
    }

    // Maps each kind of upload failure to the reason shown for it. The service's own message
    // passes through, and local file and connection failures get fixed texts.
    void razonDeUnaSubidaFallida_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("razon");
        QTest::newRow("mensaje del servicio") << 0 << "No tiene espacio suficiente en su plan.";
        // The "es una carpeta" detail gets extra advice to upload the files the folder contains.
        QTest::newRow("carpeta soltada") << 1 << "es una carpeta; suba los archivos que contiene";
        // Any other file detail, such as "Permission denied", gives the generic unreadable-file
        // reason and hides the system text.
        QTest::newRow("archivo ilegible") << 2 << "no se pudo leer el archivo";
        QTest::newRow("conexión") << 3 << "error de conexión";
    }
    void razonDeUnaSubidaFallida()
    {
        QFETCH(int, tipo);
        QFETCH(QString, razon);
        std::exception_ptr fallo;
        switch (tipo) {
        // The status 413 does not appear in the reason; only the message does.
        case 0: fallo = std::make_exception_ptr(ApiError("No tiene espacio suficiente en su plan.", 413)); break;
        case 1: fallo = std::make_exception_ptr(FalloArchivo("es una carpeta")); break;
        case 2: fallo = std::make_exception_ptr(FalloArchivo("Permission denied")); break;
        default: fallo = std::make_exception_ptr(FalloConexion("Connection refused")); break;
        }
        // The failure is passed as an exception_ptr, so razonSubida must rethrow it and tell the
        // failure types apart.
        QCOMPARE(ArchivosPageState::razonSubida(fallo), razon);
    }
};

// A full application object is created, so QColor and the page state work as in the app.
QTEST_MAIN(TstPresentacion)
#include "tst_presentacion.moc"
