#pragma once
// Starts the built vexo-servicio with demo data on a free loopback port and a
// fresh data folder, for end-to-end tests of the program against it.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

class ServicioLocal {
public:
    // Empty base() when it did not come up.
    explicit ServicioLocal(const QString &binario)
    {
        _proceso.setProcessChannelMode(QProcess::SeparateChannels);
        // The service dies with the test even when the test itself is killed
        // (a signal skips the destructor below) and would otherwise outlive it.
        _proceso.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _proceso.start(binario, {QStringLiteral("--datos"), _datos.path(), QStringLiteral("--puerto"), QStringLiteral("0"),
                                 QStringLiteral("--demo")});
        QByteArray salida;
        const QRegularExpression re(QStringLiteral("escuchando en (http://127\\.0\\.0\\.1:\\d+)"));
        for (int k = 0; k < 200 && _base.isEmpty(); ++k) {
            if (!_proceso.waitForReadyRead(100) && _proceso.state() != QProcess::Running)
                break;
            salida += _proceso.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(salida));
            if (m.hasMatch())
                _base = m.captured(1);
        }
    }
    ~ServicioLocal()
    {
        _proceso.terminate();
        if (!_proceso.waitForFinished(3000))
            _proceso.kill();
        _proceso.waitForFinished(3000);
    }
    QString base() const { return _base; }
    QString datos() const { return _datos.path(); }

private:
    QTemporaryDir _datos;
    QProcess _proceso;
    QString _base;
};
