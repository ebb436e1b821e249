#include "app/qt/program_icon.h"

// The resources live in a static library; their registration has to be asked for by name, outside
// any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(roomcard);
}

namespace roomcard {

QIcon programIcon() {
    static const bool registered = (registerResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/roomcard/key_card.png"));
}

}  // namespace roomcard
