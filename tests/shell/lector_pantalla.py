#!/usr/bin/python3
# What a screen reader hears, checked through AT-SPI: every control has a name,
# nothing that is not on screen is exposed, and no icon is read out by the name
# of its glyph. Runs muestra_pantalla (the sign-in screen, then the files screen
# against vexo-servicio, as a grid and as a list, wide and 400 units narrow)
# under Xvfb and a private D-Bus session and walks each window's accessible tree.
#
#   lector_pantalla.py MUESTRA_PANTALLA
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

CONTROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_LINK, pyatspi.ROLE_LIST_ITEM,
}
# Icons are glyphs of an icon font written as their ligature names
# ("more_vert", "search"); a screen reader must never read those.
LIGADURA = re.compile(r"^[a-z0-9]+(_[a-z0-9]+)*$")

fallos = []


def ruta(nodo):
    partes = []
    while nodo is not None:
        try:
            partes.append("%s«%s»" % (nodo.getRoleName(), nodo.name))
            nodo = nodo.parent
        except Exception:
            break
    return " / ".join(reversed(partes[:-1]))


def recorrer(nodo, visto):
    try:
        nodo.clear_cache()
        hijos = [nodo.getChildAtIndex(k) for k in range(nodo.childCount)]
    except Exception:
        return
    for h in hijos:
        if h is None:
            continue
        visto.append(h)
        recorrer(h, visto)


def aplicacion(pid, plazo=30):
    fin = time.time() + plazo
    while time.time() < fin:
        escritorio = pyatspi.Registry.getDesktop(0)
        for k in range(escritorio.childCount):
            app = escritorio.getChildAtIndex(k)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    # Names and roles change as controls are used; this script runs
                    # no main loop to hear about it, so nothing is kept in a cache.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except Exception:
                pass
        time.sleep(0.3)
    return None


def caja(nodo):
    try:
        e = nodo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.x + e.width, e.y + e.height)
    except Exception:
        return None


def dentro(nodo, marco):
    """Whether a node lies in the window at all: rows scrolled out of a list
    are off screen, not hidden, and a screen reader knows it."""
    c = caja(nodo)
    if c is None or marco is None:
        return True
    return c[0] < marco[2] and c[2] > marco[0] and c[1] < marco[3] and c[3] > marco[1]


def revisar(app, escena):
    nodos = []
    recorrer(app, nodos)
    marco = caja(app.getChildAtIndex(0))
    controles = 0
    for n in nodos:
        try:
            rol = n.getRole()
            nombre = (n.name or "").strip()
            estados = n.getState()
        except Exception:
            continue
        if not estados.contains(pyatspi.STATE_VISIBLE) and dentro(n, marco):
            fallos.append("%s: expuesto sin estar a la vista: %s" % (escena, ruta(n)))
            continue
        if rol in CONTROLES:
            controles += 1
            # Qt never gives a password field a name (it could leak what is
            # typed); its label goes in the description, which is read out.
            if rol == pyatspi.ROLE_PASSWORD_TEXT:
                nombre = nombre or (n.description or "").strip()
            if not nombre:
                fallos.append("%s: control sin nombre: %s" % (escena, ruta(n)))
        if nombre and LIGADURA.match(nombre) and rol in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
            fallos.append("%s: se lee el nombre de un icono: %s" % (escena, ruta(n)))
    print("# %s: %d nodos, %d controles" % (escena, len(nodos), controles))
    if controles == 0:
        fallos.append("%s: no se expone ningún control" % escena)
    return nodos


def buscar(app, nombre, roles=CONTROLES):
    nodos = []
    recorrer(app, nodos)
    for n in nodos:
        try:
            if n.name == nombre and n.getRole() in roles:
                return n
        except Exception:
            pass
    return None


def mostrar(muestra, pantalla, ancho, *extra):
    p = subprocess.Popen([muestra, pantalla, str(ancho), *extra], stdout=subprocess.PIPE, text=True)
    linea = p.stdout.readline()
    if "LISTO" not in linea:
        p.kill()
        raise SystemExit("muestra_pantalla %s no quedó lista" % pantalla)
    app = aplicacion(p.pid)
    if app is None:
        p.kill()
        raise SystemExit("la ventana de %s no aparece en AT-SPI" % pantalla)
    return p, app


def main():
    muestra = sys.argv[1]
    escenas = [("ingreso",), ("archivos",), ("archivos", "lista")]
    for ancho in (1000, 400):
        for escena in escenas:
            nombre = "%s %d" % (" ".join(escena), ancho)
            p, app = mostrar(muestra, escena[0], ancho, *escena[1:])
            try:
                revisar(app, nombre)
                if escena[0] == "ingreso" and buscar(app, "Mostrar contraseña") is None:
                    fallos.append("%s: el botón de la contraseña no se llama «Mostrar contraseña»" % nombre)
            finally:
                p.terminate()
                p.wait(10)

    for f in fallos:
        print("not ok - " + f)
    print("%d fallo(s)" % len(fallos))
    return 1 if fallos else 0


if __name__ == "__main__":
    os.environ.setdefault("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1")
    sys.exit(main())
