// The folder watcher on Linux: one inotify watch per folder.

#include "sync/recorrido.h"
#include "sync/vigilante.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// The events each watch reports: entries created, deleted, written, moved in or out, or changed in
// attributes, and the watched folder itself deleted or moved. IN_ONLYDIR makes the add fail on
// anything that is not a folder.
constexpr uint32_t kMascara = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                              | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

Vigilante::Vigilante(QString raiz, QObject *parent) : QObject(parent), _raiz(std::move(raiz)) {}

Vigilante::~Vigilante()
{
    detener();
}

bool Vigilante::iniciar()
{
    if (_fd >= 0)
        return true;
    // Non-blocking, so _leer can read until the queue is empty without stalling the event loop.
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0)
        return false;
    _aviso = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_aviso, &QSocketNotifier::activated, this, &Vigilante::_leer);
    _vigilarArbol(_raiz);
    return true;
}

void Vigilante::detener()
{
    // Does nothing when not started, so the destructor may follow an explicit detener.
    if (_fd < 0)
        return;
    delete _aviso;
    _aviso = nullptr;
    ::close(_fd); // drops every watch
    _fd = -1;
    _raizWd = -1;
    _rutas.clear();
    _watches.clear();
}

bool Vigilante::_vigilar(const QString &carpeta)
{
    if (_watches.contains(carpeta))
        return true;
    // The test limit counts the watches held. Reaching it sets _agotado, which stops _vigilarArbol
    // from starting new trees.
    if (limite >= 0 && _rutas.size() >= limite) {
        _agotado = true;
        return false;
    }
    const QByteArray ruta = QFile::encodeName(carpeta);
    // Only the root is followed if it is a symbolic link. Below it, IN_DONT_FOLLOW keeps links to
    // folders from being watched as part of the tree.
    const uint32_t mascara = carpeta == _raiz ? kMascara : kMascara | IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(_fd, ruta.constData(), mascara);
    if (wd < 0) {
        // ENOSPC is how inotify reports the watch limit. Any other failure, such as a folder
        // already gone, just leaves that folder out.
        if (errno == ENOSPC)
            _agotado = true;
        return false;
    }
    // The same folder reached under a new path (moved within the tree).
    if (const auto antes = _rutas.constFind(wd); antes != _rutas.cend())
        _watches.remove(*antes);
    // inotify hands back the same descriptor for an inode it already watches. Keeping _rutas and
    // _watches as exact inverses depends on the removal above.
    _rutas.insert(wd, carpeta);
    _watches.insert(carpeta, wd);
    if (carpeta == _raiz)
        _raizWd = wd;
    return true;
}

void Vigilante::_vigilarArbol(const QString &carpeta)
{
    if (_agotado)
        return;
    if (!_vigilar(carpeta))
        return;
    // The walk leaves out what the sync leaves out; watching the folders it
    // lists also picks up anything created meanwhile.
    Recorrido recorrido(carpeta);
    // Each folder the walk lists gets its own watch. A folder refused once the limit is reached
    // stays unwatched.
    recorrido.alListarCarpeta = [this](const QString &ruta) { _vigilar(ruta); };
    ArchivoVisto a;
    // The files are not needed; the loop only drives the walk to its end.
    while (recorrido.siguiente(a)) {
    }
}

void Vigilante::_olvidarArbol(const QString &carpeta)
{
    // The slash keeps a sibling such as "a/bc" from matching when "a/b" is forgotten.
    const QString prefijo = carpeta + QLatin1Char('/');
    for (auto it = _watches.begin(); it != _watches.end();) {
        if (it.key() == carpeta || it.key().startsWith(prefijo)) {
            ::inotify_rm_watch(_fd, it.value());
            _rutas.remove(it.value());
            it = _watches.erase(it);
        } else {
            ++it;
        }
    }
}

void Vigilante::completar(const QStringList &carpetas)
{
    if (_fd < 0)
        return;
    // The root's watch is gone (deleted, then IN_IGNORED) but the folder exists again, so it is
    // watched anew with its tree. _agotado is cleared so the limit is tried once more.
    if (_raizWd < 0 && QFile::exists(_raiz)) {
        _agotado = false;
        _vigilarArbol(_raiz);
    }
    for (const QString &c : carpetas) {
        if (!_watches.contains(c))
            _vigilar(c);
    }
}

bool Vigilante::_relevante(const QString &ruta) const
{
    // The root itself is always relevant. Any other path is checked relative to the root: "/r/a/b"
    // under "/r" becomes "a/b".
    if (ruta.size() <= _raiz.size())
        return true;
    return !ignorado(ruta.mid(_raiz.size() + 1));
}

void Vigilante::_leer()
{
    alignas(struct inotify_event) char buf[16384];
    bool hubo = false;
    while (true) {
        // Reads until the descriptor is empty, so a burst of events gives one cambio.
        const ssize_t n = ::read(_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char *p = buf; p < buf + n;) {
            const auto *e = reinterpret_cast<const struct inotify_event *>(p);
            // A record is the fixed header plus e->len bytes of padded name.
            p += sizeof(struct inotify_event) + e->len;

            if (e->mask & IN_Q_OVERFLOW) {
                hubo = true; // events were lost: something changed
                continue;
            }
            const auto carpeta = _rutas.constFind(e->wd);
            if (carpeta == _rutas.cend())
                continue;
            const QString base = *carpeta;
            // IN_IGNORED ends a watch, because its folder went or rm_watch was called. Clearing
            // _raizWd lets completar re-arm the root later.
            if (e->mask & IN_IGNORED) {
                _watches.remove(base);
                _rutas.remove(e->wd);
                if (e->wd == _raizWd)
                    _raizWd = -1;
                continue;
            }
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (e->wd == _raizWd)
                    hubo = true; // the root itself went away
                continue;        // a subfolder's own event; its parent reports the change
            }
            // An event about an entry names it; an event about the folder itself has len 0.
            const QString ruta = e->len ? base + QLatin1Char('/') + QFile::decodeName(e->name) : base;
            if (!_relevante(ruta))
                continue;
            if (e->mask & IN_ISDIR) {
                // A folder created or moved in is watched with its whole tree, unless it is
                // regenerable. A folder moved out drops its watch and those of every folder below
                // it.
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                    if (!regenerable(ruta))
                        _vigilarArbol(ruta);
                } else if (e->mask & IN_MOVED_FROM) {
                    _olvidarArbol(ruta);
                }
            }
            hubo = true;
        }
    }
    if (hubo)
        Q_EMIT cambio();
}
