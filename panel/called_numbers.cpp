#include "panel/called_numbers.hpp"

namespace panel {
namespace {

// Only numbers compare: a text that is none never starts a new day.
bool lower(const QString& number, const QString& than) {
    bool numberOk = false;
    bool thanOk = false;
    const qlonglong a = number.toLongLong(&numberOk);
    const qlonglong b = than.toLongLong(&thanOk);
    return numberOk && thanOk && a < b;
}

}  // namespace

void CalledNumbers::setKeep(int keep) {
    keep_ = keep < 0 ? 0 : keep;
    while (previous_.size() > keep_) previous_.removeLast();
}

void CalledNumbers::show(const QString& number) {
    if (number == current_) return;
    if (lower(number, current_)) {
        previous_.clear();
    } else if (!current_.isEmpty() && keep_ > 0) {
        previous_.prepend(current_);
        while (previous_.size() > keep_) previous_.removeLast();
    }
    current_ = number;
}

}  // namespace panel
