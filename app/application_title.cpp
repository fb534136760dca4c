#include "app/application_title.hpp"

#include <QFileInfo>

namespace app {

QString applicationTitle(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    // Keep the first character whole even when it is a surrogate pair.
    const qsizetype head = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(head) + name.mid(head).toLower();
}

}  // namespace app
