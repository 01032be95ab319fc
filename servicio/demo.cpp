/*
 * Seeds a demo company with two members, three areas, personal and shared files, and one person
 * without a company, all inside one transaction. The `Demo` helper binds the service and a single
 * timestamp. Files are first written as blobs under the service's blob folder and then recorded
 * with `crearItem`. `prepararDemo` takes the database lock, creates each part only when its
 * accounts are missing, commits, and only then rebuilds the search index from the committed rows.
 * The images and the PDF are generated in memory, so the demo needs no files on disk besides the
 * blobs it writes.
 */
#include "demo.h"

#include <cmath>
#include <fstream>

#include "auth.h"
#include "indice_ia.h"
#include "items.h"
#include "png.h"
#include "servicio.h"

namespace vexo {

namespace {

// Helpers bound to one service. `ahora` is read once at construction, so item dates differ only by
// their hour offsets.
struct Demo {
  Servicio& s;
  int64_t ahora = vexo::ahora();

  Db& db() { return s.db(); }

  // Builds a personal destination: the same field order as `nas` below, but with no company and an
  // empty last field.
  Destino propio(int64_t persona, std::optional<int64_t> carpeta = std::nullopt) {
    return Destino{carpeta, persona, std::nullopt, ""};
  }
  Destino nas(int64_t persona, int64_t empresa, std::optional<int64_t> carpeta = std::nullopt) {
    return Destino{carpeta, persona, empresa, "nas"};
  }

  // Creates a folder with size 0 and no blob, dated `horas` hours back. For example, 72 gives
  // ahora − 259200.
  int64_t carpeta(const Destino& d, const std::string& nombre, int horas) {
    return crearItem(db(), d, true, nombre, 0, "", ahora - horas * 3600);
  }

  // Picks a fresh random blob name, writes the bytes, and only then records the item with the
  // content's byte size.
  int64_t archivo(const Destino& d, const std::string& nombre, const std::string& contenido, int horas) {
    const std::string blob = aleatorio(18);
    std::ofstream f(s.carpetaBlobs() / blob, std::ios::binary | std::ios::trunc);
    f.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    f.close();
    // The stream state after close covers both a failed open and a failed write. Throwing here
    // means no item row is created for that blob.
    if (!f) throw std::runtime_error("no se pudo escribir un archivo de demostración");
    return crearItem(db(), d, false, nombre, static_cast<int64_t>(contenido.size()), blob, ahora - horas * 3600);
  }

  void compartir(int64_t item, int64_t de, int64_t para) {
    // A share rejected by the table's constraints is skipped instead of failing.
    db().ejecutar("INSERT OR IGNORE INTO compartidos (item_id, de_id, para_id) VALUES (?1, ?2, ?3)", item, de, para);
  }

  // The `leer` flag decides whether the area's items enter the search index. `ultimoId` is only
  // reliable because `prepararDemo` holds the lock, so no other insert can come in between.
  int64_t area(int64_t empresa, const std::string& nombre, bool leer) {
    db().ejecutar("INSERT INTO areas (empresa_id, nombre, leer) VALUES (?1, ?2, ?3)", empresa, nombre, leer);
    return db().ultimoId();
  }

  // Putting a folder in an area also covers its subtree, because the index code walks down
  // `carpeta_id` from area items.
  void enArea(int64_t item, int64_t area) { db().ejecutar("UPDATE items SET area_id = ?1 WHERE id = ?2", area, item); }
};

// A 96×64 image. The `y > 44` test comes first, so rows below 44 are a dark band that cuts off the
// lower part of the radius-14 disc centred at (48,40). Channel values stay within a byte: y ≤ 63
// gives at most 153.
std::string atardecer() {
  return png(96, 64, [](int x, int y) {
    const bool sol = (x - 48) * (x - 48) + (y - 40) * (y - 40) < 14 * 14;
    if (y > 44) return Rgb{20, 40, static_cast<uint8_t>(90 + y)};
    if (sol) return Rgb{255, 220, 90};
    return Rgb{static_cast<uint8_t>(250 - y), static_cast<uint8_t>(120 + y), static_cast<uint8_t>(60 + 2 * y)};
  });
}

std::string montana() {
  return png(96, 64, [](int x, int y) {
    // The slope's edge row. At x=40 the top is row 14; at x=50 it is row 24. Pixels below it are
    // ground, and the first five rows under it stay white only while y < 28.
    const int cima = 14 + std::abs(x - 40);
    if (y > cima) return y < cima + 6 && y < 28 ? Rgb{245, 245, 250} : Rgb{70, 110, 80};
    return Rgb{150, 200, 250};
  });
}

// A 64×64 mark: a ring between radii 16 and 26, a lighter inner disc, and white outside. Squared
// distances avoid square roots.
std::string marca() {
  return png(64, 64, [](int x, int y) {
    const int dx = x - 32, dy = y - 32;
    const int r2 = dx * dx + dy * dy;
    if (r2 < 26 * 26 && r2 > 16 * 16) return Rgb{59, 108, 246};
    if (r2 <= 16 * 16) return Rgb{90, 169, 255};
    return Rgb{255, 255, 255};
  });
}

// A small, valid one-page PDF.
std::string contratoPdf() {
  // The page's content stream draws one text line with font F1 at size 18, at point (60,760).
  const std::string contenido = "BT /F1 18 Tf 60 760 Td (Contrato de servicios - Acme) Tj ET";
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> posiciones;
  // Records each object's byte offset before appending it, and numbers objects by call order. The
  // references such as "2 0 R" and "5 0 R" therefore depend on this exact order.
  auto objeto = [&](const std::string& cuerpo) {
    posiciones.push_back(pdf.size());
    pdf += std::to_string(posiciones.size()) + " 0 obj\n" + cuerpo + "\nendobj\n";
  };
  objeto("<< /Type /Catalog /Pages 2 0 R >>");
  objeto("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objeto(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>");
  // /Length is the byte count of the content alone, not the newlines around it.
  objeto("<< /Length " + std::to_string(contenido.size()) + " >>\nstream\n" + contenido + "\nendstream");
  objeto("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Offset of the xref table, written after startxref at the end.
  const size_t xref = pdf.size();
  // The table has one entry more than the objects: entry 0 is the free head. Here that makes 6
  // entries.
  pdf += "xref\n0 " + std::to_string(posiciones.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t p : posiciones) {
    char linea[24];
    // Each entry must be exactly 20 bytes: a 10-digit offset, space, generation, space, "n",
    // space, newline. The 24-byte buffer leaves room for the terminator.
    std::snprintf(linea, sizeof linea, "%010zu 00000 n \n", p);
    pdf += linea;
  }
  pdf += "trailer\n<< /Size " + std::to_string(posiciones.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void crearAcme(Demo& d) {
  Db& db = d.db();
  // Reuses a company of that name if one exists. The people are created unconditionally, so the
  // caller must guard against running this twice.
  const auto existente = empresaPorNombre(db, "Acme");
  const int64_t acme = existente ? *existente : crearEmpresa(db, "Acme");
  const int64_t ana = crearPersona(db, "ana@vexo.test", "Ana María", hashClave("vexo-demo-1"), acme, true, "10203040");
  const int64_t beto =
      crearPersona(db, "beto@vexo.test", "Beto Ruiz", hashClave("vexo-demo-2"), acme, false, "50607080");

  // Only this first area is readable, so only its items and their subtrees reach the search index.
  const int64_t contabilidad = d.area(acme, "Contabilidad", true);
  const int64_t legal = d.area(acme, "Legal", false);
  d.area(acme, "Marketing", false);

  // Ana's own files.
  const int64_t documentos = d.carpeta(d.propio(ana), "Documentos", 72);
  d.archivo(d.propio(ana, documentos), "presupuesto 2026.csv",
            "concepto,enero,febrero,marzo\nalquiler,1200,1200,1200\nsueldos,8400,8400,8650\n"
            "publicidad,300,450,500\n",
            70);
  d.archivo(d.propio(ana, documentos), "acta reunión.txt",
            "Acta de la reunión del equipo\n\nAsistentes: Ana, Beto.\nAcuerdos:\n"
            "- Cerrar el presupuesto de marzo.\n- Revisar el contrato con el proveedor.\n",
            50);
  // With the folder in the readable area, both files created inside it become searchable.
  d.enArea(documentos, contabilidad);
  const int64_t fotos = d.carpeta(d.propio(ana), "Fotos", 60);
  d.archivo(d.propio(ana, fotos), "atardecer.png", atardecer(), 59);
  d.archivo(d.propio(ana, fotos), "montaña.png", montana(), 58);
  d.archivo(d.propio(ana, fotos), "logo.png", marca(), 57);
  d.archivo(d.propio(ana), "notas.txt",
            "Notas\n\n- Llamar a Beto por las facturas.\n- Preparar el informe trimestral.\n", 5);
  d.archivo(d.propio(ana), "informe.md",
            "# Informe trimestral\n\nLas ventas crecieron un **12 %** respecto al trimestre anterior.\n\n"
            "## Próximos pasos\n\n1. Ampliar el equipo de soporte.\n2. Renovar el contrato de oficina.\n",
            24);
  const int64_t contrato = d.archivo(d.propio(ana), "contrato.pdf", contratoPdf(), 30);
  // The contract sits in a non-readable area, so it stays out of the index.
  d.enArea(contrato, legal);

  // The company's shared storage.
  const int64_t proyectos = d.carpeta(d.nas(ana, acme), "Proyectos", 100);
  // Company storage holds items from either person under the same company id.
  d.archivo(d.nas(ana, acme, proyectos), "plan.md",
            "# Plan del proyecto Atlas\n\nEntrega prevista: junio.\nResponsable: Ana María.\n", 90);
  d.archivo(d.nas(beto, acme, proyectos), "manual.txt",
            "Manual de uso del escáner de la oficina.\n1. Encender.\n2. Elegir la carpeta.\n", 80);
  const int64_t facturas =
      d.archivo(d.nas(beto, acme), "facturas.csv", "numero,cliente,total\n1001,Globex,1500\n1002,Initech,980\n", 40);
  // This file is directly in the readable area, so it is indexed even though it has no folder.
  d.enArea(facturas, contabilidad);

  // What Beto shared with Ana.
  const int64_t compartida = d.carpeta(d.propio(beto), "Compartida con Ana", 48);
  d.archivo(d.propio(beto, compartida), "lista.txt", "Lista de compras de la oficina\n- papel\n- café\n- tóner\n", 47);
  const int64_t sub = d.carpeta(d.propio(beto, compartida), "Borradores", 46);
  d.archivo(d.propio(beto, sub), "borrador.md", "# Borrador\n\nIdeas para la campaña de primavera.\n", 45);
  const int64_t presentacion =
      d.archivo(d.propio(beto), "presentación.txt", "Presentación de resultados\n\nDiapositiva 1: ventas.\n", 20);
  // The only file with no share, so it stays visible to its owner alone.
  d.archivo(d.propio(beto), "privado.txt", "Solo para Beto.\n", 10);
  // Shares are recorded after all items exist: a folder and a single file, both from `beto` to
  // `ana`.
  d.compartir(compartida, beto, ana);
  d.compartir(presentacion, beto, ana);
}

}  // namespace

void prepararDemo(Servicio& s) {
  // The lock is taken before the transaction opens, so no handler can interleave between the
  // existence checks and the inserts.
  auto candado = s.db().bloquear();
  Demo d{s};
  Db::Transaccion t(s.db());
  // The company part runs only when both accounts are missing. If just one exists, it is skipped
  // rather than half-duplicated.
  if (!personaPorCorreo(s.db(), "ana@vexo.test") && !personaPorCorreo(s.db(), "beto@vexo.test")) crearAcme(d);
  if (!personaPorCorreo(s.db(), "carla@vexo.test")) {
    // This person has no company, so `buscarIa` returns nothing for her.
    const int64_t carla =
        crearPersona(s.db(), "carla@vexo.test", "Carla", hashClave("vexo-demo-3"), std::nullopt, false);
    d.archivo(d.propio(carla), "bienvenida.txt", "¡Hola, Carla! Este es su espacio en Vexo.\n", 1);
  }
  // Committed before the rebuild, which then reads every row just created. The rebuild runs on
  // every call, even when nothing new was added.
  t.confirmar();
  reconstruirIndiceIa(s.db(), s.carpetaBlobs());
}

// The listed passwords must match the ones hashed in `crearAcme` and `prepararDemo`.
std::string cuentasDemo() {
  return "Cuentas de demostración:\n"
         "  ana@vexo.test    clave vexo-demo-1  (Ana María, empresa Acme, gestiona áreas)\n"
         "  beto@vexo.test   clave vexo-demo-2  (Beto Ruiz, empresa Acme)\n"
         "  carla@vexo.test  clave vexo-demo-3  (Carla, sin empresa)\n";
}

}  // namespace vexo
