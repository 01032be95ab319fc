#pragma once
#include <QList>
#include <QString>

// A classification area.
struct Area {
    QString id;
    QString nombre;
    bool leer = false;
};

// Result of Api::areas().
struct Areas {
    QList<Area> areas;
    bool gestionar = false;
    bool ia = false;
};
