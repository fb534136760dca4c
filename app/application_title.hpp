#pragma once
// The title every error box carries. The program sets none of its own, so it
// follows from the file the program was started from.

#include <QString>

namespace app {

// "/opt/shop/COUNTER.EXE" gives "Counter", "Shop.Display.exe" gives "Shop":
// the folder is dropped, the name is cut before its first ".", and every
// character after the first is lower-cased. The first one is left as it is.
QString applicationTitle(const QString& programPath);

}  // namespace app
