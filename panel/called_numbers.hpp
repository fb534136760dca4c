#pragma once
// The numbers the panel has shown, for the list of the last calls: the
// current one and those before it, newest first, in memory only.

#include <QString>
#include <QStringList>

namespace panel {

class CalledNumbers {
public:
    // keep: how many earlier numbers are kept (0 keeps none).
    explicit CalledNumbers(int keep = 0) : keep_(keep) {}

    void setKeep(int keep);
    int keep() const noexcept { return keep_; }

    // The number shown is now number. The one it replaces goes first in the
    // list; a number lower than the current one starts a new day, which
    // clears the list. The same number again changes nothing.
    void show(const QString& number);

    const QString& current() const noexcept { return current_; }
    // Newest first, at most keep().
    const QStringList& previous() const noexcept { return previous_; }

private:
    int keep_;
    QString current_;
    QStringList previous_;
};

}  // namespace panel
