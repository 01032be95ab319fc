#pragma once
// The desktop's fonts, set up before the first one is asked for. The icon font
// is installed both as plain TrueType and compressed (WOFF, WOFF2); Qt would
// take a compressed copy and unpack it at every start, so when the TrueType
// copy is there the compressed ones are left out of this process's fonts.
void prepararFuentes();
