// Public addresses: signed downloads, thumbnails and the item page behind a share link.
#include <filesystem>
#include <fstream>
#include <memory>

#include "actualizaciones.h"
#include "items.h"
#include "servicio.h"

namespace fs = std::filesystem;

namespace vexo {

namespace {

// Streams a blob from disk with its length, in pieces.
void servirBlob(httplib::Response& res, const fs::path& ruta, const std::string& tipo) {
  // The error_code overload reports a missing file through ec instead of throwing.
  std::error_code ec;
  const auto largo = fs::file_size(ruta, ec);
  // The stream is held by a shared_ptr captured in both lambdas, so it outlives this function and
  // stays open for as long as httplib keeps the providers.
  auto archivo = std::make_shared<std::ifstream>(ruta, std::ios::binary);
  // A file that is missing or cannot be opened gets 404 before any status or header is set.
  if (ec || !*archivo) throw ErrorHttp(404, "El archivo no existe.");
  res.status = 200;
  // An empty file gets plain empty content instead of a provider of length zero.
  if (largo == 0) {
    res.set_content("", tipo);
    return;
  }
  // The declared length becomes the response's Content-Length, and httplib then asks for the
  // content in ranges starting at desde.
  res.set_content_provider(
      static_cast<size_t>(largo), tipo,
      [archivo](size_t desde, size_t cuanto, httplib::DataSink& sumidero) {
        static constexpr size_t kPedazo = 256 * 1024;
        // Each call reads at most 256 KiB, even when httplib asks for more.
        std::vector<char> buffer(std::min(cuanto, kPedazo));
        // clear() resets eof or fail flags left by an earlier short read; otherwise the seek and
        // every later read would fail.
        archivo->clear();
        archivo->seekg(static_cast<std::streamoff>(desde));
        archivo->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto leidos = archivo->gcount();
        // Returning false when nothing was read ends the response instead of sending short data.
        if (leidos <= 0) return false;
        return sumidero.write(buffer.data(), static_cast<size_t>(leidos));
      },
      [archivo](bool) {});
}

std::string pesoTexto(int64_t bytes) {
  const char* unidades[] = {"B", "KB", "MB", "GB", "TB"};
  double valor = static_cast<double>(bytes);
  int u = 0;
  while (valor >= 1024 && u < 4) {
    valor /= 1024;
    ++u;
  }
  char texto[32];
  std::snprintf(texto, sizeof texto, u == 0 ? "%.0f %s" : "%.1f %s", valor, unidades[u]);
  return texto;
}

// The title is escaped here; cuerpo is inserted as is, so callers must escape what they put in it.
void paginaItem(httplib::Response& res, int estado, const std::string& titulo, const std::string& cuerpo) {
  res.status = estado;
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_content(
      "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
          escaparHtml(titulo) +
          " — Vexo</title><style>body{font-family:system-ui,sans-serif;max-width:560px;margin:48px "
          "auto;padding:0 16px;color:#1c1f2a}h1{word-break:break-word}a.boton{display:inline-block;"
          "padding:12px 20px;border-radius:8px;background:#3B6CF6;color:#fff;text-decoration:none}"
          "</style></head><body>" +
          cuerpo + "</body></html>\n",
      kTipoHtml);
}

}  // namespace

void Servicio::rutasDescargas() {
  servidor_.Get(R"(/descargas/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    responder(res, [&] {
      // The pattern's 1 to 18 digits make the unchecked read of the id fit in int64_t.
      const int64_t id = *idDeTexto(req.matches[1].str());
      const auto exp = idDeTexto(req.get_param_value("exp"));
      std::optional<Item> item;
      {
        auto candado = db_->bloquear();
        item = itemPorId(*db_, id);
      }
      // Without the item there is nothing the signature could be checked against.
      if (!exp || (item && !firmaValida(*item, *exp, req.get_param_value("firma"))))
        throw ErrorHttp(403, "El enlace de descarga no es válido o venció.");
      // Folders and items without a stored blob have no file to send.
      if (!item || item->esCarpeta || item->blob.empty()) throw ErrorHttp(404, "El archivo no existe.");

      // Only ver=1 asks for inline display; any other value or none is a download.
      const bool enLinea = req.get_param_value("ver") == "1";
      std::string tipo = tipoContenido(item->nombre);
      const std::string ext = extension(item->nombre);
      // Content shown in place never runs as a page of this origin.
      if (enLinea && (ext == "html" || ext == "htm" || ext == "js" || ext == "svg" || ext == "xml"))
        tipo = "text/plain; charset=utf-8";
      // servirBlob sets the body and status first; the headers that follow are added to that
      // response.
      servirBlob(res, carpetaBlobs() / item->blob, tipo);
      res.set_header("Content-Disposition", disposicion(enLinea, item->nombre));
      res.set_header("X-Content-Type-Options", "nosniff");
      // The sandbox directive also applies to content the browser renders itself, such as PDFs or
      // images.
      res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
      res.set_header("Cache-Control", "private, no-store");
    });
  });

  // Published update files: version.json, its signature and the installers.
  servidor_.Get(R"(/descargas/([A-Za-z0-9][A-Za-z0-9._-]{0,127}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  responder(res, [&] {
                    const std::string nombre = req.matches[1].str();
                    const fs::path ruta = carpetaPublicada(datos()) / nombre;
                    // Names ending in .tmp are hidden even when such a file exists in the folder.
                    const bool temporal = nombre.size() > 4 && nombre.compare(nombre.size() - 4, 4, ".tmp") == 0;
                    if (temporal || !fs::is_regular_file(ruta)) throw ErrorHttp(404, "El archivo no existe.");
                    const bool firma = nombre.size() > 4 && nombre.compare(nombre.size() - 4, 4, ".sig") == 0;
                    servirBlob(res, ruta,
                               nombre == "version.json" ? kTipoJson
                               : firma                  ? "text/plain; charset=utf-8"
                                                        : "application/octet-stream");
                    res.set_header("X-Content-Type-Options", "nosniff");
                    // no-cache lets clients store the file but makes them revalidate it before
                    // each use.
                    res.set_header("Cache-Control", "no-cache");
                  });
                });

  // The thumbnail is found by the item's preview token, not by its id, and only image items are
  // served.
  servidor_.Get(R"(/storage/thumbs/([A-Za-z0-9_-]{1,64})\.png)",
                [this](const httplib::Request& req, httplib::Response& res) {
                  responder(res, [&] {
                    std::optional<Item> item;
                    {
                      auto candado = db_->bloquear();
                      item = itemPorPreview(*db_, req.matches[1].str());
                    }
                    if (!item || item->esCarpeta || !esImagen(item->nombre) || item->blob.empty())
                      throw ErrorHttp(404, "La miniatura no existe.");
                    servirBlob(res, carpetaBlobs() / item->blob, tipoContenido(item->nombre));
                    res.set_header("X-Content-Type-Options", "nosniff");
                    // Browsers may keep the thumbnail for 300 seconds; shared caches may not keep
                    // it at all.
                    res.set_header("Cache-Control", "private, max-age=300");
                  });
                });

  // This route is not wrapped in responder and always answers with an HTML page, including its own
  // 404 page.
  servidor_.Get(R"(/archivosboxview/([A-Za-z0-9_-]{1,64}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  std::optional<Item> item;
                  {
                    auto candado = db_->bloquear();
                    item = itemPorPreview(*db_, req.matches[1].str());
                  }
                  if (!item) {
                    return paginaItem(res, 404, "No encontrado",
                                      "<h1>No encontrado</h1><p>El enlace no existe o el elemento fue eliminado.</p>");
                  }
                  std::string cuerpo = "<h1>" + escaparHtml(item->nombre) + "</h1>";
                  if (item->esCarpeta) {
                    cuerpo += "<p>Carpeta compartida en Vexo.</p>";
                  } else {
                    // The first 10 characters of the ISO UTC timestamp are the date, YYYY-MM-DD.
                    // The size text and the download link are both escaped before going into the
                    // page.
                    cuerpo += "<p>" + escaparHtml(pesoTexto(item->tamano)) + " · actualizado el " +
                              isoUtc(item->actualizado).substr(0, 10) + "</p><p><a class=\"boton\" href=\"" +
                              escaparHtml(enlaceDescarga(*item, false)) + "\">Descargar</a></p>";
                  }
                  paginaItem(res, 200, item->nombre, cuerpo);
                });
}

}  // namespace vexo
