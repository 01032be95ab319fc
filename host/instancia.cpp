#include "instancia.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

Instancia::Instancia()
{
    _nombre = QStringLiteral("VexoInstancia-%1").arg(::getuid());
    QString carpeta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (carpeta.isEmpty())
        carpeta = QDir::tempPath();
    // Lock and socket live side by side in the user's runtime folder.
    _candado = std::make_unique<QLockFile>(carpeta + QLatin1Char('/') + _nombre + QStringLiteral(".lock"));
    _nombre = carpeta + QLatin1Char('/') + _nombre + QStringLiteral(".sock");
    _candado->setStaleLockTime(0);
}

bool Instancia::primera()
{
    if (!_candado->tryLock(0)) {
        QLocalSocket s;
        s.connectToServer(_nombre);
        if (s.waitForConnected(2000)) {
            s.write("mostrar\n");
            s.waitForBytesWritten(2000);
            s.disconnectFromServer();
        }
        return false;
    }
    // A socket left by a crashed instance would block listen(); we hold the lock,
    // so any socket of that name is stale.
    QLocalServer::removeServer(_nombre);
    _servidor.setSocketOptions(QLocalServer::UserAccessOption);
    _servidor.listen(_nombre);
    connect(&_servidor, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = _servidor.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                if (s->readAll().contains("mostrar"))
                    Q_EMIT mostrarPedido();
            });
        }
    });
    return true;
}

void Instancia::ventanaCreada(QWindow *)
{
    // A second start reaches this process through the socket, not the window.
}
