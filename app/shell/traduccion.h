#pragma once
// The program speaks Spanish only: Qt's own texts (the file and folder pickers,
// the standard context menus) are loaded in Spanish whatever the system locale.
// Debian ships them in qt6-translations-l10n.

// Installs the Spanish catalogues of qtbase and qtdeclarative in the running
// application, once. Returns false when they could not be found.
bool instalarTraducciones();
