#pragma once

#include "app/text/L10n.h"

#include <QString>
#include <QStringList>

namespace tarn {

// A text of the interface kept as what it is made of (its key and the values for its
// placeholders) rather than as words, so that it is shown in the language of the
// moment it is shown, not of the moment it was made.
struct LocalText {
    QString key;
    QStringList arguments;

    QString text() const { return L10n::format(L10n::t(key), arguments); }
    bool operator==(const LocalText&) const = default;
};

}  // namespace tarn
