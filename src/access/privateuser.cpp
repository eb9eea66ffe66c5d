/*
 * Decides whether the private-user box and the record's check box are enabled. On a record change,
 * Insert enables the box. Browse enables it unless another user owns the record and the logged
 * user is unprivileged. After a save check, only Edit recomputes the box; every other case keeps
 * its prior state.
 */
#include "access/privateuser.h"

PrivateUserOutput PrivateUserState(const PrivateUserInput& in) {
    using S = PrivateUserInput::RecordState;
    const bool hasPrivate = !in.privateUserName.isEmpty();
    const bool sameUser = hasPrivate && in.privateUserName == in.currentUserName;
    PrivateUserOutput out;
    out.boxEnabled = in.boxEnabled;
    if (in.change) {
        if (in.state == S::Insert)
            out.boxEnabled = true;
        else if (in.state == S::Browse)
            out.boxEnabled = !hasPrivate || sameUser || in.currentPrivileged;
    } else if (in.state == S::Edit) {
        // Ends up true when the logged user is the record's private user or is privileged.
        out.boxEnabled = (!hasPrivate && in.currentPrivileged) || sameUser || in.currentPrivileged;
    }
    // An enabled box with neither a private user nor a privileged logged user also disables and
    // clears the check box.
    if (out.boxEnabled) {
        out.checkEnabled = hasPrivate || in.currentPrivileged;
        out.clearCheck = !hasPrivate && !in.currentPrivileged;
    } else {
        out.checkEnabled = in.currentPrivileged;
        out.clearCheck = true;
    }
    return out;
}
