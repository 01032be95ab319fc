/*
 * Swaps in a fontconfig configuration that rejects the compressed copies of the icon font. This
 * happens once per process, and only when the TrueType copy is found.
 */
#include "shell/fuentes.h"

#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

void prepararFuentes()
{
    // A second call does nothing, even when the first one gave up early.
    static bool hecho = false;
    if (hecho)
        return;
    hecho = true;
    const QString trueType = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    // Without the TrueType copy the compressed ones stay, so the icons still have a font.
    if (trueType.isEmpty())
        return;
    // The same configuration fontconfig would build on first use, plus one rule.
    FcConfig *config = FcInitLoadConfig();
    if (!config)
        return;
    static const char kRegla[] = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>"
                                 "<glob>*/MaterialIcons-Regular.woff*</glob>"
                                 "</rejectfont></selectfont></fontconfig>";
    // The rule is parsed and the fonts are built before the swap; if either step fails, the
    // current configuration stays in use.
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(kRegla), FcFalse)
        && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    // The local reference is dropped on both paths.
    FcConfigDestroy(config);
}
