#pragma once
class QQmlEngine;

// Makes the "Vexo" QML module (types and screens) available to an engine and
// selects the Material style. Safe to call more than once.
void registrarVexo(QQmlEngine *engine);
