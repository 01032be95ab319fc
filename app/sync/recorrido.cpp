/*
 * Walks a folder tree depth first over POSIX folder descriptors and hands out regular files one at
 * a time. Recorrido keeps a stack of Marco frames, each an open folder whose entries are all read
 * when it is entered. siguiente takes the next entry of the top frame: it returns files, pushes a
 * frame through _entrar for each subfolder it keeps, and pops frames that run out. Each entry is
 * filtered as it is reached, by name through ignorado and, for folders, through regenerableEn
 * using the descriptors already open; regenerable runs that same test for a bare path.
 */
#include "sync/recorrido.h"
#include "sync/rutas_relativas.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool empiezaConPunto(QStringView parte)
{
    // An empty part, as between the two slashes of "a//b", does not count as hidden.
    return !parte.isEmpty() && parte.front() == QLatin1Char('.');
}

qint64 microsegundosDe(const struct timespec &t)
{
    // Nanoseconds are cut, not rounded: 5 s and 1999 ns give 5000001 µs.
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// True when `nombre` in the folder `dirfd` is a regular file (following links).
bool hayArchivo(int dirfd, const char *nombre)
{
    struct stat st;
    return ::fstatat(dirfd, nombre, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool regenerableEn(int padrefd, int carpetafd, const QString &nombre)
{
    if (nombre == QLatin1String("node_modules") || nombre == QLatin1String("__pycache__"))
        return true;
    // This looks inside the folder itself, so a virtual environment is caught whatever it is
    // called.
    if (carpetafd >= 0 && hayArchivo(carpetafd, "pyvenv.cfg"))
        return true;
    // A vendor folder is left out only beside one of these manifests; with no parent descriptor it
    // is kept.
    if (nombre == QLatin1String("vendor") && padrefd >= 0)
        return hayArchivo(padrefd, "composer.json") || hayArchivo(padrefd, "go.mod") || hayArchivo(padrefd, "Gemfile");
    return false;
}

}

bool ignorado(const QString &nombre)
{
    // Any part beginning with "." (hidden names, the index folder ".vexo").
    qsizetype desde = 0;
    // Every part before a separator is checked, not only the last: "a/.git/x" stops at the part
    // ".git".
    for (qsizetype k = 0; k < nombre.size(); ++k) {
        if (rutas::esSeparador(nombre.at(k))) {
            if (empiezaConPunto(QStringView(nombre).sliced(desde, k - desde)))
                return true;
            desde = k + 1;
        }
    }
    const QStringView ultima = QStringView(nombre).sliced(desde);
    if (empiezaConPunto(ultima))
        return true;
    // Compared in lower case, so "Thumbs.db" and "FILE.TMP" are ignored too.
    const QString bajo = ultima.toString().toLower();
    return bajo == QLatin1String("icon\r") || bajo.startsWith(QLatin1String("~$")) || bajo.endsWith(QLatin1String(".tmp"))
           || bajo.endsWith(QLatin1String(".part")) || bajo.endsWith(QLatin1String(".crdownload"))
           || bajo == QLatin1String("thumbs.db") || bajo == QLatin1String("desktop.ini");
}

bool regenerable(const QString &carpeta)
{
    const QString nombre = rutas::ultimoComponente(carpeta);
    const QByteArray ruta = QFile::encodeName(carpeta);
    const int fd = ::open(ruta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const qsizetype corte = rutas::ultimoSeparador(carpeta);
    // "proj" has parent ".", "/vendor" has "/", and "/a/vendor" has "/a".
    const QString padre = corte < 0 ? QStringLiteral(".") : (corte == 0 ? QStringLiteral("/") : carpeta.left(corte));
    const int padrefd = ::open(QFile::encodeName(padre).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed open gives -1, which regenerableEn accepts: only the tests by name then apply.
    const bool r = regenerableEn(padrefd, fd, nombre);
    if (fd >= 0)
        ::close(fd);
    if (padrefd >= 0)
        ::close(padrefd);
    return r;
}

// One listed folder: its entries, read whole before any is looked at.
struct Recorrido::Marco {
    DIR *dir = nullptr;
    QString relativa;   // "" for the root, else "a/b/" (with the trailing separator)
    QString ruta;       // full path with a trailing "/"
    std::vector<std::pair<QByteArray, unsigned char>> entradas;
    size_t siguiente = 0;
    ~Marco()
    {
        if (dir)
            ::closedir(dir);
    }
};

Recorrido::Recorrido(const QString &carpeta) : _raiz(carpeta) {}

Recorrido::~Recorrido() = default;

bool Recorrido::_entrar(int fd, QString relativa, QString ruta)
{
    // A failed open of the root or a child reaches here as -1, and that folder yields nothing. On
    // success fdopendir owns fd, and ~Marco closes it.
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    auto marco = std::make_unique<Marco>();
    marco->dir = dir;
    marco->relativa = std::move(relativa);
    marco->ruta = std::move(ruta);
    while (struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // d_type can be DT_UNKNOWN on some file systems; siguiente settles it with a stat.
        marco->entradas.emplace_back(QByteArray(n), e->d_type);
    }
    // Fired as the folder is listed, before any of its files come out, with the path minus its
    // trailing "/".
    if (alListarCarpeta) {
        QString sinBarra = marco->ruta;
        sinBarra.chop(1);
        alListarCarpeta(sinBarra);
    }
    // The new frame goes on top, so its entries come before the rest of its parent's: depth first.
    _pila.push_back(std::move(marco));
    return true;
}

bool Recorrido::siguiente(ArchivoVisto &archivo)
{
    if (!_empezado) {
        _empezado = true;
        const QByteArray raiz = QFile::encodeName(_raiz);
        // If the root cannot be opened the stack stays empty and the first call returns false.
        _entrar(::open(raiz.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), QString(), _raiz + QLatin1Char('/'));
    }
    while (!_pila.empty()) {
        Marco &m = *_pila.back();
        if (m.siguiente >= m.entradas.size()) {
            _pila.pop_back();
            continue;
        }
        const auto &[bytes, tipoListado] = m.entradas[m.siguiente++];
        const int fd = ::dirfd(m.dir);
        const QString nombre = QString::fromUtf8(bytes);
        if (ignorado(nombre))
            continue;

        unsigned char tipo = tipoListado;
        // Read without following links; anything neither file nor folder is taken as a link and so
        // left out.
        if (tipo == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            tipo = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (tipo == DT_REG) {
            struct stat st;
            // This second stat follows links, so it reads the size and time and checks that the
            // entry is still a regular file.
            if (::fstatat(fd, bytes.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue; // gone, or no longer a file
            archivo.relativa = m.relativa + nombre;
            archivo.ruta = m.ruta + nombre;
            archivo.tam = st.st_size;
            archivo.modUs = microsegundosDe(st.st_mtim);
            return true;
        }
        if (tipo == DT_DIR) {
            // O_NOFOLLOW makes a link to a folder fail to open, so links are never walked into.
            const int hijo = ::openat(fd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (hijo < 0)
                continue; // cannot be listed: yields nothing
            if (regenerableEn(fd, hijo, nombre)) {
                ::close(hijo);
                continue;
            }
            _entrar(hijo, m.relativa + nombre + QLatin1Char('/'), m.ruta + nombre + QLatin1Char('/'));
            continue;
        }
        // links and anything else are left out
    }
    return false;
}
