#include "qt/settings_redirect.h"

#include <QProcess>
#include <QSettings>

namespace dappleorb {

void redirectQtSettingsToNowhere() {
    // Below the null device no folder can be made and no file read: nothing stored is found, none
    // can be stored, and nothing is left behind however the run ends.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(QSettings::NativeFormat, scope, QProcess::nullDevice());
    }
}

} // namespace dappleorb
